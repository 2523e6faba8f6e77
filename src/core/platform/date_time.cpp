/*
 * Converts between calendar fields and a day count held as a double, and formats the result.
 * FromCalendar and ToCalendar do the arithmetic through a pair of civil-date helpers that count
 * from 1970, shifted by kEpochOffset to the 1899 origin. LocalDateTime feeds the system clock into
 * FromCalendar, and the formatters read their fields back through ToCalendar.
 */
#include "core/platform/date_time.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace zentyl {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the previous one and the
    // leap day falls at its end. For 2000-03-01 era is 5 and doe is 0, giving 5 * 146097 - 719468
    // = 11017.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil: 11017 gives era 5 and day 0 of that era, hence 2000-03-01.
void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0, so 10 and 11 are January and February, which the last line
    // moves to the next calendar year.
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr long long kEpochOffset = 25569;  // days from 1899-12-30 to 1970-01-01

}  // namespace

DateTime DateTime::FromCalendar(const CalendarTime& c) {
    const long long days =
        DaysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) +
        kEpochOffset;
    // The time fields are summed without range checks, so 90 minutes simply count as an hour and a
    // half.
    const double ms = ((c.hour * 60.0 + c.minute) * 60.0 + c.second) * 1000.0 + c.millisecond;
    return DateTime(static_cast<double>(days) + ms / 86400000.0);
}

CalendarTime DateTime::ToCalendar() const {
    // Round to whole milliseconds first so 0.999999 of a second never shows as the previous one.
    const double total_ms = std::round(std::fabs(days_) * 86400000.0);
    // Splitting the rounded total lets a carry reach the date: half a millisecond or less before
    // midnight becomes 0:00:00 of the next day. For 1.5 days the total is 129600000 ms, that is
    // one whole day and 12 hours.
    long long whole_days = static_cast<long long>(std::floor(total_ms / 86400000.0));
    long long ms_of_day = static_cast<long long>(total_ms) - whole_days * 86400000LL;
    if (days_ < 0) whole_days = -whole_days;
    CalendarTime c;
    CivilFromDays(whole_days - kEpochOffset, c.year, c.month, c.day);
    c.hour = static_cast<int>(ms_of_day / 3600000);
    c.minute = static_cast<int>(ms_of_day / 60000 % 60);
    c.second = static_cast<int>(ms_of_day / 1000 % 60);
    c.millisecond = static_cast<int>(ms_of_day % 1000);
    return c;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month indexes the table directly and must be 1 to 12. February has 28 days in 1900 and
    // 29 in 2000.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

DateTime LocalDateTime(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(t);
    std::tm tm{};
#ifdef _WIN32
    // The Windows function takes its arguments in the opposite order to localtime_r; both fill the
    // caller's tm instead of a shared static one.
    localtime_s(&tm, &secs);
#else
    localtime_r(&secs, &tm);
#endif
    CalendarTime c;
    c.year = tm.tm_year + 1900;
    c.month = tm.tm_mon + 1;
    c.day = tm.tm_mday;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec;
    // tm holds whole seconds only, so the milliseconds come from the time point itself. Before
    // 1970 the remainder is negative: -1 becomes 999.
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
    c.millisecond = static_cast<int>(ms < 0 ? ms + 1000 : ms);
    return DateTime::FromCalendar(c);
}

std::string FormatShortDate(DateTime t) {
    const CalendarTime c = t.ToCalendar();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", c.day, c.month, c.year);
    return buf;
}

std::string FormatLongTime(DateTime t) {
    const CalendarTime c = t.ToCalendar();
    char buf[32];
    // Milliseconds are cut off, not rounded, so 1.9 seconds shows as 0:00:01.
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", c.hour, c.minute, c.second);
    return buf;
}

std::string FormatDateTime(DateTime t) {
    return FormatShortDate(t) + " " + FormatLongTime(t);
}

}  // namespace zentyl
