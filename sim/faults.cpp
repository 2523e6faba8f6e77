/*
 * Turns a correct answer payload into the bytes and timing that actually go out on the line, with
 * the configured faults applied. Apply first asks Fires about each fault, then changes the
 * content, builds and seals the frame, damages the sealed bytes and finally adds noise and delays.
 * That order lets content faults travel in correctly sealed frames, while checksum faults spoil
 * only the finished frame. The match counters and the noise generator carry over between calls, so
 * results depend on the sequence of requests.
 */
#include "sim/faults.h"

#include <algorithm>

#include "core/exchange/frame.h"
#include "core/model/codepage.h"
#include "sim/plc1_codes.h"
#include "sim/plc2_codes.h"

namespace zentyl::sim {
namespace {

constexpr int kDefaultNoiseBytes = 8;
constexpr std::int64_t kNsPerMs = 1'000'000;

// Each case checks the size first, so an answer too short for its change passes unaltered.
void OutOfRangeContent(std::uint8_t code, std::vector<std::uint8_t>& p) {
    switch (code) {
        case kGetBaudRate:
            // The speed codes in use are 0 to 2, so 7 names no speed.
            if (p.size() >= 2) p[1] = 7;
            break;
        case kGetTimeDate:
        case kGetRestartTimeDate:
            if (p.size() >= 8) {
                p[4] = 9;   // weekday past Sunday
                p[6] = 13;  // fourteenth month
            }
            break;
        // The | 1 makes the remaining data length odd: 16 data bytes become 9, four words and a
        // half.
        case kGetMem:
            // Fewer words than asked for, the last one cut in half.
            if (p.size() >= 3) p.resize(1 + (((p.size() - 1) / 2) | 1));
            break;
        case kGetMStack:
        case kGetLastPacket:
            // The eleven bytes are added whole or not at all; without the size check Apply would
            // cut them off at kMaxPayload.
            if (p.size() >= 3 && p.size() + 11 <= kMaxPayload) {
                const std::uint8_t bad[11] = {15, 1, 0, 0, 0, 0, 61, 25, 40, 12, 99};
                p.insert(p.end(), bad, bad + 11);
            }
            break;
        // PLC-II answers shorter than their layout or with values no table has.
        case plc2::kGetSegAns:
            // The size test matters because resize would otherwise pad a shorter answer with
            // zeros.
            if (p.size() > 9) p.resize(9);  // cut inside the time stamp
            break;
        case plc2::kGetSegStatus:
            if (p.size() > 7) p.resize(7);  // status byte, but no time and no error count
            break;
        case plc2::kGetNlPage:
            if (p.size() >= 2 && p.size() + 3 <= kMaxPayload) {
                p.insert(p.end(), {0xB1, 0xA0, 0x12});  // a node ID cut short
            }
            break;
        case plc2::kGetModConfig:
            if (p.size() == 8) p[6] = 0x77;  // a platform code no table names
            break;
        default:
            break;
    }
}

}  // namespace

// Built once on first use and kept for the life of the program, so the returned reference stays
// valid. The text mixes line breaks, a terminal escape sequence and other control characters with
// a line that imitates a real record.
const std::vector<std::uint8_t>& ControlVersionText() {
    static const std::vector<std::uint8_t> text = [] {
        const std::string s =
            Utf8ToCp1251("2.14\r\n00099 0 0 00:00:00 ОШИБКА поддельная строка\x1b[2J\x07\t\x7f");
        return std::vector<std::uint8_t>(s.begin(), s.end());
    }();
    return text;
}

// matches_ is sized from the member faults_, not from the moved parameter, so faults_ has to be
// declared before it.
FaultPlan::FaultPlan(std::vector<Fault> faults, int maxidle_ms)
    : faults_(std::move(faults)), matches_(faults_.size(), 0), maxidle_ms_(maxidle_ms) {}

// Counts the request as a side effect, so it must be called once per fault and request. A second
// call would shift the rhythm.
bool FaultPlan::Fires(std::size_t index, std::uint8_t request_code) {
    const Fault& f = faults_[index];
    bool in_scope;
    if (f.all_codes) {
        in_scope = true;
    } else if (f.codes.empty()) {
        in_scope = request_code != kGetAddr;  // the probe is spared unless asked for
    } else {
        in_scope = std::find(f.codes.begin(), f.codes.end(), request_code) != f.codes.end();
    }
    if (!in_scope) return false;
    // Only requests in scope are counted: with every = 3 the fault fires on the third, sixth and
    // ninth of them. every must not be 0.
    return ++matches_[index] % f.every == 0;
}

// Cases go by request_code rather than payload[0], so a content fault still finds its answer type
// after UnknownCode has overwritten the first byte.
void FaultPlan::ChangeContent(FaultKind kind, std::uint8_t request_code,
                              std::vector<std::uint8_t>& payload) const {
    switch (kind) {
        case FaultKind::UnknownCode:
            if (!payload.empty()) payload[0] = kUnusedCode;
            break;
        case FaultKind::ControlText:
            if (request_code == kGetVerInfo) {
                // Keeps the answer code and drops the real version text.
                payload.resize(1);
                const auto& text = ControlVersionText();
                payload.insert(payload.end(), text.begin(), text.end());
            }
            break;
        case FaultKind::OutOfRange:
            OutOfRangeContent(request_code, payload);
            break;
        case FaultKind::WrongSegment:
            // The segment number of a PLC-II mailbox answer (after the node ID).
            if ((request_code == plc2::kGetSegAns || request_code == plc2::kGetSegStatus ||
                 request_code == plc2::kGetSegReq) &&
                payload.size() >= 6) {
                // Byte 5 follows the code and a four-byte node ID; 255 wraps to 0, which still
                // differs from the right segment.
                ++payload[5];
            }
            break;
        default:
            break;
    }
}

std::optional<Delivery> FaultPlan::Apply(std::uint8_t request_code,
                                         std::vector<std::uint8_t> payload, std::uint16_t sender) {
    std::vector<FaultKind> firing;
    // Every fault is asked before Silence is considered, so the counters advance even for requests
    // that get no answer.
    for (std::size_t i = 0; i < faults_.size(); ++i) {
        if (Fires(i, request_code)) firing.push_back(faults_[i].kind);
    }
    auto fires = [&](FaultKind k) {
        return std::find(firing.begin(), firing.end(), k) != firing.end();
    };
    // Returns the first argument listed for the kind; a negative one means none was given, and def
    // applies if no other is found.
    auto arg = [&](FaultKind k, int def) {
        for (std::size_t i = 0; i < faults_.size(); ++i) {
            if (faults_[i].kind == k && faults_[i].arg >= 0) return faults_[i].arg;
        }
        return def;
    };
    if (fires(FaultKind::Silence)) return std::nullopt;

    // Content faults build on each other in the order they are listed.
    for (FaultKind k : firing)
        ChangeContent(k, request_code, payload);
    // Content faults can lengthen the payload, so it is cut before its size goes into the header
    // and its bytes into the frame.
    if (payload.size() > kMaxPayload) payload.resize(kMaxPayload);

    Frame frame;
    // Flipping the lowest bit of both address bytes always gives another address: 0x0203 becomes
    // 0x0302.
    const std::uint16_t from =
        fires(FaultKind::WrongSender) ? static_cast<std::uint16_t>(sender ^ 0x0101) : sender;
    WriteFrameHeader(frame, from, kOwnAddress, payload.empty() ? 0 : payload[0],
                     static_cast<std::uint8_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), frame.Payload());
    // Sealing has to follow the header and payload, and the deliberate damage below has to follow
    // sealing, or it would be sealed in as valid content.
    SealFrame(frame);
    std::vector<std::uint8_t> wire(frame.bytes.begin(), frame.bytes.begin() + frame.WireSize());
    // XOR with a nonzero constant guarantees that the byte changes. Noise is added later, so index
    // 1 still counts from the start of the frame.
    if (fires(FaultKind::BadCrc)) wire[1] ^= 0x5A;
    if (fires(FaultKind::BadSum)) wire.back() ^= 0xA5;

    Delivery d;
    if (fires(FaultKind::Noise)) {
        const int count = arg(FaultKind::Noise, kDefaultNoiseBytes);
        for (int i = 0; i < count; ++i) {
            // An xorshift step; the state continues from one answer to the next and must start
            // nonzero, as zero would only produce zeros.
            noise_state_ ^= noise_state_ << 13;
            noise_state_ ^= noise_state_ >> 17;
            noise_state_ ^= noise_state_ << 5;
            d.bytes.push_back(static_cast<std::uint8_t>(noise_state_ >> 11));
        }
    }
    d.bytes.insert(d.bytes.end(), wire.begin(), wire.end());
    // Latency and Late add up when both fire. With maxidle_ms_ at 500 and no arguments given, that
    // is 100 + 1100 = 1200 ms.
    if (fires(FaultKind::Latency)) d.extra_delay_ns += arg(FaultKind::Latency, 100) * kNsPerMs;
    if (fires(FaultKind::Late)) {
        d.extra_delay_ns += arg(FaultKind::Late, 2 * maxidle_ms_ + 100) * kNsPerMs;
    }
    // Half is taken over noise and frame together: 8 noise bytes before a 12-byte frame give 10,
    // so only two frame bytes fall within it.
    if (fires(FaultKind::Vanish)) d.vanish_after = static_cast<int>(d.bytes.size() / 2);
    return d;
}

}  // namespace zentyl::sim
