#pragma once
// GET_DATA_AUTO: mailboxes for every node a concentrator lists and the task does not know yet,
// each with segments from the template file or three default ones.
#include "core/plc2/plc2_context.h"

namespace zentyl {

// Loads the command's FILE (one segment template a line) into DataAutoMap, replacing what it
// held. Without FILE the map keeps its templates; a missing file gets its error line.
void LoadDataAutoMap(PlcIIContext& ctx, const TNode& command);

// The property lines of a segment made from a template line, split as the task reader splits
// an object line (at ";", each part trimmed), so the new segment is whole in this run already.
std::string SegmentTemplateText(const std::string& line);

}  // namespace zentyl
