#pragma once
// Hands PLC-II frames to the Conveyor with their handler bound to the exchange's context.
#include <cstdint>

#include "core/exchange/frame.h"
#include "core/exchange/request_record.h"
#include "core/plc2/plc2_context.h"

namespace zentyl {

// EnqueueRequest with the handler bound to ctx, the PLC-II match routine and, for frames that
// carry a password, a masked image in the protocol.
void QueuePlcIIRequest(PlcIIContext& ctx, TNode* node, PlcIIHandler handler, const Frame& frame,
                       int timeout_ms, bool expect_answer = true);

// Builds, seals and queues the request code + data to receiver (sender: the program).
void QueuePlcIIFrame(PlcIIContext& ctx, TNode* node, PlcIIHandler handler, std::uint16_t receiver,
                     std::uint8_t code, const std::uint8_t* data, int count, int timeout_ms);

// Whether the answer can be the one this request waits for: it must carry the request's
// code (or be a one-byte password refusal), and what it echoes of the request (mailbox ID and
// segment, node ID, page number) must agree. So an answer arriving after its own request
// timed out is not taken for the next request's.
bool PlcIIAnswerFits(const std::uint8_t* request, const std::uint8_t* answer);
bool MatchPlcIIFrame(const RequestRecord& request);
bool MatchPlcIIEnvelope(const RequestRecord& request);

// The node ID as four bytes, low byte first, at destination.
void PutId(std::uint8_t* destination, std::uint32_t id);

}  // namespace zentyl
