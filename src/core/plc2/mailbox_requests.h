#pragma once
// The mailbox phases of a PLC-II session: loading every segment's meter request and status
// into the concentrator, reading the segments' status, and reading their stored answers.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/plc2/plc2_context.h"

namespace zentyl {

// Meter request bytes (hexadecimal text) by protocol + "." + command, in lookup order.
extern const std::array<std::pair<std::string_view, std::string_view>, 40> MeterRequestTable;

// Each starts with ResetConveyor and queues the phase's requests; the session runs them.
// Loading: SET_CLR_ALL_SEG (unless SKIP_REQ_ERASE=YES), then SET_SEG_REQ and SET_SEG_STATUS
// for every segment with a request.
void LoadMailboxRequests(PlcIIContext& ctx, TNode& concentrator, int timeout_ms);
// GET_SEG_STATUS for every SEGMENT of every mailbox.
void ReadMailboxStatus(PlcIIContext& ctx, TNode& concentrator, int timeout_ms);
// GET_SEG_ANS for every SEGMENT of every mailbox with a known meter protocol; with Ctrl held
// only for the segments without an answer.
void ReadMailboxAnswers(PlcIIContext& ctx, TNode& concentrator, int timeout_ms);

// Writes the segment's REQ from its RUN and the mailbox's PROTOCOL; a missing RUN or an
// unknown pair gets its warning and leaves REQ as it was.
void ComposeSegmentRequest(PlcIIContext& ctx, const TNode& mailbox, TNode& segment);

// The status byte of SET_SEG_STATUS: 0x00 for SINGLE=YES, else 0x20 plus the PERIOD bits.
std::uint8_t SegmentStatusByte(const TNode& segment);

}  // namespace zentyl
