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

// Each reads node-list pages and then asks about every node listed, with itself as the
// handler of the follow-up questions:
// GET_NODE_LIST: NodeList, and the slave-configuration marks into MarkedNodes.
void HandleNodeListPage(PlcIIContext& ctx, RequestRecord& record);
// GET_NODE_TREE: NodeList, every node's parent into ParentList, and the marks.
void HandleNodeTreePage(PlcIIContext& ctx, RequestRecord& record);
// GET_P_LIST: every node's table of parents, in the protocol only.
void HandleParentTablePage(PlcIIContext& ctx, RequestRecord& record);
// GET_DUPLICATES: which concentrators list a node (R) and through which one its
// configuration answers (T), in DuplicatesList across the run.
void HandleDuplicatesPage(PlcIIContext& ctx, RequestRecord& record);

// REGISTER_NODE_LIST, CONNECT_NODE_LIST, CONNECT_NODE_TREE, CONNECT_NODE_CLUSTERS: true when
// RUN is a structure load (its requests to address queued, or the file refused with its
// message).
bool BuildStructureLoad(PlcIIContext& ctx, TNode& concentrator, TNode& command,
                        std::uint16_t address, int timeout_ms);

// After the last phase of a session: the List, Tree and Drops files of what the surveys found,
// each written whole or not at all.
void SaveNetworkFiles(PlcIIContext& ctx, TNode& concentrator);

}  // namespace zentyl
