#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zentyl {

// The ASQ data string of an object without data.
inline constexpr const char* kAsqNoData = "3|00000000|000000|000|000";

// State|DDMMYYYY|hhmmss|first value|second value from reading lines (SUM-, T1- and T2- lines
// count; the latest of the three kinds decides).
std::string MakeAsqData(const std::vector<std::string>& lines);

// The value of a cell text (at most 16 characters after its first tab; 0 when that is no number)
// in thousandths, rounded half to even, as decimal text.
std::string AsqValue(std::string_view cell_text);

}  // namespace zentyl
