/*
 * Converts between DateTime values and the clock bytes and speed codes used in commands.
 * ClockPayload writes the bytes and ClockFromFields reads them back, leaving range and calendar
 * checks to ValidDate.
 */
#include "sim/device_time.h"

#include <algorithm>
#include <cmath>

namespace zentyl::sim {

int Weekday(DateTime t) {
    // Day 0 of DateTime (1899-12-30) was a Saturday.
    const auto day = static_cast<long long>(std::floor(t.Days()));
    // Adding 5 makes day 0 a Saturday, and day 2 gives 0, Monday. The second modulo keeps days
    // before day 0 in 0..6, since % can be negative in C++.
    return static_cast<int>(((day + 5) % 7 + 7) % 7);
}

std::optional<DateTime> ValidDate(int year, int month, int day, int hour, int minute, int second) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const CalendarTime c{year, month, day, hour, minute, second, 0};
    const DateTime t = DateTime::FromCalendar(c);
    const CalendarTime back = t.ToCalendar();
    // A day the month lacks is noticed because the round trip returns a different day or month.
    if (back.day != day || back.month != month) return std::nullopt;  // 31 April and the like
    return t;
}

std::vector<std::uint8_t> ClockPayload(std::uint8_t code, DateTime t) {
    const CalendarTime c = t.ToCalendar();
    // The year byte covers 2000 to 2255; years outside are clamped to the nearer end.
    return {code,
            static_cast<std::uint8_t>(c.second),
            static_cast<std::uint8_t>(c.minute),
            static_cast<std::uint8_t>(c.hour),
            static_cast<std::uint8_t>(Weekday(t)),
            static_cast<std::uint8_t>(c.day - 1),
            static_cast<std::uint8_t>(c.month - 1),
            static_cast<std::uint8_t>(std::clamp(c.year - 2000, 0, 255))};
}

std::optional<DateTime> ClockFromFields(const std::uint8_t* f) {
    // Reads seven bytes but ignores the weekday in f[3]. A month byte of 12 becomes month 13 and
    // is rejected.
    return ValidDate(2000 + f[6], f[5] + 1, f[4] + 1, f[2], f[1], f[0]);
}

int SpeedCode(int speed) {
    // Any speed other than 38400 and 19200 gets code 2.
    return speed == 38400 ? 0 : speed == 19200 ? 1 : 2;
}

std::optional<int> SpeedOfCode(std::uint8_t code) {
    if (code > 2) return std::nullopt;
    return code == 0 ? 38400 : code == 1 ? 19200 : 9600;
}

}  // namespace zentyl::sim
