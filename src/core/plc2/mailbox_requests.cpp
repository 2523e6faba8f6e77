/*
 * Runs three mailbox phases: loading meter requests into the concentrator, reading segment status
 * and fetching stored answers. Each one resets the conveyor, then walks the mailboxes and queues
 * requests per segment. A segment is addressed by its index among the mailbox's children, so that
 * order must stay the same from loading to fetching. The segment travels with its request as the
 * node, and the answer handler stores the results in it.
 */
#include "core/plc2/mailbox_requests.h"

#include <stdexcept>
#include <vector>

#include "core/exchange/conveyor.h"
#include "core/exchange/hex.h"
#include "core/model/node.h"
#include "core/plc2/answer_handler.h"
#include "core/plc2/commands.h"
#include "core/plc2/plc2_names.h"
#include "core/plc2/queue.h"

namespace zentyl {
namespace {

// SET_SEG_REQ carries the mailbox ID, the segment number and the request type before the
// meter request: 7 + n bytes in one payload.
constexpr int kMaxMeterRequest = kMaxPayload - 7;

struct Mailbox {
    TNode& node;
    std::uint32_t id;
    std::uint16_t address;  // the concentrator its requests go to
};

// HOST on a mailbox sends its requests to another concentrator than the parent.
Mailbox MailboxOf(TNode& node, const TNode& concentrator) {
    return {node, static_cast<std::uint32_t>(node.GetPropHex("ADDR", 0)),
            static_cast<std::uint16_t>(node.GetPropHex("HOST", PlcIIAddress(concentrator)))};
}

// Mailbox ID and segment number, the start of every mailbox request.
std::vector<std::uint8_t> SegmentKey(const Mailbox& m, int segment) {
    std::vector<std::uint8_t> data(5);
    PutId(data.data(), m.id);
    data[4] = static_cast<std::uint8_t>(segment);
    return data;
}

void QueueSegmentRequest(PlcIIContext& ctx, const Mailbox& m, TNode& segment, PlcIIHandler handler,
                         std::uint8_t code, const std::vector<std::uint8_t>& data, int timeout_ms) {
    QueuePlcIIFrame(ctx, &segment, handler, m.address, code, data.data(),
                    static_cast<int>(data.size()), timeout_ms);
}

// The SET_SEG_REQ payload after mailbox and segment, or false (after the format warning) when
// the stored request cannot be sent.
bool MeterRequestData(PlcIIContext& ctx, const Mailbox& m, const TNode& segment,
                      const std::string& req, std::vector<std::uint8_t>& data) {
    // REQ must be non-empty to get this far, but its text is not sent for SET_TIMEDATE. The second
    // byte is 0xE6 only when the mailbox is E-440 and the segment sets the patch property.
    if (segment.GetProp("RUN", "") == "SET_TIMEDATE") {
        // The clock request: the meter takes the time from the concentrator.
        const bool patch = m.node.GetProp("PROTOCOL", "") == "E-440" &&
                           segment.GetPropBool("E-440_SEASON_BIT_PATCH", false);
        data.insert(data.end(), {0x02, static_cast<std::uint8_t>(patch ? 0xE6 : 0), 0, 0, 0});
        return true;
    }
    // The buffer has one byte more than the limit of 255 - 7 = 248, so a request of 249 bytes
    // shows up as too long instead of passing as a full one. It then takes the same path as bad
    // hexadecimal.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kMaxMeterRequest) + 1);
    try {
        const int n = HexToBytes(req, bytes.data(), kMaxMeterRequest + 1);
        if (n > kMaxMeterRequest) throw std::invalid_argument("");
        bytes.resize(static_cast<std::size_t>(n));
    } catch (const std::invalid_argument&) {
        // Not hexadecimal, or more than one frame can carry: this segment is not loaded.
        LogPlcIIFormatWarning(ctx, req);
        return false;
    }
    data.push_back(0x40);
    data.insert(data.end(), bytes.begin(), bytes.end());
    return true;
}

}  // namespace

void LoadMailboxRequests(PlcIIContext& ctx, TNode& concentrator, int timeout_ms) {
    ctx.conveyor.ResetConveyor();
    if (!concentrator.GetPropBool("SKIP_REQ_ERASE", false)) {
        // Queued ahead of the new requests, since erasing after them would wipe what was just
        // loaded. It goes to the concentrator's own address, whatever HOST the mailboxes name.
        QueuePlcIIFrame(ctx, &concentrator, HandlePlcIIAnswer, PlcIIAddress(concentrator),
                        plc2::kSetClrAllSeg, nullptr, 0, timeout_ms);
    }
    for (int i = 0; i < concentrator.ChildCount(); ++i) {
        TNode& node = *concentrator.Child(i);
        if (!node.IsType("MAILBOX")) continue;
        const Mailbox m = MailboxOf(node, concentrator);
        for (int s = 0; s < node.ChildCount(); ++s) {
            TNode& segment = *node.Child(s);
            // REQ is read only after this call. A segment whose REQ is empty is passed over, but s
            // still counts it, so the numbers of the later ones do not shift.
            ComposeSegmentRequest(ctx, node, segment);
            const std::string req = segment.GetProp("REQ", "");
            if (req.empty()) continue;
            std::vector<std::uint8_t> data = SegmentKey(m, s);
            if (!MeterRequestData(ctx, m, segment, req, data)) continue;
            QueueSegmentRequest(ctx, m, segment, HandlePlcIIAnswer, plc2::kSetSegReq, data,
                                timeout_ms);
            // The status follows the request it belongs to. A segment whose request was refused
            // gets neither. The key is built afresh because data now holds the whole request.
            std::vector<std::uint8_t> status = SegmentKey(m, s);
            status.push_back(SegmentStatusByte(segment));
            QueueSegmentRequest(ctx, m, segment, IgnoreAnswer, plc2::kSetSegStatus, status,
                                timeout_ms);
        }
    }
}

void ReadMailboxStatus(PlcIIContext& ctx, TNode& concentrator, int timeout_ms) {
    ctx.conveyor.ResetConveyor();
    for (int i = 0; i < concentrator.ChildCount(); ++i) {
        TNode& node = *concentrator.Child(i);
        if (!node.IsType("MAILBOX")) continue;
        const Mailbox m = MailboxOf(node, concentrator);
        // A mailbox's MAXIDLE applies in this phase; the other two use the caller's timeout.
        const int timeout = node.GetPropInt("MAXIDLE", timeout_ms);
        for (int s = 0; s < node.ChildCount(); ++s) {
            TNode& segment = *node.Child(s);
            if (!segment.IsType("SEGMENT")) continue;
            QueueSegmentRequest(ctx, m, segment, HandlePlcIIAnswer, plc2::kGetSegStatus,
                                SegmentKey(m, s), timeout);
        }
    }
}

void ReadMailboxAnswers(PlcIIContext& ctx, TNode& concentrator, int timeout_ms) {
    ctx.conveyor.ResetConveyor();
    for (int i = 0; i < concentrator.ChildCount(); ++i) {
        TNode& node = *concentrator.Child(i);
        // A mailbox with PROTOCOL missing or XXX is not asked for answers, though its status is
        // still read.
        if (!node.IsType("MAILBOX") || node.GetProp("PROTOCOL", "XXX") == "XXX") continue;
        const Mailbox m = MailboxOf(node, concentrator);
        for (int s = 0; s < node.ChildCount(); ++s) {
            TNode& segment = *node.Child(s);
            if (!segment.IsType("SEGMENT")) continue;
            // With keys.Ctrl set, only segments that have no stored answer yet are asked, so a
            // repeated run fills the gaps.
            if (ctx.keys.Ctrl && !segment.GetProp("ANS", "").empty()) continue;
            QueueSegmentRequest(ctx, m, segment, HandlePlcIIAnswer, plc2::kGetSegAns,
                                SegmentKey(m, s), timeout_ms);
        }
    }
}

}  // namespace zentyl
