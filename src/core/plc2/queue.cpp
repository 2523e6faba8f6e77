#include "core/plc2/queue.h"

#include <algorithm>

#include "core/exchange/conveyor.h"
#include "core/plc1/frame_mask.h"
#include "core/plc2/plc2_names.h"

namespace zentyl {
namespace {

// How many payload bytes after the code an answer repeats from its request.
int EchoedBytes(std::uint8_t code) {
    switch (code) {
        case plc2::kGetSegStatus:
        case plc2::kGetSegReq:
        case plc2::kGetSegAns:
            return 5;  // mailbox ID and segment number
        case plc2::kSetReplaceId:
            return 8;  // old and new node ID
        case plc2::kSetAddNode:
        case plc2::kSetDelNode:
        case plc2::kGetModConfig:
        case plc2::kGetSlConfig:
        case plc2::kGetPList:
        case plc2::kSetPList:
        case plc2::kGetParent:
        case plc2::kSetParent:
            return 4;  // node ID
        case plc2::kGetNlPage:
            return 1;  // page number
        default:
            return 0;
    }
}

// The code the concentrator answers a request with: its own, except that the parent
// settings are answered like the matching reads.
std::uint8_t AnswerCodeFor(std::uint8_t request_code) {
    if (request_code == plc2::kSetParent) return plc2::kGetParent;
    if (request_code == plc2::kSetPList) return plc2::kGetPList;
    return request_code;
}

}  // namespace

void PutId(std::uint8_t* destination, std::uint32_t id) {
    for (int i = 0; i < 4; ++i)
        destination[i] = static_cast<std::uint8_t>(id >> (8 * i));
}

bool PlcIIAnswerFits(const std::uint8_t* request, const std::uint8_t* answer) {
    const int request_length = request[7];
    const int answer_length = answer[7];
    const std::uint8_t* q = request + 8;
    const std::uint8_t* p = answer + 8;
    if (answer_length < 1 || request_length < 1) return answer_length >= 1;
    if (p[0] == plc2::kCommProtected && answer_length == 1) return true;
    if (p[0] != AnswerCodeFor(q[0])) return false;
    if (q[0] == plc2::kSignalPage) {
        // Only a whole page names its page; a "not ready" answer is for whichever was asked.
        return answer_length != 130 || request_length < 2 || (p[1] & 15) == (q[1] & 15);
    }
    // Compare what both frames carry; a short answer is the handler's to report.
    const int count = std::min({EchoedBytes(q[0]), answer_length - 1, request_length - 1});
    for (int i = 1; i <= count; ++i) {
        if (p[i] != q[i]) return false;
    }
    return true;
}

bool MatchPlcIIFrame(const RequestRecord& request) {
    return MatchFrame(request) &&
           PlcIIAnswerFits(&request.frame[kFrameOffsetInArea], &request.answer[kFrameOffsetInArea]);
}

bool MatchPlcIIEnvelope(const RequestRecord& request) {
    if (!MatchEnvelope(request)) return false;
    // An empty envelope is the gate's report that the device stayed silent: it belongs here.
    if (ReadLe16(&request.answer[5]) == 0) return true;
    return PlcIIAnswerFits(&request.frame[kFrameOffsetInArea], &request.answer[kFrameOffsetInArea]);
}

void QueuePlcIIRequest(PlcIIContext& ctx, TNode* node, PlcIIHandler handler, const Frame& frame,
                       int timeout_ms, bool expect_answer) {
    Conveyor& conveyor = ctx.conveyor;
    PlcIIContext* bound = &ctx;
    conveyor.EnqueueRequest(
        node, [bound, handler](RequestRecord& record) { handler(*bound, record); }, frame,
        timeout_ms, expect_answer);
    RequestRecord& queued = conveyor.LastQueued();
    if (CarriesPassword(frame.Command())) queued.FrameImage = RequestImage(frame);
    queued.Match = queued.Match == MatchEnvelope ? MatchPlcIIEnvelope : MatchPlcIIFrame;
}

void QueuePlcIIFrame(PlcIIContext& ctx, TNode* node, PlcIIHandler handler, std::uint16_t receiver,
                     std::uint8_t code, const std::uint8_t* data, int count, int timeout_ms) {
    Frame frame;
    WriteFrameHeader(frame, kOwnAddress, receiver, code, static_cast<std::uint8_t>(1 + count));
    for (int i = 0; i < count; ++i)
        frame.bytes[static_cast<std::size_t>(9 + i)] = data[i];
    SealFrame(frame);
    QueuePlcIIRequest(ctx, node, handler, frame, timeout_ms, true);
}

}  // namespace zentyl
