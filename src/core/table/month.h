#pragma once
#include <string>
#include <utility>

#include "core/platform/date_time.h"

namespace zentyl {

// "Январь" .. "Декабрь" for 1..12; other numbers as their decimal text (a month key above 12
// has no name).
std::string MonthName(int month);

// The month and year a column key M (with Y) stands for: M > 0 absolute, 0 the current month,
// negative that many months back. Two-digit years wrap below 0 to 99.
std::pair<int, int> ResolveMonth(int current_month, int current_year, int m, int y);

// Replaces %Y %M %N %D %h %m %s with the parts of the time.
std::string ExpandTitleDate(std::string_view text, DateTime time);

}  // namespace zentyl
