/*
 * Plays a PLC-I concentrator: it takes a request payload and returns the answer payload, or
 * nothing when the request is to be ignored. Handle applies the password lock and passes the
 * request to Dispatch, which tries the shared commands, then readings, firmware and settings.
 * Commands for meters arrive directly or wrapped in a concentrator request, and both ways end in
 * MeterCommand, which keeps a state per meter. Meter records are not stored but made from a model
 * and the device clock at each reading; clearing data only moves a cutoff time, and the outcome of
 * the last meter command is added to the month stack.
 */
#include "sim/concentrator.h"

#include <algorithm>
#include <cmath>

#include "core/model/codepage.h"
#include "sim/device_time.h"
#include "sim/meter_data.h"
#include "sim/plc1_codes.h"

namespace zentyl::sim {
namespace {

// Upper limit of PLC commands held at once; FreePlcCells counts down from it.
constexpr int kPlcCells = 16;
// A queued PLC command holds its cell this long: long enough for GET_PLCEMPTY to see it, short
// enough that a program sending meter frames back to back at 38400 bit/s never fills the buffer.
constexpr double kPlcCellBusyDays = 0.060 / 86400.0;
// A 23rd record would make 3 + 23 * 11 = 256 bytes, one more than a payload length byte can
// express.
constexpr int kMaxRecords = 22;  // (255 - 3) / 11

std::uint8_t Lo(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t Hi(int v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

// The configuration is moved into the base class first, so the members read it back through
// Config() and not from the emptied parameter. netsize_ and billing_day_ are working copies that
// commands may change, while the configured values stay available for kSetFtdmy.
Concentrator::Concentrator(ConcentratorConfig config, DateTime started)
    : SimDevice(std::move(config)),
      netsize_(Config().netsize),
      billing_day_(Config().billing_day),
      restarted_(started),
      consumption_epoch_(ConsumptionEpoch(started)) {}

// Built anew for each reading. The epoch is fixed at construction, so successive readings count
// from the same start; a meter without keys of its own gets default ones.
MeterModel Concentrator::ModelOf(int meter) const {
    MeterModel m;
    m.number = meter;
    m.epoch = consumption_epoch_;
    const auto it = Config().meter_keys.find(meter);
    m.consumption = ChosenConsumption(static_cast<std::uint32_t>(meter),
                                      it != Config().meter_keys.end() ? it->second : MeterKeys{},
                                      Config().kwh_per_month);
    return m;
}

std::uint16_t Concentrator::GeneralAddress() const {
    return kGeneralAddress;
}

const char* Concentrator::DefaultVersion() const {
    return "ZS-1 PLC-I 2.14 (simulated)";
}

// With no password set, kSetPtEnable can already have raised the unlock flag. Dropping it here
// makes the first protected command after a password change ask for the new password.
void Concentrator::Changed(std::uint8_t code, DateTime /*now*/) {
    if (code == kSetPassword) unlocked_once_ = false;
}

// A meter's address is its number plus 0x1000, so meter 5 answers to 0x1005. The address of all
// meters is accepted without looking at the list.
bool Concentrator::ServesMeter(std::uint16_t receiver) const {
    if (!IsMeterAddress(receiver)) return false;
    return receiver == kAllMeters || HasMeter(receiver - 0x1000);
}

// The binary search needs Config().meters in ascending order; in an unsorted list it could miss
// meters that are there.
bool Concentrator::HasMeter(int number) const {
    return std::binary_search(Config().meters.begin(), Config().meters.end(), number);
}

// Decides which codes need an unlock once a password is set. kSetPtEnable is exempt because it is
// the command that unlocks, and codes without a name fall through to be ignored instead of
// refused.
bool Concentrator::IsProtectedCommand(std::uint8_t code) const {
    if (code == kSetPtEnable || PlcICodeName(code).empty()) return false;
    // A firmware upload that was let in goes on line by line.
    if (code == kSetHexString && firmware_.Active()) return false;
    // Two ranges are protected: everything below kCommProtected, and the codes from kSetHotReset
    // up to but not including kGetConfig, with kGetMem left open.
    return code < kCommProtected || (code >= kSetHotReset && code < kGetConfig && code != kGetMem);
}

std::optional<std::vector<std::uint8_t>> Concentrator::Handle(const Frame& request, DateTime now) {
    ++requests_;
    const int length = request.Length();
    if (length < 1) return std::nullopt;
    const std::uint8_t* q = request.Payload();
    // One unlock pays for one protected command. It is used up before the command runs, even if
    // that command then proves too short, while unprotected requests in between leave it standing.
    if (!password_.empty() && IsProtectedCommand(q[0])) {
        if (!unlocked_once_) return Payload{kCommProtected};
        unlocked_once_ = false;
    }
    return Dispatch(q, length, now);
}

// The order of the tests matters: firmware codes have to be taken out before Setting, which would
// drop them as unknown, and whatever is at or above kGetConfig never gets that far.
std::optional<std::vector<std::uint8_t>> Concentrator::Dispatch(const std::uint8_t* q, int length,
                                                                DateTime now) {
    if (auto answer = SharedCommand(q, length, now)) return answer;
    if (q[0] >= kGetConfig) return Reading(q, length, now);
    if (IsFirmwareCode(q[0])) return Firmware(q, length);
    return Setting(q, length, now);
}

// Too short a request is dropped before anything changes. Most settings are confirmed with the
// bare code; kSetPtEnable and kSetPlcComm echo the request on success, so there the bare code
// means refusal.
std::optional<std::vector<std::uint8_t>> Concentrator::Setting(const std::uint8_t* q, int length,
                                                               DateTime now) {
    // Device time stamps the restart, the clears and the meter states, but the PLC cells are timed
    // with now, here and in Reading, so changing the device clock neither frees nor blocks them.
    const DateTime device_now = DeviceNow(now);
    switch (q[0]) {
        case kSetConfig:
            if (length < 4) return std::nullopt;
            netsize_ = q[1] | (q[2] << 8);
            config_flags_ = q[3];
            return Payload{kSetConfig};
        case kSetRtcPpm:
            if (length < 2) return std::nullopt;
            // The byte is signed: 0xFF is kept as -1 and goes out as 0xFF again when read.
            rtc_ppm_ = static_cast<std::int8_t>(q[1]);
            return Payload{kSetRtcPpm};
        case kSetFtdmy:
            // Puts back these four values only; password, meter states and cutoff times stay as
            // they are.
            netsize_ = Config().netsize;
            config_flags_ = 0;
            billing_day_ = Config().billing_day;
            rtc_ppm_ = 0;
            return Payload{kSetFtdmy};
        case kSetBillingDay:
            if (length < 2) return std::nullopt;
            billing_day_ = static_cast<std::int8_t>(q[1]);
            return Payload{kSetBillingDay};
        case kSetPtEnable:
            // The whole rest of the payload is compared with the password. Without a password, any
            // rest of at least one byte is accepted.
            if (length > 1 && (password_.empty() ||
                               password_ == std::string(reinterpret_cast<const char*>(q + 1),
                                                        static_cast<std::size_t>(length - 1)))) {
                unlocked_once_ = true;
                return Payload(q, q + length);
            }
            return Payload{kSetPtEnable};
        case kSetPlcComm: {
            if (length < 6) return std::nullopt;
            // Expired cells are removed first, so the list does not grow without end. The test is
            // the exact opposite of the one in FreePlcCells: a cell that ends at this very moment
            // is free.
            std::erase_if(plc_busy_until_, [&](DateTime t) { return !(t > now); });
            // With all 16 cells held, the command is not carried out and only the code goes back;
            // a seventeenth command inside the hold time ends here.
            if (FreePlcCells(now) == 0) return Payload{kSetPlcComm};
            plc_busy_until_.push_back(DateTime(now.Days() + kPlcCellBusyDays));
            MeterCommand(q + 1, device_now);
            return Payload(q, q + 6);
        }
        case kSetHotReset:
            // Forgets what a restart would lose, the unlock and the queued commands, but keeps
            // settings and meter states.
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
            // The check keeps unknown numbers from adding an entry to meters_; the answer is the
            // same either way.
            if (HasMeter(meter)) meters_[meter].cleared_at = device_now;
            return Payload{kSetClearDevFile};
        }
        case kSetSramTest:
            return Payload{kSetSramTest, 0x00};
        case kSetClearLp:
            // Nothing is deleted: MeterData passes this time on as a cutoff, for last packets and
            // for the month stack. months_cleared_ below works likewise, for the month stack only.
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
    const DateTime device_now = DeviceNow(now);
    switch (q[0]) {
        case kGetConfig:
            return Payload{kGetConfig, Lo(netsize_), Hi(netsize_), config_flags_};
        case kGetLastPacket:
        case kGetMStack:
            if (length < 3) return std::nullopt;
            // The request code is passed on because it selects the kind of records and also opens
            // the answer.
            return MeterData(q[0], q[1] | (q[2] << 8), device_now);
        case kGetRtcPpm:
            return Payload{kGetRtcPpm, static_cast<std::uint8_t>(rtc_ppm_)};
        case kGetAddr:
            ++sessions_;
            return Payload{kGetAddr, Lo(address_), Hi(address_)};
        case kGetLineState:
            return LineState(device_now);
        case kGetBillingDay:
            return Payload{kGetBillingDay, static_cast<std::uint8_t>(billing_day_)};
        case kGetPlcEmpty:
            return Payload{kGetPlcEmpty, static_cast<std::uint8_t>(FreePlcCells(now))};
        case kGetFp:
            // Derived from the address alone, so it stays the same between requests: for 0x2F01
            // the four bytes are 5B 8A 3C 30.
            return Payload{kGetFp, static_cast<std::uint8_t>(Lo(address_) ^ 0x5A),
                           static_cast<std::uint8_t>(Hi(address_) ^ 0xA5), 0x3C,
                           static_cast<std::uint8_t>(Lo(address_) + Hi(address_))};
        case kGetMbStatus:
            return Payload{kGetMbStatus, 0x00};
        default:
            return std::nullopt;
    }
}

// A command sent to the meters directly takes no PLC cell and produces no answer. Bytes after the
// fifth are ignored.
void Concentrator::HandleMeterFrame(const Frame& request, DateTime now) {
    ++requests_;
    if (request.Length() < 5) return;
    MeterCommand(request.Payload(), DeviceNow(now));
}

// Expects five readable bytes, which both callers check: the code, the address low byte first, and
// two arguments. Every command is logged, even when no meter takes it.
void Concentrator::MeterCommand(const std::uint8_t* c, DateTime now) {
    meter_commands_.emplace_back(c, c + 5);
    // A data frame has no address, as all four bytes after the code are data. It therefore goes to
    // every meter with an open block, so one header to all meters lets them all collect the same
    // data.
    if (c[0] == kMeterLongData) {
        for (auto& [number, m] : meters_) {
            if (m.long_groups > 0) MeterCommandFor(m, c, now);
        }
        // Going on would read two data bytes as an address.
        return;
    }
    const int address = c[1] | (c[2] << 8);
    if (address == kAllMeters) {
        for (int number : Config().meters)
            MeterCommandFor(meters_[number], c, now);
    } else if (IsMeterAddress(static_cast<std::uint16_t>(address)) && HasMeter(address - 0x1000)) {
        MeterCommandFor(meters_[address - 0x1000], c, now);
    }
}

// Keeps the progress of the last command: state 1 while a long block is being collected, 2 once a
// command is accepted, 0 when a block is empty or fails its check.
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
            // The header announces the number of four-byte groups to come and discards a
            // half-collected block. With zero groups the block is never opened, so later data
            // frames pass this meter by.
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
            // The last group holds the pad count and a 24-bit CRC, low byte first. With 3 groups,
            // 12 bytes, and a pad of 2, byte 8 is the pad count, 12 - 4 - 2 = 6 bytes are data,
            // bytes 6 and 7 are filler and bytes 9 to 11 the CRC.
            const int pad = m.block[total - 4];
            const int count = static_cast<int>(total) - 4 - pad;
            const std::uint32_t stored =
                m.block[total - 3] | (m.block[total - 2] << 8) | (m.block[total - 1] << 16);
            // The range tests must come before the CRC: a single group with a nonzero pad gives a
            // negative count, which would turn into a huge length.
            const bool good = pad <= 3 && count >= 0 &&
                              Crc24(m.block.data(), static_cast<std::size_t>(count)) == stored;
            m.state = good ? 2 : 0;
            // Closes the block whether it was good or not, so further data frames are not added to
            // it.
            m.long_groups = 0;
            break;
        }
        default:
            break;
    }
}

// An unknown meter is answered with the code alone. For a known one the later of its own clear and
// the general clear is the cutoff, so either command hides older records.
std::vector<std::uint8_t> Concentrator::MeterData(std::uint8_t code, int meter, DateTime now) {
    if (!HasMeter(meter)) return Payload{code};
    const MeterState& m = meters_[meter];
    const MeterModel model = ModelOf(meter);
    std::vector<MeterRecord> records =
        code == kGetMStack ? MonthStack(model, now, std::max(m.cleared_at, packets_cleared_),
                                        std::max(m.cleared_at, months_cleared_))
                           : LastPacket(model, now, std::max(m.cleared_at, packets_cleared_));
    // Present only after the meter has received a command; a last-packet reading leaves it out.
    if (code == kGetMStack && m.state) {
        records.push_back(CommandStateRecord(*m.state, m.state_code, m.state_at.ToCalendar()));
    }
    // The cut takes records from the end, so their order decides which ones stay.
    if (records.size() > kMaxRecords) records.resize(kMaxRecords);
    Payload p{code, Lo(meter), Hi(meter)};
    for (const MeterRecord& r : records)
        p.insert(p.end(), r.begin(), r.end());
    return p;
}

// Makes three blocks of 16 two-byte levels and a two-byte correction, 1 + 3 * 34 = 103 bytes in
// all. The wobble moves through 0 to 6 with the seconds, so repeated readings differ a little.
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
        // The result lies between 40 and 89 and is split into hundredths and whole hundreds, so
        // the second byte comes out as 0.
        const int correction = 40 + (address_ + block * 11) % 50;
        p.push_back(static_cast<std::uint8_t>(correction % 100));
        p.push_back(static_cast<std::uint8_t>(correction / 100));
    }
    return p;
}

// Each word is computed from page, position and device address, so overlapping reads agree: word 2
// from offset 10 equals word 0 from offset 12. The count is capped so that the code byte and two
// bytes per word fit a payload. The caller has checked that six bytes are there.
std::vector<std::uint8_t> Concentrator::Memory(const std::uint8_t* q, int /*length*/) const {
    const int page = q[1] | (q[2] << 8);
    const int offset = q[3] | (q[4] << 8);
    const int count = std::min<int>(q[5], (kMaxPayload - 1) / 2);
    Payload p{kGetMem};
    for (int i = 0; i < count; ++i) {
        const int word = ((page * 0x1021) ^ ((offset + i) * 0x3D65) ^ address_) & 0xFFFF;
        p.push_back(Lo(word));
        p.push_back(Hi(word));
    }
    return p;
}

// Counts by time and not by list size, because expired entries stay in the list until the next
// kSetPlcComm or hot reset.
int Concentrator::FreePlcCells(DateTime now) const {
    const auto busy = std::count_if(plc_busy_until_.begin(), plc_busy_until_.end(),
                                    [&](DateTime t) { return t > now; });
    return kPlcCells - static_cast<int>(std::min<long>(busy, kPlcCells));
}

ConcentratorState Concentrator::State() const {
    ConcentratorState s;
    // Fills the inherited part of the snapshot in one assignment; the fields of this device
    // follow.
    static_cast<DeviceState&>(s) = CommonState();
    s.netsize = netsize_;
    s.config_flags = config_flags_;
    s.billing_day = billing_day_;
    s.meter_commands = meter_commands_;
    return s;
}

}  // namespace zentyl::sim
