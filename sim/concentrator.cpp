#include "sim/concentrator.h"

#include <algorithm>
#include <cmath>

#include "core/model/codepage.h"
#include "sim/meter_data.h"
#include "sim/plc1_codes.h"

namespace zentyl::sim {
namespace {

constexpr int kPlcCells = 16;
// A queued PLC command holds its cell this long: long enough for GET_PLCEMPTY to see it, short
// enough that a program sending meter frames back to back at 38400 bit/s never fills the buffer.
constexpr double kPlcCellBusyDays = 0.060 / 86400.0;
constexpr int kMaxRecords = 22;  // (255 - 3) / 11
constexpr const char* kDefaultVersion = "ZS-1 PLC-I 2.14 (simulated)";

std::uint8_t Lo(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t Hi(int v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

int SpeedCode(int speed) {
    return speed == 38400 ? 0 : speed == 19200 ? 1 : 2;
}

// 0 = Monday; day 0 of DateTime (1899-12-30) was a Saturday.
int Weekday(DateTime t) {
    const long long day = static_cast<long long>(std::floor(t.Days()));
    return static_cast<int>(((day + 5) % 7 + 7) % 7);
}

std::optional<DateTime> ValidDate(int year, int month, int day, int hour, int minute, int second) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const CalendarTime c{year, month, day, hour, minute, second, 0};
    const DateTime t = DateTime::FromCalendar(c);
    const CalendarTime back = t.ToCalendar();
    if (back.day != day || back.month != month) return std::nullopt;  // 31 April and the like
    return t;
}

int HexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool IsIntelHexLine(const std::uint8_t* text, int length, bool& end_of_file) {
    end_of_file = false;
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
        --length;
    if (length < 11 || text[0] != ':' || (length - 1) % 2 != 0) return false;
    std::vector<std::uint8_t> bytes;
    for (int i = 1; i < length; i += 2) {
        const int h = HexDigit(text[i]);
        const int l = HexDigit(text[i + 1]);
        if (h < 0 || l < 0) return false;
        bytes.push_back(static_cast<std::uint8_t>(h * 16 + l));
    }
    if (bytes.size() != static_cast<std::size_t>(bytes[0]) + 5) return false;
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes)
        sum = static_cast<std::uint8_t>(sum + b);
    if (sum != 0) return false;
    end_of_file = bytes[3] == 0x01;
    return true;
}

Concentrator::Concentrator(ConcentratorConfig config, DateTime started)
    : config_(std::move(config)),
      address_(config_.address),
      speed_(config_.speed),
      netsize_(config_.netsize),
      billing_day_(config_.billing_day),
      password_(config_.password),
      restarted_(started),
      consumption_epoch_(ConsumptionEpoch(started)) {}

MeterModel Concentrator::ModelOf(int meter) const {
    MeterModel m;
    m.number = meter;
    m.epoch = consumption_epoch_;
    m.consumption = DefaultConsumption(static_cast<std::uint32_t>(meter));
    if (config_.kwh_per_month) m.consumption.kwh_per_month = *config_.kwh_per_month;
    if (const auto it = config_.meter_keys.find(meter); it != config_.meter_keys.end()) {
        if (it->second.kwh_per_month) m.consumption.kwh_per_month = *it->second.kwh_per_month;
        if (it->second.reading) m.consumption.start = *it->second.reading;
    }
    return m;
}

bool Concentrator::Takes(std::uint16_t receiver, bool line_first, bool general_owned) const {
    if (receiver == address_) return true;
    return receiver == kGeneralAddress && line_first && !general_owned;
}

bool Concentrator::ServesMeter(std::uint16_t receiver) const {
    if (!IsMeterAddress(receiver)) return false;
    return receiver == kAllMeters || HasMeter(receiver - 0x1000);
}

bool Concentrator::HasMeter(int number) const {
    return std::binary_search(config_.meters.begin(), config_.meters.end(), number);
}

bool Concentrator::IsProtectedCommand(std::uint8_t code) const {
    if (code == kSetPtEnable || PlcICodeName(code).empty()) return false;
    // A firmware upload that was let in goes on line by line.
    if (code == kSetHexString && (fw_expected_ >= 0 || fw_erased_)) return false;
    return code < kCommProtected || (code >= kSetHotReset && code < kGetConfig && code != kGetMem);
}

std::optional<std::vector<std::uint8_t>> Concentrator::Handle(const Frame& request, DateTime now) {
    ++requests_;
    const int length = request.Length();
    if (length < 1) return std::nullopt;
    const std::uint8_t* q = request.Payload();
    if (!password_.empty() && IsProtectedCommand(q[0])) {
        if (!unlocked_once_) return Payload{kCommProtected};
        unlocked_once_ = false;
    }
    return Dispatch(q, length, now);
}

std::optional<std::vector<std::uint8_t>> Concentrator::Dispatch(const std::uint8_t* q, int length,
                                                                DateTime now) {
    if (q[0] >= kGetConfig) return Reading(q, length, now);
    if (q[0] >= kSetHexStream && q[0] != kSetClearLp && q[0] != kSetDFlags && q[0] != kSetClearSt) {
        return Firmware(q, length);
    }
    return Setting(q, length, now);
}

std::optional<std::vector<std::uint8_t>> Concentrator::Setting(const std::uint8_t* q, int length,
                                                               DateTime now) {
    const DateTime device_now = DateTime(now.Days() + clock_offset_);
    switch (q[0]) {
        case kSetConfig:
            if (length < 4) return std::nullopt;
            netsize_ = q[1] | (q[2] << 8);
            config_flags_ = q[3];
            return Payload{kSetConfig};
        case kSetTimeDate: {
            if (length < 8) return std::nullopt;
            const auto t = ValidDate(2000 + q[7], q[6] + 1, q[5] + 1, q[3], q[2], q[1]);
            if (!t) return Payload{kSetTimeDate, 0xFF};
            clock_offset_ = t->Days() - now.Days();
            return Payload{kSetTimeDate};
        }
        case kSetRtcPpm:
            if (length < 2) return std::nullopt;
            rtc_ppm_ = static_cast<std::int8_t>(q[1]);
            return Payload{kSetRtcPpm};
        case kSetAddr:
            if (length < 3) return std::nullopt;
            address_ = static_cast<std::uint16_t>(q[1] | (q[2] << 8));
            return Payload{kSetAddr};
        case kSetFtdmy:
            netsize_ = config_.netsize;
            config_flags_ = 0;
            billing_day_ = config_.billing_day;
            rtc_ppm_ = 0;
            return Payload{kSetFtdmy};
        case kSetBaudRate:
            if (length < 2) return std::nullopt;
            if (q[1] > 2) return Payload{kSetBaudRate, 0xFF};
            speed_ = q[1] == 0 ? 38400 : q[1] == 1 ? 19200 : 9600;
            return Payload{kSetBaudRate, q[1]};
        case kSetBillingDay:
            if (length < 2) return std::nullopt;
            billing_day_ = static_cast<std::int8_t>(q[1]);
            return Payload{kSetBillingDay};
        case kSetPassword:
            password_.assign(reinterpret_cast<const char*>(q + 1),
                             static_cast<std::size_t>(length - 1));
            unlocked_once_ = false;
            return Payload(q, q + length);
        case kSetPtEnable:
            if (length > 1 && (password_.empty() ||
                               password_ == std::string(reinterpret_cast<const char*>(q + 1),
                                                        static_cast<std::size_t>(length - 1)))) {
                unlocked_once_ = true;
                return Payload(q, q + length);
            }
            return Payload{kSetPtEnable};
        case kSetPlcComm: {
            if (length < 6) return std::nullopt;
            std::erase_if(plc_busy_until_, [&](DateTime t) { return !(t > now); });
            if (FreePlcCells(now) == 0) return Payload{kSetPlcComm};
            plc_busy_until_.push_back(DateTime(now.Days() + kPlcCellBusyDays));
            MeterCommand(q + 1, device_now);
            return Payload(q, q + 6);
        }
        case kSetHotReset:
            restarted_ = device_now;
            unlocked_once_ = false;
            plc_busy_until_.clear();
            return Payload{kSetHotReset};
        case kGetRestartTimeDate:
            return ClockPayload(kGetRestartTimeDate, restarted_);
        case kGetMem:
            if (length < 6) return std::nullopt;
            return Memory(q, length);
        case kSetClearDevFile: {
            if (length < 3) return std::nullopt;
            const int meter = q[1] | (q[2] << 8);
            if (HasMeter(meter)) meters_[meter].cleared_at = device_now;
            return Payload{kSetClearDevFile};
        }
        case kSetSramTest:
            return Payload{kSetSramTest, 0x00};
        case kSetClearLp:
            packets_cleared_ = device_now;
            return Payload{kSetClearLp};
        case kSetDFlags:
            return Payload{kSetDFlags};
        case kSetClearSt:
            months_cleared_ = device_now;
            return Payload{kSetClearSt};
        default:
            return std::nullopt;  // an unknown command is ignored, as the device does
    }
}

std::optional<std::vector<std::uint8_t>> Concentrator::Reading(const std::uint8_t* q, int length,
                                                               DateTime now) {
    const DateTime device_now = DateTime(now.Days() + clock_offset_);
    switch (q[0]) {
        case kGetConfig:
            return Payload{kGetConfig, Lo(netsize_), Hi(netsize_), config_flags_};
        case kGetTimeDate:
            return ClockPayload(kGetTimeDate, device_now);
        case kGetLastPacket:
        case kGetMStack:
            if (length < 3) return std::nullopt;
            return MeterData(q[0], q[1] | (q[2] << 8), device_now);
        case kGetVerInfo: {
            const std::string text =
                Utf8ToCp1251(config_.version.empty() ? kDefaultVersion : config_.version);
            Payload p{kGetVerInfo};
            p.insert(p.end(), text.begin(), text.begin() + std::min<std::size_t>(text.size(), 254));
            return p;
        }
        case kGetRtcPpm:
            return Payload{kGetRtcPpm, static_cast<std::uint8_t>(rtc_ppm_)};
        case kGetAddr:
            ++sessions_;
            return Payload{kGetAddr, Lo(address_), Hi(address_)};
        case kGetLineState:
            return LineState(device_now);
        case kGetBaudRate:
            return Payload{kGetBaudRate, static_cast<std::uint8_t>(SpeedCode(speed_))};
        case kGetBillingDay:
            return Payload{kGetBillingDay, static_cast<std::uint8_t>(billing_day_)};
        case kGetPlcEmpty:
            return Payload{kGetPlcEmpty, static_cast<std::uint8_t>(FreePlcCells(now))};
        case kGetFp:
            return Payload{kGetFp, static_cast<std::uint8_t>(Lo(address_) ^ 0x5A),
                           static_cast<std::uint8_t>(Hi(address_) ^ 0xA5), 0x3C,
                           static_cast<std::uint8_t>(Lo(address_) + Hi(address_))};
        case kGetMbStatus:
            return Payload{kGetMbStatus, 0x00};
        default:
            return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> Concentrator::Firmware(const std::uint8_t* q, int length) {
    switch (q[0]) {
        case kSetHexStream:
            if (length < 3) return std::nullopt;
            fw_expected_ = q[1] | (q[2] << 8);
            fw_lines_ = fw_bad_ = 0;
            fw_erased_ = fw_complete_ = false;
            return Payload{kSetHexStream};
        case kSetBootErase:
            fw_erased_ = true;
            fw_expected_ = -1;
            fw_lines_ = fw_bad_ = 0;
            fw_complete_ = false;
            return Payload{kSetBootErase};
        case kSetHexString: {
            bool end_of_file = false;
            const bool active = fw_expected_ >= 0 || fw_erased_;
            if (!active || !IsIntelHexLine(q + 1, length - 1, end_of_file)) {
                ++fw_bad_;
                return Payload{kSetHexString, 0xFF};
            }
            ++fw_lines_;
            if (end_of_file) fw_complete_ = true;
            return Payload{kSetHexString};
        }
        default:
            return std::nullopt;
    }
}

void Concentrator::HandleMeterFrame(const Frame& request, DateTime now) {
    ++requests_;
    if (request.Length() < 5) return;
    MeterCommand(request.Payload(), DateTime(now.Days() + clock_offset_));
}

void Concentrator::MeterCommand(const std::uint8_t* c, DateTime now) {
    meter_commands_.emplace_back(c, c + 5);
    if (c[0] == kMeterLongData) {
        for (auto& [number, m] : meters_) {
            if (m.long_groups > 0) MeterCommandFor(m, c, now);
        }
        return;
    }
    const int address = c[1] | (c[2] << 8);
    if (address == kAllMeters) {
        for (int number : config_.meters)
            MeterCommandFor(meters_[number], c, now);
    } else if (IsMeterAddress(static_cast<std::uint16_t>(address)) && HasMeter(address - 0x1000)) {
        MeterCommandFor(meters_[address - 0x1000], c, now);
    }
}

void Concentrator::MeterCommandFor(MeterState& m, const std::uint8_t* c, DateTime now) {
    m.state_at = now;
    switch (c[0]) {
        case kMeterShort:
            m.state = 2;
            m.state_code = c[3];
            break;
        case kMeterDefMode:
            m.state = 2;
            m.state_code = kMeterDefMode;
            break;
        case kMeterLongHeader:
            m.long_groups = c[4];
            m.long_type = c[3];
            m.block.clear();
            m.state = m.long_groups > 0 ? 1 : 0;
            m.state_code = c[3];
            break;
        case kMeterLongData: {
            m.block.insert(m.block.end(), c + 1, c + 5);
            const std::size_t total = static_cast<std::size_t>(m.long_groups) * 4;
            if (m.block.size() < total) break;
            const int pad = m.block[total - 4];
            const int count = static_cast<int>(total) - 4 - pad;
            const std::uint32_t stored =
                m.block[total - 3] | (m.block[total - 2] << 8) | (m.block[total - 1] << 16);
            const bool good = pad <= 3 && count >= 0 &&
                              Crc24(m.block.data(), static_cast<std::size_t>(count)) == stored;
            m.state = good ? 2 : 0;
            m.long_groups = 0;
            break;
        }
        default:
            break;
    }
}

std::vector<std::uint8_t> Concentrator::MeterData(std::uint8_t code, int meter, DateTime now) {
    if (!HasMeter(meter)) return Payload{code};
    const MeterState& m = meters_[meter];
    const MeterModel model = ModelOf(meter);
    std::vector<MeterRecord> records =
        code == kGetMStack ? MonthStack(model, now, std::max(m.cleared_at, packets_cleared_),
                                        std::max(m.cleared_at, months_cleared_))
                           : LastPacket(model, now, std::max(m.cleared_at, packets_cleared_));
    if (code == kGetMStack && m.state) {
        records.push_back(CommandStateRecord(*m.state, m.state_code, m.state_at.ToCalendar()));
    }
    if (records.size() > kMaxRecords) records.resize(kMaxRecords);
    Payload p{code, Lo(meter), Hi(meter)};
    for (const MeterRecord& r : records)
        p.insert(p.end(), r.begin(), r.end());
    return p;
}

std::vector<std::uint8_t> Concentrator::ClockPayload(std::uint8_t code, DateTime t) const {
    const CalendarTime c = t.ToCalendar();
    return Payload{code,
                   static_cast<std::uint8_t>(c.second),
                   static_cast<std::uint8_t>(c.minute),
                   static_cast<std::uint8_t>(c.hour),
                   static_cast<std::uint8_t>(Weekday(t)),
                   static_cast<std::uint8_t>(c.day - 1),
                   static_cast<std::uint8_t>(c.month - 1),
                   static_cast<std::uint8_t>(std::clamp(c.year - 2000, 0, 255))};
}

std::vector<std::uint8_t> Concentrator::LineState(DateTime now) const {
    Payload p{kGetLineState};
    const int wobble = static_cast<int>(std::fmod(now.Days() * 86400.0, 7.0));
    for (int block = 0; block < 3; ++block) {
        for (int f = 0; f < 16; ++f) {
            // The master's signal is strongest around the carrier in the middle of the band.
            const int level = 150 + (address_ * 31 + block * 17 + f * 13) % 200 +
                              (16 - std::abs(f - 8) * 2) * 40 + wobble;
            p.push_back(Lo(level));
            p.push_back(Hi(level));
        }
        const int correction = 40 + (address_ + block * 11) % 50;
        p.push_back(static_cast<std::uint8_t>(correction % 100));
        p.push_back(static_cast<std::uint8_t>(correction / 100));
    }
    return p;
}

std::vector<std::uint8_t> Concentrator::Memory(const std::uint8_t* q, int /*length*/) const {
    const int page = q[1] | (q[2] << 8);
    const int offset = q[3] | (q[4] << 8);
    const int count = std::min<int>(q[5], (MaxPayload - 1) / 2);
    Payload p{kGetMem};
    for (int i = 0; i < count; ++i) {
        const int word = ((page * 0x1021) ^ ((offset + i) * 0x3D65) ^ address_) & 0xFFFF;
        p.push_back(Lo(word));
        p.push_back(Hi(word));
    }
    return p;
}

int Concentrator::FreePlcCells(DateTime now) const {
    const auto busy = std::count_if(plc_busy_until_.begin(), plc_busy_until_.end(),
                                    [&](DateTime t) { return t > now; });
    return kPlcCells - static_cast<int>(std::min<long>(busy, kPlcCells));
}

ConcentratorState Concentrator::State() const {
    ConcentratorState s;
    s.address = address_;
    s.speed = speed_;
    s.sessions = sessions_;
    s.requests = requests_;
    s.protected_by_password = !password_.empty();
    s.netsize = netsize_;
    s.config_flags = config_flags_;
    s.billing_day = billing_day_;
    s.clock_offset_days = clock_offset_;
    s.firmware_expected_lines = fw_expected_;
    s.firmware_lines = fw_lines_;
    s.firmware_bad_lines = fw_bad_;
    s.firmware_erased = fw_erased_;
    s.firmware_complete = fw_complete_;
    s.meter_commands = meter_commands_;
    return s;
}

}  // namespace zentyl::sim
