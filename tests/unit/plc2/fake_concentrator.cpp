/*
 * Plays the concentrator's side of the line: the constructor hooks the port's responder, which
 * checks each written frame, records its payload and schedules the reply on the virtual clock.
 * Answer picks the reply by the code byte and passes mailbox codes to SegmentAnswer, which reads
 * and updates the stored segments. Tests prepare the public maps beforehand and inspect what was
 * received afterwards.
 */
#include "tests/unit/plc2/fake_concentrator.h"

#include "core/exchange/frame.h"
#include "tests/support/frame_builders.h"

namespace zentyl::testing {
namespace {

// Reads bytes 1 to 4 after the code, low byte first: B1 A0 12 00 gives 0x0012A0B1. A payload too
// short for an ID gives 0. The cast keeps the top byte from being shifted into the sign bit of an
// int.
std::uint32_t IdOf(const Bytes& q) {
    if (q.size() < 5) return 0;
    return q[1] | (q[2] << 8) | (q[3] << 16) | (static_cast<std::uint32_t>(q[4]) << 24);
}

}  // namespace

FakePlcIIConcentrator::FakePlcIIConcentrator(FakeSerialPort& port, VirtualClock& clock,
                                             std::uint16_t address_)
    : address(address_), port_(port), clock_(clock) {
    // The lambda captures this, so the object must stay alive and in place while the port can
    // still write.
    port_.Line.Responder = [this](const Bytes& w) {
        if (w.size() < 9 || !CheckHeaderCrc(w.data())) return;
        // Frames for other addresses are neither answered nor recorded, so they do not shift the
        // numbering used by late.
        if (ReadLe16(&w[5]) != address) return;
        const Bytes q(w.begin() + 8, w.begin() + 8 + w[7]);
        // Taken before the payload is stored, so the first frame is number 0.
        const int n = static_cast<int>(received.size());
        received.push_back(q);
        received_at.push_back(clock_.MonotonicMs());
        const Bytes a = Answer(q);
        if (a.empty()) return;
        const auto it = late.find(n);
        // With latency 20 and late[2] = 100, the third frame is answered after 120 ms.
        const int delay = latency + (it == late.end() ? 0 : it->second);
        port_.Line.DeliverAt(
            clock_.MonotonicMs() + delay,
            WireBytes(BuildFrame(address, kOwnAddress, a[0], Bytes(a.begin() + 1, a.end()))));
    };
}

int FakePlcIIConcentrator::CountReceived(std::uint8_t code) const {
    int count = 0;
    for (const Bytes& q : received)
        count += !q.empty() && q[0] == code;
    return count;
}

Bytes FakePlcIIConcentrator::SegmentAnswer(const Bytes& q) {
    const auto box = mailboxes.find(IdOf(q));
    // The bare code is how a mailbox that does not exist is reported.
    if (q.size() < 6 || box == mailboxes.end()) return {q[0]};
    const std::size_t s = q[5];
    // Naming a segment beyond the end creates it and any before it. The reference below is taken
    // afterwards because resizing can move the elements.
    if (s >= box->second.size()) box->second.resize(s + 1);
    Segment& segment = box->second[s];
    Bytes a(q.begin(), q.begin() + 6);
    switch (q[0]) {
        case 0x1B:
            segment.request.assign(q.begin() + 6, q.end());
            return {0x1B};
        case 0x1A:
            segment.status = q[6];
            return {0x1A};
        case 0x9A:
            // E8 03 is 1000 low byte first, which the answer handler prints as 10.00 seconds.
            a.insert(a.end(), {static_cast<std::uint8_t>(segment.status | 0x03), 0xE8, 0x03, 0});
            return a;
        default:  // 0x9C
            // Six time stamp bytes and one more precede the meter's data, so an empty stored
            // answer still gives a well-formed reply that means nothing has arrived yet.
            a.insert(a.end(), {0x00, 0x15, 0x0C, 0x0E, 0x02, 0x18, 0x00});
            a.insert(a.end(), segment.answer.begin(), segment.answer.end());
            return a;
    }
}

Bytes FakePlcIIConcentrator::Answer(const Bytes& q) {
    switch (q[0]) {
        case 0x80:
            return {0x80, 0x0D};
        case 0x86:
            return {0x86, static_cast<std::uint8_t>(address),
                    static_cast<std::uint8_t>(address >> 8)};
        case 0x1D:
            cleared = true;
            for (auto& [id, segments] : mailboxes) {
                // Just the loaded requests go; stored answers and status bytes survive the
                // clearing.
                for (Segment& s : segments)
                    s.request.clear();
            }
            return {0x1D};
        case 0x90: {
            // Page 0 lists the configured nodes.
            Bytes a = {0x90, q.size() > 1 ? q[1] : std::uint8_t{0}};
            if (a[1] != 0) return a;
            for (const auto& [id, platform] : platforms) {
                for (int i = 0; i < 4; ++i)
                    a.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
            }
            return a;
        }
        case 0x97: {
            const auto it = platforms.find(IdOf(q));
            Bytes a(q.begin(), q.begin() + 5);
            // A node without a platform gets its ID back and nothing more, which is the unknown
            // configuration reply.
            if (it != platforms.end()) a.insert(a.end(), {0x12, it->second, 0x00});
            return a;
        }
        case 0x1A:
        case 0x1B:
        case 0x9A:
        case 0x9C:
            return SegmentAnswer(q);
        default:
            return {q[0]};
    }
}

}  // namespace zentyl::testing
