#pragma once
// The network surveys and structure files of a PLC-II concentrator, as the command builder and
// the session reach them: the page reads that list a concentrator's nodes (GET_NODE_LIST,
// GET_NODE_TREE, GET_P_LIST, GET_DUPLICATES), the loaders of list, tree and cluster files, and
// the files saved at the end of a session.
#include <cstdint>
#include <string_view>

#include "core/plc2/plc2_context.h"

namespace zentyl {

// The handler the pages of a survey RUN are queued with; null when RUN names no survey.
PlcIIHandler SurveyPageHandler(std::string_view run);

// REGISTER_NODE_LIST, CONNECT_NODE_LIST, CONNECT_NODE_TREE, CONNECT_NODE_CLUSTERS: true when
// RUN is a structure load and its requests (to address) are queued.
bool BuildStructureLoad(PlcIIContext& ctx, TNode& concentrator, TNode& command,
                        std::uint16_t address, int timeout_ms);

// After the last phase of a session: the List, Tree and Drops files of what the surveys found.
void SaveNetworkFiles(PlcIIContext& ctx, TNode& concentrator);

}  // namespace zentyl
