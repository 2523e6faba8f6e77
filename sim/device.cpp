/*
 * Carries out the commands that work alike on every simulated concentrator and builds their
 * answers, code byte first. SharedCommand changes or reads the address, speed, password and clock
 * offset, while Firmware passes upload commands on to firmware_, which keeps the progress. An
 * empty optional means no answer was produced, whereas a code followed by 0xFF reports refused
 * data. CommonState copies the shared state out for inspection.
 */
#include "sim/device.h"

#include <algorithm>

#include "core/model/codepage.h"
#include "sim/device_time.h"

namespace zentyl::sim {
namespace {

// The codes are the same in both generations.
constexpr std::uint8_t kSetTimeDate = 0x01;
constexpr std::uint8_t kSetAddr = 0x06;
constexpr std::uint8_t kSetBaudRate = 0x08;
constexpr std::uint8_t kSetPassword = 0x0A;
constexpr std::uint8_t kGetTimeDate = 0x81;
constexpr std::uint8_t kGetVerInfo = 0x83;
constexpr std::uint8_t kGetBaudRate = 0x88;
constexpr std::uint8_t kSetHexStream = 0x7A;
constexpr std::uint8_t kSetHexString = 0x7E;
constexpr std::uint8_t kSetBootErase = 0x7F;

}  // namespace

// config_ is declared after the other members, so it is initialized last and the move cannot empty
// the parameter before address, speed and password are copied from it.
SimDevice::SimDevice(ConcentratorConfig config)
    : address_(config.address),
      speed_(config.speed),
      password_(config.password),
      config_(std::move(config)) {}

bool SimDevice::IsFirmwareCode(std::uint8_t code) {
    return code == kSetHexStream || code == kSetHexString || code == kSetBootErase;
}

// length includes the code byte in q[0] and must be at least 1; the data starts at q[1].
std::optional<std::vector<std::uint8_t>> SimDevice::Firmware(const std::uint8_t* q, int length) {
    switch (q[0]) {
        case kSetHexStream:
            if (length < 3) return std::nullopt;
            // The expected line count arrives low byte first: 0x10, 0x02 means 528 lines.
            firmware_.StartStream(q[1] | (q[2] << 8));
            return Payload{kSetHexStream};
        case kSetBootErase:
            firmware_.StartErase();
            return Payload{kSetBootErase};
        case kSetHexString:
            // A line that firmware_ does not accept is still answered, with 0xFF after the code.
            if (!firmware_.TakeLine(q + 1, length - 1)) return Payload{kSetHexString, 0xFF};
            return Payload{kSetHexString};
        default:
            return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> SimDevice::SharedCommand(const std::uint8_t* q, int length,
                                                                  DateTime now) {
    switch (q[0]) {
        case kSetTimeDate: {
            if (length < 8) return std::nullopt;
            const auto t = ClockFromFields(q + 1);
            if (!t) return Payload{kSetTimeDate, 0xFF};
            // Only the difference to the wall clock is kept, so DeviceNow(now) returns exactly the
            // time set and the device clock keeps running from there.
            clock_offset_ = t->Days() - now.Days();
            Changed(kSetTimeDate, now);
            return Payload{kSetTimeDate};
        }
        case kSetAddr:
            if (length < 3) return std::nullopt;
            address_ = static_cast<std::uint16_t>(q[1] | (q[2] << 8));
            // Changed runs after the new value is stored, so an override sees the device as it is
            // after the command.
            Changed(kSetAddr, now);
            return Payload{kSetAddr};
        case kSetBaudRate: {
            if (length < 2) return std::nullopt;
            // An unknown speed code is refused before speed_ is touched, so the old speed stays in
            // force.
            const auto speed = SpeedOfCode(q[1]);
            if (!speed) return Payload{kSetBaudRate, 0xFF};
            speed_ = *speed;
            return Payload{kSetBaudRate, q[1]};
        }
        case kSetPassword:
            // The password is all the bytes after the code, with no terminator. A request of the
            // code alone stores an empty password, which CommonState reports as unprotected.
            password_.assign(reinterpret_cast<const char*>(q + 1),
                             static_cast<std::size_t>(length - 1));
            Changed(kSetPassword, now);
            return Payload(q, q + length);
        case kGetTimeDate:
            return ClockPayload(kGetTimeDate, DeviceNow(now));
        case kGetVerInfo: {
            const std::string text =
                Utf8ToCp1251(config_.version.empty() ? DefaultVersion() : config_.version);
            Payload p{kGetVerInfo};
            // At most 254 characters follow the code, so the payload stays within 255 bytes, the
            // most a one-byte length can express.
            p.insert(p.end(), text.begin(), text.begin() + std::min<std::size_t>(text.size(), 254));
            return p;
        }
        case kGetBaudRate:
            return Payload{kGetBaudRate, static_cast<std::uint8_t>(SpeedCode(speed_))};
        default:
            return std::nullopt;
    }
}

DeviceState SimDevice::CommonState() const {
    // config_flags is not filled in here and keeps its default of 0.
    DeviceState s;
    s.address = address_;
    s.speed = speed_;
    s.sessions = sessions_;
    s.requests = requests_;
    s.protected_by_password = !password_.empty();
    s.clock_offset_days = clock_offset_;
    s.firmware_expected_lines = firmware_.Expected();
    s.firmware_lines = firmware_.Lines();
    s.firmware_bad_lines = firmware_.BadLines();
    s.firmware_erased = firmware_.Erased();
    s.firmware_complete = firmware_.Complete();
    return s;
}

}  // namespace zentyl::sim
