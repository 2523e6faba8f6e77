#pragma once
#include <string>
#include <utility>

#include "core/model/node.h"
#include "core/platform/date_time.h"
#include "core/table/meter_record.h"

namespace zentyl {

// "Январь" .. "Декабрь" for 1..12; other numbers as their decimal text (a month key above 12
// has no name).
std::string MonthName(int month);

// The month and year a column key M (with Y) stands for: M > 0 absolute, 0 the current month,
// negative that many months back. Two-digit years wrap below 0 to 99.
std::pair<int, int> ResolveMonth(int current_month, int current_year, int m, int y);

// What a column asks of a meter row (PLC-I meter or mailbox): the selector (FILTER, default SUM)
// and the month of its M and Y keys, the target time giving the current month (two-digit year).
struct MeterQuery {
    std::string selector;
    int month = 0, year = 0;
    bool asq_data = false;  // FILTER=ASQ_DATA
    RecordTypes types;      // the PLC-I record types answering the selector
};
MeterQuery MakeMeterQuery(const TNode& column, DateTime target_time);

// Replaces %Y %M %N %D %h %m %s with the parts of the time.
std::string ExpandTitleDate(std::string_view text, DateTime time);

}  // namespace zentyl
