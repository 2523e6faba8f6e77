#pragma once
// Hands PLC-I frames to the Conveyor with HandlePlcIAnswer as their handler.
#include "core/exchange/frame.h"
#include "core/exchange/request_record.h"
#include "core/plc1/plc1_context.h"

namespace zentyl {

// The Conveyor handler that runs HandlePlcIAnswer with the exchange's log and counters.
AnswerHandler PlcIAnswerHandler(PlcIContext& ctx);

// EnqueueRequest, plus the refinements the protocol needs: every request accepts only its own
// answer, and frames carrying a password show it masked in the protocol.
void QueuePlcIRequest(PlcIContext& ctx, TNode* node, const Frame& frame, bool expect,
                      int timeout_ms);

// Match routines of PLC-I requests: the channel's rule, then PlcIAnswerFits.
bool MatchPlcIFrame(const RequestRecord& request);
bool MatchPlcIEnvelope(const RequestRecord& request);

}  // namespace zentyl
