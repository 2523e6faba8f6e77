#pragma once
#include <string>
#include <vector>

namespace zentyl {

// The ASQ data string of an object without data.
inline constexpr const char* kAsqNoData = "3|00000000|000000|000|000";

// State|DDMMYYYY|hhmmss|first value|second value from reading lines (SUM-, T1- and T2- lines
// count; the latest of the three kinds decides).
std::string MakeAsqData(const std::vector<std::string>& lines);

}  // namespace zentyl
