/*
 * Translates between the bytes a mailbox segment carries and a meter's view of them.
 * ParseMeterRequest checks and strips the frame, lets the E-410 or E-440 parser turn the inner
 * bytes into a MeterRequest, and keeps the address prefix in it. MeterAnswer then builds the
 * answer from that request and a MeterMoment, and puts the prefix and a new CRC around it for the
 * framed variants. Both steps need the same protocol, because the commands and layouts differ. No
 * state is kept between calls, and the energy and power answers need a non-null reading source.
 */
#include "sim/meter_protocol.h"

#include <algorithm>
#include <cmath>

namespace zentyl::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

bool Is410(MeterProtocol p) {
    return p == MeterProtocol::E410 || p == MeterProtocol::E410F;
}
bool Framed(MeterProtocol p) {
    return p == MeterProtocol::E410F || p == MeterProtocol::E440F;
}
std::size_t PrefixLength(MeterProtocol p) {
    return p == MeterProtocol::E410F ? 4 : p == MeterProtocol::E440F ? 1 : 0;
}

// Packs two decimal digits into one byte, so 37 becomes 0x37. Values outside 0..99 are clamped
// first, since a larger tens digit would not fit its four bits.
std::uint8_t Bcd(int v) {
    v = std::clamp(v, 0, 99);
    return static_cast<std::uint8_t>((v / 10) << 4 | v % 10);
}

// 2 * count BCD digits, most significant first.
void AppendBcd(Bytes& out, std::uint64_t value, int count) {
    // Each step takes the pair of digits at 100^k: 1234567 with count 4 gives 01 23 45 67. Digits
    // beyond the 2 * count lowest are dropped by the remainder.
    for (int k = count - 1; k >= 0; --k) {
        std::uint64_t scale = 1;
        for (int i = 0; i < k; ++i)
            scale *= 100;
        out.push_back(Bcd(static_cast<int>(value / scale % 100)));
    }
}

// The high 16-bit word goes first, but each word is sent low byte first: 0x00012345 becomes 01 00
// 45 23.
void AppendReading440(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// 1 = Monday .. 7 = Sunday; day 0 (1899-12-30) was a Saturday.
int IsoWeekday(DateTime t) {
    const auto day = static_cast<long long>(std::floor(t.Days()));
    // Day 0 gives (0 + 5) % 7 + 1 = 6, Saturday, and day 2 gives 1, Monday. The second remainder
    // is for days before 0, where % yields a negative number in C++.
    return static_cast<int>(((day + 5) % 7 + 7) % 7) + 1;
}

DateTime DayStart(DateTime t) {
    return DateTime(std::floor(t.Days()));
}

// The first instant of a month: 0..11 names a month, and a negative month0 means the month of t.
// In March 2024, month0 2 gives 1 March 2024, while month0 3 gives 1 April 2023.
DateTime MonthStart(DateTime t, int month0) {
    CalendarTime c = t.ToCalendar();
    int year = c.year;
    if (month0 >= 0) {
        if (month0 + 1 > c.month) --year;  // a month still to come this year: last year's
        c.month = month0 + 1;
    }
    return DateTime::FromCalendar({year, c.month, 1, 0, 0, 0, 0});
}

// Protocol tariffs count from 1, with 0 for the sum, while the reading source counts from 0; the
// shift by one happens only here.
double Energy(const MeterMoment& m, int tariff, DateTime t) {
    if (tariff == 0) {
        double sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += m.readings->EnergyWh(m.meter, k, t);
        return sum;
    }
    return m.readings->EnergyWh(m.meter, tariff - 1, t);
}

// Negative energy becomes 0. The detour through 64 bits makes the register wrap at 2^32 Wh, where
// converting a larger double straight to 32 bits would be undefined.
std::uint32_t Wh(double wh) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::max(0.0, wh)) & 0xFFFFFFFFu);
}

void AppendEnergy410(Bytes& out, const MeterMoment& m, DateTime t) {
    for (int tariff = 1; tariff <= 4; ++tariff) {
        // Dividing Wh by 10 gives hundredths of a kWh: 1234567 Wh becomes 123456, sent as 00 12 34
        // 56. The remainder below rolls the register over at 1,000,000 kWh.
        const auto hundredths =
            static_cast<std::uint64_t>(std::max(0.0, Energy(m, tariff, t)) / 10.0);
        AppendBcd(out, hundredths % 100'000'000, 4);
    }
}

// The reactive registers are fixed shares of the active energy, so they grow along with it and
// need no source of their own. The order of the four readings is part of the layout.
void AppendBlock440(Bytes& out, const MeterMoment& m, int tariff, DateTime t) {
    const double active = Energy(m, tariff, t);
    AppendReading440(out, Wh(active));          // A+
    AppendReading440(out, 0);                   // A-: nothing fed back
    AppendReading440(out, Wh(active * 0.31));   // R+
    AppendReading440(out, Wh(active * 0.015));  // R-
}

// E-410 answers open with the command's code, except the clock setting's, which is a bare 00. The
// meter's own clock appears only in the Clock answer; energy and power are taken at the instant
// m.at, so a wrong meter clock does not shift them.
Bytes Answer410(const MeterRequest& r, const MeterMoment& m) {
    const CalendarTime c = m.meter_time.ToCalendar();
    switch (r.command) {
        case MeterCommand::Clock:
            return {0x21,          Bcd(IsoWeekday(m.meter_time)),
                    Bcd(c.hour),   Bcd(c.minute),
                    Bcd(c.second), Bcd(c.day),
                    Bcd(c.month),  Bcd(c.year % 100)};
        case MeterCommand::EnergyNow: {
            Bytes out{0x27};
            AppendEnergy410(out, m, m.at);
            return out;
        }
        case MeterCommand::EnergyDay: {
            Bytes out{0x84};
            AppendEnergy410(out, m, DayStart(m.at));
            return out;
        }
        case MeterCommand::EnergyMonth: {
            Bytes out{0x32};
            AppendEnergy410(out, m, MonthStart(m.at, r.month));
            return out;
        }
        case MeterCommand::Power: {
            Bytes out{0x26};
            // Tens of watts in two bytes: 2345 W becomes 234, sent as 02 34.
            AppendBcd(out, static_cast<std::uint64_t>(m.readings->PowerW(m.meter, m.at) / 10.0), 2);
            return out;
        }
        // Only the acknowledgement is made here. The moment is const, so the caller has to record
        // the new relay state and pass it in relay_off later.
        case MeterCommand::RelayOn:
        case MeterCommand::RelayOff:
            return {0x71};
        case MeterCommand::RelayState:
            // AA for off and 00 for on are the same values the 71 command uses to switch the
            // relay.
            return {0x6D, static_cast<std::uint8_t>(m.relay_off ? 0xAA : 0x00)};
        case MeterCommand::TariffSchedule:
            return {0x78};
        case MeterCommand::DaylightOn:
        case MeterCommand::DaylightOff:
            return {0x05};
        case MeterCommand::ClockSetting:
            return {0x00};
    }
    // Every command has a case above, so only a value outside the enumeration gets here and yields
    // an empty answer.
    return {};
}

// Unlike the E-410, no command code leads these answers, so the bytes can be read only by someone
// who knows the request.
Bytes Answer440(const MeterRequest& r, const MeterMoment& m) {
    const CalendarTime c = m.meter_time.ToCalendar();
    switch (r.command) {
        case MeterCommand::Clock:
            return {Bcd(c.second), Bcd(c.minute), Bcd(c.hour),       Bcd(IsoWeekday(m.meter_time)),
                    Bcd(c.day),    Bcd(c.month),  Bcd(c.year % 100), 0x00};
        case MeterCommand::EnergyNow: {
            Bytes out;
            for (int tariff = 1; tariff <= 4; ++tariff)
                AppendBlock440(out, m, tariff, m.at);
            // Four blocks of 16 bytes fill 64; the remaining 32 bytes complete the six blocks of
            // the layout.
            out.resize(96, 0xFF);  // registers of tariffs the meter does not count
            return out;
        }
        case MeterCommand::EnergyDay:
        case MeterCommand::EnergyMonth: {
            Bytes out;
            // The E-440 request has no month field, so -1 selects the start of the current month.
            const DateTime t =
                r.command == MeterCommand::EnergyDay ? DayStart(m.at) : MonthStart(m.at, -1);
            AppendBlock440(out, m, r.tariff, t);
            return out;
        }
        case MeterCommand::Power: {
            // Hundredths of a watt, capped at 2^22 - 1 (41943.03 W) so the value fits the 22
            // magnitude bits and leaves the top two bits clear. 2345 W becomes 234500 = 0x039404,
            // sent as 03 04 94.
            const auto v = static_cast<std::uint32_t>(
                std::min(m.readings->PowerW(m.meter, m.at) * 100.0, 4'194'303.0));
            return {static_cast<std::uint8_t>((v >> 16) & 0x3F), static_cast<std::uint8_t>(v),
                    static_cast<std::uint8_t>(v >> 8)};
        }
        case MeterCommand::RelayState:
            return {0x00, static_cast<std::uint8_t>(m.relay_off ? 0x02 : 0x00)};
        default:
            return {0x00};  // settings are acknowledged with 00
    }
}

// E-410 commands of one byte.
constexpr std::pair<std::uint8_t, MeterCommand> kSingleByte410[] = {
    {0x21, MeterCommand::Clock}, {0x27, MeterCommand::EnergyNow},  {0x84, MeterCommand::EnergyDay},
    {0x26, MeterCommand::Power}, {0x6D, MeterCommand::RelayState},
};

// Accepts a request only when its length is exactly right for its code. The codes without an
// argument come from the table, those with arguments from the switch.
std::optional<MeterRequest> Parse410(const Bytes& q) {
    const std::size_t n = q.size();
    if (n == 0) return std::nullopt;
    MeterRequest r;
    for (const auto& [code, command] : kSingleByte410) {
        if (q[0] != code) continue;
        // A table code followed by more bytes is refused at once; it has no second form in the
        // switch.
        if (n != 1) return std::nullopt;
        r.command = command;
        return r;
    }
    switch (q[0]) {
        case 0x32:
            // Months are numbered 0..11 on the line, and MonthStart relies on this range.
            if (n != 2 || q[1] > 11) return std::nullopt;
            r.command = MeterCommand::EnergyMonth;
            r.month = q[1];
            return r;
        case 0x71:
            if (n != 2 || (q[1] != 0x00 && q[1] != 0xAA)) return std::nullopt;
            r.command = q[1] == 0x00 ? MeterCommand::RelayOn : MeterCommand::RelayOff;
            return r;
        case 0x78:  // 8 switching points, month mask, day mask
            // Only the length is tested; the schedule itself is not passed on in the request.
            if (n != 20) return std::nullopt;
            r.command = MeterCommand::TariffSchedule;
            return r;
        case 0x05:
            if (n != 2 || (q[1] != 0xFF && q[1] != 0x00)) return std::nullopt;
            r.command = q[1] == 0xFF ? MeterCommand::DaylightOn : MeterCommand::DaylightOff;
            return r;
        default:
            return std::nullopt;
    }
}

std::optional<MeterRequest> Parse440(const Bytes& q) {
    const std::size_t n = q.size();
    MeterRequest r;
    // Compares the length before the bytes, so a short request is never read past its end. When
    // the head is shorter than the length, the rest is left to the caller, which may then read
    // q[2] because the length is known to be 3.
    auto is = [&](std::initializer_list<std::uint8_t> head, std::size_t length) {
        return n == length && std::equal(head.begin(), head.end(), q.begin());
    };
    if (is({0x04, 0x00}, 2)) {
        r.command = MeterCommand::Clock;
    } else if (is({0x05, 0x00, 0x06}, 3)) {
        r.command = MeterCommand::EnergyNow;
    } else if ((is({0x05, 0xC0}, 3) || is({0x05, 0xBD}, 3)) && q[2] <= 4) {
        // 05 C0 03 asks for the day register of tariff 3, and 05 BD 00 for the month register of
        // the sum.
        r.command = q[1] == 0xC0 ? MeterCommand::EnergyDay : MeterCommand::EnergyMonth;
        r.tariff = q[2];
    } else if (is({0x08, 0x11, 0x00}, 3)) {
        r.command = MeterCommand::Power;
    } else if (is({0x03, 0x31}, 3) && q[2] <= 1) {
        r.command = q[2] == 0 ? MeterCommand::RelayOn : MeterCommand::RelayOff;
    } else if (is({0x08, 0x18}, 2)) {
        r.command = MeterCommand::RelayState;
    } else if (is({0x03, 0x1D}, 21)) {  // month mask, day mask, 8 switching points
        r.command = MeterCommand::TariffSchedule;
    } else if (is({0x03, 0x18}, 3) && q[2] <= 1) {
        r.command = q[2] == 0 ? MeterCommand::DaylightOn : MeterCommand::DaylightOff;
    } else {
        return std::nullopt;
    }
    return r;
}

}  // namespace

// Works bit by bit in the reflected form: it shifts right, and A001 is 8005 with its bits
// reversed. The ASCII digits 123456789 give 0x4B37, and an empty range gives the start value FFFF.
std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t count) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// The match is exact and case-sensitive. MeterProtocolName is the inverse, and its "UNKNOWN" maps
// back to Unknown through the last return.
MeterProtocol MeterProtocolByName(std::string_view name) {
    if (name == "E-410") return MeterProtocol::E410;
    if (name == "E-440") return MeterProtocol::E440;
    if (name == "E-410F") return MeterProtocol::E410F;
    if (name == "E-440F") return MeterProtocol::E440F;
    return MeterProtocol::Unknown;
}

std::string_view MeterProtocolName(MeterProtocol p) {
    switch (p) {
        case MeterProtocol::E410:
            return "E-410";
        case MeterProtocol::E440:
            return "E-440";
        case MeterProtocol::E410F:
            return "E-410F";
        case MeterProtocol::E440F:
            return "E-440F";
        case MeterProtocol::Unknown:
            break;
    }
    return "UNKNOWN";
}

// 255 stands for an unknown protocol, as 0 would for none of the codes used here.
std::uint8_t PlatformCode(MeterProtocol p) {
    switch (p) {
        case MeterProtocol::E410:
            return 1;
        case MeterProtocol::E440:
            return 2;
        case MeterProtocol::E410F:
            return 5;
        case MeterProtocol::E440F:
            return 6;
        case MeterProtocol::Unknown:
            break;
    }
    return 255;
}

std::optional<MeterRequest> ParseMeterRequest(MeterProtocol protocol, std::uint8_t type,
                                              const std::vector<std::uint8_t>& bytes) {
    if (protocol == MeterProtocol::Unknown) return std::nullopt;
    // This comes before the frame check because the request is the node's own: it has no address
    // or CRC even for a framed meter, and its prefix stays empty.
    if (type == 0x02) {
        // The node sets the clock itself; the E-440 variant patches the first byte.
        if (bytes.size() != 4 || (bytes[0] != 0x00 && bytes[0] != 0xE6) ||
            std::any_of(bytes.begin() + 1, bytes.end(), [](std::uint8_t b) { return b != 0; })) {
            return std::nullopt;
        }
        MeterRequest r;
        r.command = MeterCommand::ClockSetting;
        return r;
    }
    if (type != 0x40) return std::nullopt;
    Bytes inner = bytes;
    Bytes prefix;
    if (Framed(protocol)) {
        const std::size_t head = PrefixLength(protocol);
        // Room for the address, at least one command byte and two CRC bytes, seven in all for
        // E-410F. It also keeps the subtraction below from wrapping.
        if (bytes.size() < head + 3) return std::nullopt;
        const std::size_t body = bytes.size() - 2;
        // The CRC covers the address as well as the command, so it must be checked before the
        // prefix is cut off.
        const std::uint16_t crc = Crc16Modbus(bytes.data(), body);
        if (bytes[body] != (crc & 0xFF) || bytes[body + 1] != (crc >> 8)) return std::nullopt;
        prefix.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head));
        inner.assign(bytes.begin() + static_cast<std::ptrdiff_t>(head),
                     bytes.begin() + static_cast<std::ptrdiff_t>(body));
    }
    auto parsed = Is410(protocol) ? Parse410(inner) : Parse440(inner);
    if (parsed) parsed->prefix = std::move(prefix);
    return parsed;
}

std::vector<std::uint8_t> MeterAnswer(MeterProtocol protocol, const MeterRequest& request,
                                      const MeterMoment& m) {
    Bytes answer = Is410(protocol) ? Answer410(request, m) : Answer440(request, m);
    if (!Framed(protocol)) return answer;
    Bytes framed = request.prefix;
    // An empty prefix grows to four zero bytes for E-410F or one for E-440F, which keeps the
    // answer at the offset a reader expects.
    framed.resize(PrefixLength(protocol), 0x00);  // a clock setting carries no address
    framed.insert(framed.end(), answer.begin(), answer.end());
    // Computed once, before either CRC byte is appended, since those bytes are not part of the
    // sum.
    const std::uint16_t crc = Crc16Modbus(framed.data(), framed.size());
    framed.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    framed.push_back(static_cast<std::uint8_t>(crc >> 8));
    return framed;
}

}  // namespace zentyl::sim
