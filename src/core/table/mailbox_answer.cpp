/*
 * Turns a stored meter answer into the text of a table cell. A filter is parsed into a selector,
 * SelectorTakesRun tells whether a command's answer can serve it, and DecodeMailboxAnswer checks
 * the length before it picks a decoder by selector and meter family. The decoders get the answer
 * both as hex text and as bytes: decimal fields are cut from the text, where each byte takes two
 * characters, and binary fields are read from the bytes. No state is kept between calls.
 */
#include "core/table/mailbox_answer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/model/text.h"
#include "core/platform/date_time.h"
#include "core/table/meter_record.h"

namespace zentyl {
namespace {

using Kind = MailboxSelector::Kind;

constexpr std::string_view kNoValue = "****";
constexpr std::string_view kBroken = "----";

AnswerValue Value(std::string text) {
    return {AnswerValue::Kind::Value, std::move(text)};
}
AnswerValue NoValue(std::string_view text = kNoValue) {
    return {AnswerValue::Kind::NoValue, std::string(text)};
}
AnswerValue Damaged(std::string_view text) {
    return {AnswerValue::Kind::Damaged, std::string(text)};
}

// Answer bytes a selector's answers have in each family.
std::size_t RequiredLength(const MailboxSelector& s, MeterFamily family) {
    // DecodeMailboxAnswer compares these lengths exactly, and the decoders index without checks of
    // their own because of it. A change to an offset in a decoder must fit the length given here.
    switch (s.kind) {
        case Kind::Energy:
            // One unused byte and four tariffs of four bytes: 1 + 4 x 4 = 17.
            if (family == MeterFamily::E410) return 17;
            return s.period ? 16 : 96;
        case Kind::Power:
            return 3;
        case Kind::MeterClock:
            return 8;
        case Kind::RelayState:
            return 2;
        case Kind::ClockSetup:
        case Kind::TariffSetup:
        case Kind::DlsSetup:
            return 1;
    }
    return 0;
}

// Decimal digits (the meters send binary-coded decimal) as a number; none when a character is
// not a digit.
std::optional<long long> DecimalDigits(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // The callers pass at most eight digits, so the sum cannot overflow.
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A date and time the calendar really has (no February 30th).
bool IsRealTime(const CalendarTime& c) {
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.hour < 0 || c.hour > 23 || c.minute < 0 ||
        c.minute > 59 || c.second < 0 || c.second > 59) {
        return false;
    }
    // The month is known to be 1 to 12 here, so DaysInMonth is asked only about a real one.
    return c.day <= DaysInMonth(c.year, c.month);
}

// Two digits of a field that a real date keeps below 100 (the year is written in two halves).
void PutTwo(char* at, int v) {
    at[0] = static_cast<char>('0' + v / 10 % 10);
    at[1] = static_cast<char>('0' + v % 10);
}

CalendarTime ToCalendar(const SegmentTime& t) {
    return {2000 + t.year, t.month, t.day, t.hour, t.minute, t.second, 0};
}

AnswerValue E410Energy(const MailboxSelector& s, std::string_view hex) {
    // Byte 0 is not used; tariffs 1..4 follow in four bytes each. A group that is not all
    // decimal digits counts as 0 (single-tariff meters leave the others unset).
    long long numbers[5] = {0, 0, 0, 0, 0};
    for (int k = 1; k <= 4; ++k) {
        // Tariff 1 starts at character 2 and tariff 4 at 26, ending with the 34th character. Slot
        // 0 gathers the total, so tariff 0 selects the sum. The digits count hundredths:
        // "00012345" shows as 123.45.
        numbers[k] = DecimalDigits(hex.substr(2 + 8 * (k - 1), 8)).value_or(0);
        numbers[0] += numbers[k];
    }
    return Value(FormatFixed(static_cast<double>(numbers[s.tariff]) / 100.0, 2));
}

// b2 + 256 b3 + 65536 b0 + 16777216 b1; four 0xFF bytes mean no reading (-1).
long long E440Reading(const std::uint8_t* b) {
    if (b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0xFF) return -1;
    // Bytes 01 00 02 00 give 2 + 65536 = 65538, which E440Energy divides by 1000 to get 65.538
    // before rounding.
    return b[2] + 256LL * b[3] + 65536LL * b[0] + 16777216LL * b[1];
}

AnswerValue E440Energy(const MailboxSelector& s, std::string_view run, const std::uint8_t* bytes) {
    // A per-tariff answer holds one number: the one its run asked for.
    const bool whole = run == "GET_ENERGY";
    // The plain run serves every tariff and the sum. Otherwise the sum needs "SUM" in the run, and
    // tariff 2 needs "GET_ENERGY.T2", whose digit is at index 12. "GET_ENERGY/D" matches neither,
    // so the result is LookFurther.
    const bool answers = s.tariff == 0 ? whole || run.find("SUM") != std::string_view::npos
                                       : whole || (StartsWith(run, "GET_ENERGY.T") &&
                                                   run.size() > 12 && run[12] == '0' + s.tariff);
    if (!answers) return {AnswerValue::Kind::LookFurther, std::string(kNoValue)};
    long long number = 0;
    if (s.period) {
        // A period answer is 16 bytes long with its one reading at the start; the longer answer
        // below has a reading every 16 bytes, so tariff 3 is at byte 32.
        number = E440Reading(bytes);
    } else if (s.tariff > 0) {
        number = E440Reading(bytes + 16 * (s.tariff - 1));
    } else {
        // Starting from -1 tells "no register set" from a true zero. Readings of -1, 500, -1 and
        // 200 add up to 700, while four unset ones leave -1.
        number = -1;
        for (int k = 0; k < 4; ++k) {
            const long long r = E440Reading(bytes + 16 * k);
            if (r >= 0) number = (number < 0 ? 0 : number) + r;
        }
    }
    // An unset register is no reading, not a reading of -0.001.
    if (number < 0) return NoValue(kBroken);
    return Value(FormatFixed(static_cast<double>(number) / 1000.0, 2));
}

AnswerValue Power(MeterFamily family, std::string_view hex, const std::uint8_t* b) {
    if (family == MeterFamily::E410) {
        // The four digits after the first byte count tens: "0123" gives 1230.00.
        const auto v = DecimalDigits(hex.substr(2, 4));
        return v ? Value(FormatFixed(static_cast<double>(*v) * 10.0, 2)) : Damaged(kBroken);
    }
    // This test must come before the decoding, which would turn the same bytes into a large
    // number.
    if ((b[0] & 0x0F) == 0x0F && b[1] == 0xFF && b[2] == 0xFF) return NoValue();
    // The low six bits of the first byte are the highest part, then come the third byte and the
    // second. Bytes 80 10 27 give 39 x 256 + 16 = 10000, and the top bit makes it -100.00.
    long long v = (b[0] & 0x3F) * 65536LL + b[2] * 256LL + b[1];
    if (b[0] & 0x80) v = -v;
    return Value(FormatFixed(static_cast<double>(v) / 100.0, 2));
}

AnswerValue MeterClock(MeterFamily family, std::string_view hex, const SegmentTime& time) {
    // Two-digit decimal fields at fixed places of the text.
    struct Places {
        int second, minute, hour, day, month, year;
    };
    // Offsets count characters of the hex text, not bytes. For E-440 the text "30150900050324" has
    // second 30, minute 15, hour 09, day 05, month 03 and year 24; characters 6 and 7 are skipped.
    const Places p =
        family == MeterFamily::E410 ? Places{8, 6, 4, 10, 12, 14} : Places{0, 2, 4, 8, 10, 12};
    const auto field = [hex](int at) { return hex.substr(static_cast<std::size_t>(at), 2); };
    int n[6];
    const int places[6] = {p.year, p.month, p.day, p.hour, p.minute, p.second};
    for (int i = 0; i < 6; ++i) {
        const auto v = DecimalDigits(field(places[i]));
        if (!v) return Damaged(kBroken);
        n[i] = static_cast<int>(*v);
    }
    const CalendarTime meter{2000 + n[0], n[1], n[2], n[3], n[4], n[5], 0};
    if (!IsRealTime(meter)) return Damaged(kBroken);
    const double days =
        (DateTime::FromCalendar(meter) - DateTime::FromCalendar(ToCalendar(time))).Days();
    // The difference is a fraction of a day in floating point, so it is rounded to whole seconds
    // before the limits are tested. It is positive when the meter is ahead of the segment's time.
    const long long seconds = std::llround(days * 86400.0);
    // Up to 299 seconds either way the cell shows a signed difference; from 300 on it shows the
    // meter's full date and time.
    if (seconds > -300 && seconds < 300) {
        const long long size = seconds < 0 ? -seconds : seconds;
        return Value((seconds >= 0 ? "+ " : "- ") +
                     FormatLongTime(DateTime(static_cast<double>(size) / 86400.0)));
    }
    return Value(std::string(field(p.day)) + "." + std::string(field(p.month)) + ".20" +
                 std::string(field(p.year)) + " " + std::string(field(p.hour)) + ":" +
                 std::string(field(p.minute)) + ":" + std::string(field(p.second)));
}

}  // namespace

MeterFamily MeterFamilyOf(std::string_view protocol) {
    if (StartsWith(protocol, "E-410")) return MeterFamily::E410;
    if (StartsWith(protocol, "E-440")) return MeterFamily::E440;
    return MeterFamily::Other;
}

std::string_view UnframedAnswer(std::string_view ans, std::string_view protocol) {
    // Only protocols ending in "F" are trimmed. Four characters go from the end and then the
    // family's head: 20 characters under "E-410F" keep 20 - 4 - 8 = 8. Both cuts are limited to
    // what is left, so a short answer becomes empty. The result points into the caller's text.
    if (protocol.empty() || protocol.back() != 'F') return ans;
    ans.remove_suffix(std::min<std::size_t>(4, ans.size()));
    const std::size_t head = protocol == "E-410F" ? 8 : protocol == "E-440F" ? 2 : 0;
    ans.remove_prefix(std::min(head, ans.size()));
    return ans;
}

std::optional<MailboxSelector> ParseMailboxSelector(std::string_view filter) {
    static const struct {
        std::string_view name;
        Kind kind;
    } commands[] = {{"POWER", Kind::Power},
                    {"TIMEDATE", Kind::MeterClock},
                    {"CLOCK_SETUP", Kind::ClockSetup},
                    {"RELAY_STATE", Kind::RelayState},
                    {"TT_SETUP", Kind::TariffSetup},
                    {"DLS_SETUP", Kind::DlsSetup}};
    for (const auto& c : commands) {
        if (filter == c.name) return MailboxSelector{c.kind, 0, 0};
    }
    MailboxSelector s;
    // The period is taken off first, so "T2/M" leaves "T2" for the tariff test below. A bare "/D"
    // is too short to be split and ends as no selector.
    if (filter.size() > 2 && filter[filter.size() - 2] == '/' &&
        (filter.back() == 'D' || filter.back() == 'M')) {
        s.period = filter.back();
        filter.remove_suffix(2);
    }
    if (filter == "SUM") return s;
    if (filter.size() == 2 && filter[0] == 'T' && filter[1] >= '1' && filter[1] <= '4') {
        s.tariff = filter[1] - '0';
        return s;
    }
    return std::nullopt;
}

bool SelectorTakesRun(const MailboxSelector& s, std::string_view run) {
    switch (s.kind) {
        case Kind::Energy: {
            if (!s.period) return run == "GET_ENERGY";
            // The run must name the same period as the selector. Its tariff is not compared here;
            // E440Energy does that and can answer LookFurther.
            if (run.size() < 2 || run[run.size() - 2] != '/' || run.back() != s.period)
                return false;
            const std::string_view head = run.substr(0, run.size() - 2);
            return head == "GET_ENERGY" || head == "GET_ENERGY.SUM" ||
                   (head.size() == 13 && StartsWith(head, "GET_ENERGY.T") && head[12] >= '1' &&
                    head[12] <= '4');
        }
        case Kind::Power:
            return run == "GET_POWER";
        case Kind::MeterClock:
            return run == "GET_TIMEDATE";
        case Kind::ClockSetup:
            return run == "SET_TIMEDATE";
        case Kind::RelayState:
            return run == "GET_RELAY_STATE";
        case Kind::TariffSetup:
            return run == "EM_SET_TT";
        case Kind::DlsSetup:
            return run == "DLS_EN" || run == "DLS_DIS";
    }
    return false;
}

std::optional<SegmentTime> ReadSegmentTime(std::string_view timedate) {
    std::uint8_t b[6];
    if (timedate.size() < 12 || !HexToBytes(timedate.substr(0, 12), b)) return std::nullopt;
    // The bytes are binary, seconds first, with day and month counted from zero: 1E 0F 09 04 02 18
    // is 09:15:30 on day 5 of month 3, year 24.
    const SegmentTime t{b[5], b[4] + 1, b[3] + 1, b[2], b[1], b[0]};
    if (!IsRealTime(ToCalendar(t))) return std::nullopt;
    return t;
}

std::string SegmentStamp(const SegmentTime& t) {
    char s[] = "dd.mm hh:mm";
    PutTwo(s, t.day);
    PutTwo(s + 3, t.month);
    PutTwo(s + 6, t.hour);
    PutTwo(s + 9, t.minute);
    return s;
}

std::string CompactSegmentStamp(const SegmentTime& t) {
    char s[] = "ddmm20yy hhmmss";
    PutTwo(s, t.day);
    PutTwo(s + 2, t.month);
    // A year byte above 99 changes the century digits too: 124 gives 2124, written as "21" and
    // "24" over the pattern.
    const int year = 2000 + t.year;
    PutTwo(s + 4, year / 100);
    PutTwo(s + 6, year % 100);
    PutTwo(s + 9, t.hour);
    PutTwo(s + 11, t.minute);
    PutTwo(s + 13, t.second);
    return s;
}

AnswerValue DecodeMailboxAnswer(const MailboxSelector& s, MeterFamily family, std::string_view run,
                                std::string_view hex, const std::uint8_t* b,
                                const SegmentTime& time) {
    // Clock setting is decoded for every family, so its length is checked even for an unknown
    // meter, before b[0] is read.
    const bool length_checked = family != MeterFamily::Other || s.kind == Kind::ClockSetup;
    if (length_checked && hex.size() / 2 != RequiredLength(s, family)) {
        return Damaged(kNoValue);
    }
    if (family == MeterFamily::Other) {
        // Only the clock-setting result reads the same for every meter.
        if (s.kind == Kind::Energy) return {AnswerValue::Kind::LookFurther, std::string(kNoValue)};
        if (s.kind != Kind::ClockSetup) return NoValue();
    }
    // Missing bytes mean damage even where the decoder would need only the text.
    if (!b) return Damaged(kBroken);
    // Only clock setting gets this far for other meters, so in the remaining cases a false e410
    // means E-440.
    const bool e410 = family == MeterFamily::E410;
    switch (s.kind) {
        case Kind::Energy:
            return e410 ? E410Energy(s, hex) : E440Energy(s, run, b);
        case Kind::Power:
            return Power(family, hex, b);
        case Kind::MeterClock:
            return MeterClock(family, hex, time);
        case Kind::ClockSetup:
            return Value(b[0] == 0 ? "OK" : "Ошибка");
        case Kind::RelayState:
            // E-410 compares the whole second byte, and a value other than these two reads as
            // switched on; E-440 tests a single bit of it.
            if (e410) return Value(b[1] == 0x55 ? "Лим." : b[1] == 0xAA ? "Выкл." : "Вкл.");
            return Value(b[1] & 2 ? "Выкл." : "Вкл.");
        case Kind::TariffSetup:
            // The byte that confirms success depends on the family, and another byte gives no
            // value rather than an error text.
            return b[0] == (e410 ? 0x78 : 0) ? Value("OK") : NoValue();
        case Kind::DlsSetup:
            return b[0] == (e410 ? 5 : 0) ? Value("OK") : NoValue();
    }
    return NoValue();
}

}  // namespace zentyl
