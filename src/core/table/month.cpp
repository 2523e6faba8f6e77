/*
 * Turns a column's settings and a target time into the month it asks for, and fills dates into
 * title texts. MakeMeterQuery takes the current month from the target time and lets ResolveMonth
 * settle absolute and relative keys, so cell code compares plain month and two-digit year numbers.
 */
#include "core/table/month.h"

#include <tuple>

#include "core/model/text.h"

namespace zentyl {

std::string MonthName(int month) {
    static const char* const names[] = {"Январь",   "Февраль", "Март",   "Апрель",
                                        "Май",      "Июнь",    "Июль",   "Август",
                                        "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    if (month >= 1 && month <= 12) return names[month - 1];
    return IntToStr(month);
}

std::pair<int, int> ResolveMonth(int current_month, int current_year, int m, int y) {
    if (m > 0) return {m, y};
    if (m == 0) return {current_month, current_year};
    // Counted, not looped: M=-2000000000 must not take billions of steps.
    const long long back = -static_cast<long long>(m);
    // Months count from 0 here, so a negative index lies before January of the current year. For
    // March 2011 and M=-3 it is 2 - 3 = -1.
    long long index = current_month - 1 - back;
    if (index >= 0) return {static_cast<int>(index + 1), current_year};
    // Division rounded up: -1 to -12 is one year back, -13 two. Index -1 gives month -1 + 12 + 1 =
    // 12, December of year 10.
    long long wraps = (-index + 11) / 12;
    const int month = static_cast<int>(index + 12 * wraps + 1);
    long long year = current_year - 1;
    --wraps;
    if (year < 0) year = 99;
    // Each further wrap steps the year down, from 0 on to 99 again.
    if (wraps <= year) return {month, static_cast<int>(year - wraps)};
    wraps -= year + 1;
    return {month, static_cast<int>(99 - wraps % 100)};
}

MeterQuery MakeMeterQuery(const TNode& column, DateTime target_time) {
    MeterQuery q;
    q.selector = column.GetProp("FILTER", "SUM");
    q.asq_data = q.selector == "ASQ_DATA";
    q.types = RecordTypesAnswering(q.selector);
    const CalendarTime now = target_time.ToCalendar();
    const int current_year = now.year % 100;
    const int m = column.GetPropInt("M", now.month);
    // Y=2011 and Y=11 both give 11. ResolveMonth uses it only for a positive M, which includes the
    // default when M is absent.
    const int y = column.GetPropInt("Y", current_year) % 100;
    std::tie(q.month, q.year) = ResolveMonth(now.month, current_year, m, y);
    return q;
}

std::string ExpandTitleDate(std::string_view text, DateTime time) {
    const CalendarTime c = time.ToCalendar();
    std::string s(text);
    s = ReplaceAll(s, "%Y", PadDecimal(c.year, 4));
    s = ReplaceAll(s, "%M", PadDecimal(c.month, 2));
    s = ReplaceAll(s, "%N", MonthName(c.month));
    s = ReplaceAll(s, "%D", PadDecimal(c.day, 2));
    s = ReplaceAll(s, "%h", PadDecimal(c.hour, 2));
    s = ReplaceAll(s, "%m", PadDecimal(c.minute, 2));
    s = ReplaceAll(s, "%s", PadDecimal(c.second, 2));
    return s;
}

}  // namespace zentyl
