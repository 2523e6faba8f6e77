#pragma once
#include <chrono>
#include <string>

namespace zentyl {

// Calendar fields of a local date and time.
struct CalendarTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// An instant or a duration as a fraction of days since 1899-12-30 00:00 local time: the form the
// task files and the protocol have always counted in (durations in files are milliseconds).
class DateTime {
  public:
    constexpr DateTime() = default;
    constexpr explicit DateTime(double days) : days_(days) {}
    static DateTime FromCalendar(const CalendarTime& c);
    static DateTime FromMilliseconds(double ms) { return DateTime(ms / 86400000.0); }

    CalendarTime ToCalendar() const;
    constexpr double Days() const { return days_; }
    double Milliseconds() const { return days_ * 86400000.0; }

    friend constexpr DateTime operator-(DateTime a, DateTime b) {
        return DateTime(a.days_ - b.days_);
    }
    friend constexpr DateTime operator+(DateTime a, DateTime b) {
        return DateTime(a.days_ + b.days_);
    }
    friend constexpr bool operator==(DateTime a, DateTime b) = default;
    friend constexpr auto operator<=>(DateTime a, DateTime b) = default;

  private:
    double days_ = 0.0;
};

// The days of a month (1..12) in a year of the Gregorian calendar.
int DaysInMonth(int year, int month);

// The local date and time of a system-clock instant.
DateTime LocalDateTime(std::chrono::system_clock::time_point t);

// "dd.mm.yyyy" (the short date format operators here are used to).
std::string FormatShortDate(DateTime t);
// "h:mm:ss", hours without a leading zero; also used for durations (whole days are dropped).
std::string FormatLongTime(DateTime t);
// Short date, a blank, long time.
std::string FormatDateTime(DateTime t);

}  // namespace zentyl
