#pragma once
// Answers to PLC-II requests: checked, logged for the operator and stored on the request's
// node (mailbox answers in their SEGMENT, new mailboxes under the concentrator).
#include <string>

#include "core/plc2/plc2_context.h"

namespace zentyl {

struct PlcIIAnswer;

// The handler of the named concentrator commands, raw frame images and mailbox requests.
void HandlePlcIIAnswer(PlcIIContext& ctx, RequestRecord& record);
// Answers nobody looks at (SET_SEG_STATUS): no line, no counter.
void IgnoreAnswer(PlcIIContext& ctx, RequestRecord& record);
// SET_PARENT and SET_P_LIST of the structure loaders.
void HandleSetParentAnswer(PlcIIContext& ctx, RequestRecord& record);
void HandleSetParentListAnswer(PlcIIContext& ctx, RequestRecord& record);
// GET_DATA_AUTO pages and the configuration requests they queue: new MAILBOX objects.
void HandleDataAutoPage(PlcIIContext& ctx, RequestRecord& record);
// GET_TIMESLOT: the pages of a line-signal capture.
void HandleSignalPage(PlcIIContext& ctx, RequestRecord& record);

// The answers to GET_SEG_STATUS, GET_SEG_REQ and GET_SEG_ANS (codes 0x9A, 0x9B, 0x9C).
void HandleMailboxAnswer(PlcIIContext& ctx, const PlcIIAnswer& answer, TNode* segment);

// The line of a GET_MOD_CONFIG answer (L = 8: revision and platform; L = 5: unknown; other
// lengths: none).
void LogModuleConfiguration(PlcIIContext& ctx, const PlcIIAnswer& answer, int address);

// The configuration text of a GET_CONFIG answer's flags ("MODE=MASTER, DLS").
std::string ConfigModeText(int flags);

}  // namespace zentyl
