/*
 * Queues PLC-I frames on the Conveyor and narrows which answers they accept. The request is
 * enqueued first; the queued record then gets its masked image and a stricter match routine. The
 * handler runs later, with the log and counters of the same Conveyor.
 */
#include "core/plc1/queue.h"

#include "core/exchange/conveyor.h"
#include "core/plc1/answer_handler.h"
#include "core/plc1/frame_mask.h"
#include "core/plc1/plc1_names.h"

namespace zentyl {

AnswerHandler PlcIAnswerHandler(PlcIContext& ctx) {
    Conveyor* conveyor = &ctx.conveyor;
    const ReadingLinesMaker maker = ctx.make_reading_lines;
    // Captures the Conveyor pointer and the maker by value, so the handler does not need ctx after
    // this returns; the Conveyor must outlive it.
    return [conveyor, maker](RequestRecord& record) {
        PlcIAnswerContext answer{conveyor->Log(), conveyor->ErrorCount, conveyor->GoodAnswerCount,
                                 conveyor->Session().GateMode, maker};
        HandlePlcIAnswer(answer, record);
    };
}

bool MatchPlcIFrame(const RequestRecord& request) {
    return MatchFrame(request) &&
           PlcIAnswerFits(&request.frame[kFrameOffsetInArea], &request.answer[kFrameOffsetInArea]);
}

bool MatchPlcIEnvelope(const RequestRecord& request) {
    if (!MatchEnvelope(request)) return false;
    // An empty envelope is the gate's report that the meter stayed silent: it belongs here.
    if (ReadLe16(&request.answer[5]) == 0) return true;
    return PlcIAnswerFits(&request.frame[kFrameOffsetInArea], &request.answer[kFrameOffsetInArea]);
}

void QueuePlcIRequest(PlcIContext& ctx, TNode* node, const Frame& frame, bool expect,
                      int timeout_ms) {
    Conveyor& conveyor = ctx.conveyor;
    conveyor.EnqueueRequest(node, PlcIAnswerHandler(ctx), frame, timeout_ms, expect);
    RequestRecord& queued = conveyor.LastQueued();
    if (CarriesPassword(frame.Command())) queued.FrameImage = RequestImage(frame);
    // Reads the routine already set for the channel before replacing it, so envelope requests keep
    // envelope matching.
    queued.Match = queued.Match == MatchEnvelope ? MatchPlcIEnvelope : MatchPlcIFrame;
}

}  // namespace zentyl
