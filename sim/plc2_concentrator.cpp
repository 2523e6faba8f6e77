#include "sim/plc2_concentrator.h"

#include <algorithm>

#include "core/model/codepage.h"
#include "sim/device_time.h"
#include "sim/plc2_codes.h"

namespace zentyl::sim {
namespace {

using namespace plc2;

constexpr const char* kDefaultVersion = "ZS-2 PLC-II 3.07 (simulated)";
constexpr std::size_t kLogRecords = 24;

std::uint8_t Lo(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t Hi(int v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

Plc2Concentrator::Plc2Concentrator(ConcentratorConfig config, DateTime started,
                                   const ReadingSource& readings)
    : SimDevice(std::move(config)),
      readings_(readings),
      address_(Config().address),
      speed_(Config().speed),
      password_(Config().password),
      segment_count_(Config().segments),
      signal_(Config().signal, Config().signal_wait, Mix32(Config().address)) {
    nodes_.reserve(Config().nodes.size());
    for (const NodeConfig& n : Config().nodes)
        nodes_.emplace_back(n, segment_count_, started);
    Event(kEventStart, started);
}

std::uint16_t Plc2Concentrator::GeneralAddress() const {
    return plc2::kGeneralAddress;
}

bool Plc2Concentrator::IsProtected(std::uint8_t code) const {
    // Whatever changes the device; a firmware upload that was let in goes on line by line.
    if (code == kSetPtEnable || (code == kSetHexString && firmware_.Active())) return false;
    return code < kGetConfig;
}

std::optional<std::vector<std::uint8_t>> Plc2Concentrator::Handle(const Frame& request,
                                                                  DateTime now) {
    ++requests_;
    const int length = request.Length();
    if (length < 1) return std::nullopt;
    const std::uint8_t* q = request.Payload();
    // Unlocked by SET_PTENABLE, the concentrator stays open until the next session's probe:
    // a session loads hundreds of segments and can unlock it only once, as a raw frame.
    if (!password_.empty() && !unlocked_ && IsProtected(q[0])) return Payload{kCommProtected};
    if (auto answer = Network(q, length, now)) return answer;
    if (auto answer = Mailbox(q, length, now)) return answer;
    if (q[0] >= kGetConfig) return Reading(q, length, now);
    if (q[0] == kSetHexStream || q[0] == kSetHexString || q[0] == kSetBootErase) {
        const bool was_complete = firmware_.Complete();
        auto answer = Firmware(q, length);
        if (!was_complete && firmware_.Complete()) Event(kEventFirmware, now);
        return answer;
    }
    return Setting(q, length, now);
}

std::optional<std::vector<std::uint8_t>> Plc2Concentrator::Setting(const std::uint8_t* q,
                                                                   int length, DateTime now) {
    switch (q[0]) {
        case kSetConfig:
            if (length < 2) return std::nullopt;
            config_flags_ = q[1];
            return Payload{kSetConfig};
        case kSetTimeDate: {
            if (length < 8) return std::nullopt;
            const auto t = ClockFromFields(q + 1);
            if (!t) return Payload{kSetTimeDate, 0xFF};
            clock_offset_ = t->Days() - now.Days();
            Event(kEventClockSet, now);
            return Payload{kSetTimeDate};
        }
        case kSetAddr:
            if (length < 3) return std::nullopt;
            address_ = static_cast<std::uint16_t>(q[1] | (q[2] << 8));
            Event(kEventAddressChanged, now);
            return Payload{kSetAddr};
        case kSetBaudRate: {
            if (length < 2) return std::nullopt;
            const auto speed = SpeedOfCode(q[1]);
            if (!speed) return Payload{kSetBaudRate, 0xFF};
            speed_ = *speed;
            return Payload{kSetBaudRate, q[1]};
        }
        case kSetPassword:
            password_.assign(reinterpret_cast<const char*>(q + 1),
                             static_cast<std::size_t>(length - 1));
            Event(kEventPasswordChanged, now);
            return Payload(q, q + length);
        case kSetPtEnable:
            unlocked_ =
                length > 1 && (password_.empty() ||
                               password_ == std::string(reinterpret_cast<const char*>(q + 1),
                                                        static_cast<std::size_t>(length - 1)));
            if (unlocked_) return Payload(q, q + length);
            return Payload{kSetPtEnable};
        case kSetClrAllSeg:
            ClearSegments(now);
            Event(kEventSegmentsCleared, now);
            return Payload{kSetClrAllSeg};
        case kSetClearSt:  // FORMAT: the mailboxes' file system
            ClearSegments(now);
            Event(kEventFormat, now);
            return Payload{kSetClearSt};
        case kSetSegNum:
            if (length < 2) return std::nullopt;
            if (q[1] < 1 || q[1] > 32) return Payload{kSetSegNum, 0xFF};
            segment_count_ = q[1];
            for (NodeMailbox& n : nodes_)
                n.Resize(segment_count_, now);
            return Payload{kSetSegNum, q[1]};
        default:
            return std::nullopt;  // an unknown command is ignored, as the device does
    }
}

std::optional<std::vector<std::uint8_t>> Plc2Concentrator::Reading(const std::uint8_t* q,
                                                                   int length, DateTime now) {
    const DateTime device_now(now.Days() + clock_offset_);
    switch (q[0]) {
        case kGetConfig:
            return Payload{kGetConfig, config_flags_};
        case kGetTimeDate:
            return ClockPayload(kGetTimeDate, device_now);
        case kGetVerInfo: {
            const std::string text =
                Utf8ToCp1251(Config().version.empty() ? kDefaultVersion : Config().version);
            Payload p{kGetVerInfo};
            p.insert(p.end(), text.begin(), text.begin() + std::min<std::size_t>(text.size(), 254));
            return p;
        }
        case kGetAddr:
            ++sessions_;
            unlocked_ = false;
            return Payload{kGetAddr, Lo(address_), Hi(address_)};
        case kGetBaudRate:
            return Payload{kGetBaudRate, static_cast<std::uint8_t>(SpeedCode(speed_))};
        case kGetSegNum:
            return Payload{kGetSegNum, static_cast<std::uint8_t>(segment_count_)};
        case kSignalPage:
            if (length < 2) return std::nullopt;
            return signal_.Page(q[1], device_now);
        case kGetLogFile:
            return LogFile();
        default:
            return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> Plc2Concentrator::Firmware(const std::uint8_t* q,
                                                                    int length) {
    switch (q[0]) {
        case kSetHexStream:
            if (length < 3) return std::nullopt;
            firmware_.StartStream(q[1] | (q[2] << 8));
            return Payload{kSetHexStream};
        case kSetBootErase:
            firmware_.StartErase();
            return Payload{kSetBootErase};
        default:  // SET_HEXSTRING
            if (!firmware_.TakeLine(q + 1, length - 1)) return Payload{kSetHexString, 0xFF};
            return Payload{kSetHexString};
    }
}

void Plc2Concentrator::ClearSegments(DateTime now) {
    for (NodeMailbox& n : nodes_)
        n.Clear(now);
}

void Plc2Concentrator::Event(std::uint8_t code, DateTime now) {
    const std::vector<std::uint8_t> clock =
        ClockPayload(code, DateTime(now.Days() + clock_offset_));
    // The record leaves out the weekday.
    events_.push_back({clock[0], clock[1], clock[2], clock[3], clock[5], clock[6], clock[7], 0});
    if (events_.size() > kLogRecords) events_.erase(events_.begin());
}

std::vector<std::uint8_t> Plc2Concentrator::LogFile() const {
    Payload p{kGetLogFile};
    for (const auto& e : events_)
        p.insert(p.end(), e.begin(), e.end());
    return p;
}

Plc2State Plc2Concentrator::State() const {
    Plc2State s;
    s.address = address_;
    s.speed = speed_;
    s.sessions = sessions_;
    s.requests = requests_;
    s.protected_by_password = !password_.empty();
    s.unlocked = unlocked_;
    s.config_flags = config_flags_;
    s.clock_offset_days = clock_offset_;
    s.segments = segment_count_;
    for (const NodeMailbox* n : Registered())
        s.node_list.push_back(n->Id());
    s.captures = signal_.Captures();
    s.firmware_expected_lines = firmware_.Expected();
    s.firmware_lines = firmware_.Lines();
    s.firmware_bad_lines = firmware_.BadLines();
    s.firmware_erased = firmware_.Erased();
    s.firmware_complete = firmware_.Complete();
    return s;
}

}  // namespace zentyl::sim
