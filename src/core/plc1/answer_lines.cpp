/*
 * Builds the operator's log texts from raw answer payloads. Each formatter reads fixed offsets,
 * and most receive no length, so the caller must check the size first; MemoryDumpLine and
 * DeviceText take a length and keep to it. Two-byte values arrive low byte first and go through
 * Le16, while Hex4 prints them high byte first. ClockLine relies on ClockText returning an empty
 * string for an impossible date.
 */
#include "core/plc1/answer_lines.h"

#include "core/exchange/hex.h"
#include "core/model/codepage.h"
#include "core/model/text.h"
#include "core/platform/date_time.h"
#include "core/plc1/plc1_names.h"

namespace zentyl {
namespace {

int Le16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}

bool IsValidCalendar(const CalendarTime& c) {
    // The month is checked first so that DaysInMonth below is only asked about months 1 to 12.
    if (c.month < 1 || c.month > 12 || c.day < 1) return false;
    return c.day <= DaysInMonth(c.year, c.month) && c.hour < 24 && c.minute < 60 && c.second < 60;
}

}  // namespace

std::string Hex4(int value) {
    // Only the low 16 bits are shown: 0x12345 gives "2345".
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>((value >> 8) & 0xFF),
                                   static_cast<std::uint8_t>(value & 0xFF)};
    return BytesToHex(bytes, 2, "");
}

std::string ConcentratorPrefix(int a) {
    return "Концентратор " + Hex4(a);
}

std::string DeviceText(const std::uint8_t* bytes, int count) {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        // 0x98 has no letter in the code page and would come out as a control character.
        raw += (b < 0x20 || b == 0x7F || b == 0x98) ? '.' : static_cast<char>(b);
    }
    return Cp1251ToUtf8(raw);
}

std::vector<std::string> ConfigLines(int a, const std::uint8_t* p) {
    static constexpr std::string_view kTransparent[] = {"", "TRANSPARENT"};
    static constexpr std::string_view kDaylight[] = {"", "DLS"};
    static constexpr std::string_view kStop[] = {"EXE", "STOP"};
    const int netsize = Le16(&p[1]);
    const int flags = p[3];
    // The mask keeps the index within 0 to 3, so both mode tables need four entries. For example,
    // flags 0x29 give mode 2, with bit 0 (transparent) and bit 5 (STOP) set.
    const int mode = (flags >> 2) & 3;
    std::string summary =
        ConcentratorPrefix(a) + ", параметры конфигурации:" + " NETSIZE=" + IntToStr(netsize) +
        ", " + std::string(ConfigModeNames[static_cast<std::size_t>(mode)]) + ", " +
        std::string(kTransparent[flags & 1]) + ", " + std::string(kDaylight[(flags >> 7) & 1]) +
        ", " + std::string(kStop[(flags >> 5) & 1]);
    // Empty flag names leave ", ," behind.
    while (summary.find(", ,") != std::string::npos)
        summary = ReplaceAll(summary, ", ,", ",");
    return {
        summary,
        "   Размер сети: " + IntToStr(netsize) + ".",
        "   Режим работы концентратора: " +
            std::string(ConfigModeTitles[static_cast<std::size_t>(mode)]) + ".",
        "   \"Прозрачный\" режим: " + std::string(YesNoTitles[flags & 1]) + ".",
        "   Автопереход на зимнее время: " + std::string(YesNoTitles[(flags >> 4) & 1]) + ".",
    };
}

std::string ClockText(const std::uint8_t* p) {
    CalendarTime c;
    // Day and month are sent counting from zero: 30, 11 and 24 in p[5] to p[7] mean 31 December
    // 2024. The weekday in p[4] plays no part in the validity check.
    c.year = p[7] + 2000;
    c.month = p[6] + 1;
    c.day = p[5] + 1;
    c.hour = p[3];
    c.minute = p[2];
    c.second = p[1];
    if (!IsValidCalendar(c)) return {};
    const DateTime t = DateTime::FromCalendar(c);
    return FormatLongTime(t) + ", " + FormatShortDate(t);
}

std::string WeekdayText(int weekday) {
    // A weekday beyond the table is shown as the number the device sent.
    return weekday >= 0 && weekday < static_cast<int>(WeekdayNames.size())
               ? std::string(WeekdayNames[static_cast<std::size_t>(weekday)])
               : IntToStr(weekday);
}

std::string ClockLine(int a, const std::uint8_t* p, bool with_weekday) {
    const std::string when = ClockText(p);
    // An impossible clock is still reported, with all 8 payload bytes in hex, code included.
    if (when.empty()) {
        return ConcentratorPrefix(a) +
               ", показания часов/календаря имеют неверный формат: " + BytesToHex(p, 8, "");
    }
    if (!with_weekday) {
        return ConcentratorPrefix(a) + ", время/дата последней перезагрузки " + when + ".";
    }
    return ConcentratorPrefix(a) + ", показания часов/календаря: " + when + ", " +
           WeekdayText(p[4]) + ".";
}

std::vector<std::string> LineStateLines(int a, const std::uint8_t* p) {
    std::vector<std::string> lines;
    lines.push_back(ConcentratorPrefix(a) + ", уровни сигнала ведущего на разных частотах:");
    for (int f = 0; f < 16; ++f) {
        std::string line = "    F=" + IntToStr(20 + 5 * f) + "кГц\t";
        for (int b = 0; b < 3; ++b) {
            // Each block of 34 bytes starts with its 16 levels. Block b = 1 at f = 2 (30 kHz) is
            // read from offset 1 + 34 + 4 = 39.
            line += "\tA" + IntToStr(b + 1) + "=" + PadDecimal(Le16(&p[1 + 34 * b + 2 * f]), 5);
        }
        lines.push_back(std::move(line));
    }
    std::string correction = "    Корр.";
    for (int b = 0; b < 3; ++b) {
        // The two bytes after a block's levels are the remainder and the hundreds of the
        // percentage: 20 and 1 give 120%. The last one read is p[102], hence the 103-byte payload.
        correction += "\t\t" + IntToStr(p[33 + 34 * b] + 100 * p[34 + 34 * b]) + "%";
    }
    lines.push_back(std::move(correction));
    return lines;
}

std::string MemoryDumpLine(int a, const std::uint8_t* p, int l, const std::uint8_t* q) {
    const int page = Le16(&q[1]);
    const int offset = Le16(&q[3]);
    // Number of words requested, which the answer may fall short of. With count 4 and l = 6 the
    // loop prints two words and leaves out the odd last byte.
    const int count = q[5];
    std::string line = ConcentratorPrefix(a) + ", SRAM:" + Hex4(page) + "." + Hex4(offset) + ": ";
    // Only the words the answer really carries: a short answer never reads past its payload.
    for (int i = 0; i < count && 2 + 2 * i < l; ++i)
        line += Hex4(Le16(&p[1 + 2 * i])) + " ";
    return line;
}

std::string BaudRateLine(const std::uint8_t* p) {
    // The device sends an index into the speed table; one beyond its end is shown as the bare
    // code.
    const std::string speed =
        p[1] < SearchSpeeds.size() ? std::string(SearchSpeeds[p[1]]) : "код " + IntToStr(p[1]);
    return "Порт концентратора работает на скорости: " + speed + ".";
}

}  // namespace zentyl
