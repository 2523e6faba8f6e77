#pragma once
// Reading lines of meters that keep their readings as properties (DEXT=YES): lines of the form
// prefix + 20YY.MM.DD-hhmm + "=" + eight-digit value, e.g. T1-2011.03.01-0000=00001234.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zentyl {

// The prefixes of reading lines, in the order the merge groups them.
inline constexpr std::array<std::string_view, 9> MergePrefixes = {
    "SUM-", "T1-", "T2-", "T3-", "T4-", "COLD_A-", "COLD_B-", "HOT_A-", "HOT_B-"};

// True when the property line begins with one of the reading prefixes.
bool IsReadingLine(std::string_view line);

// Keeps, per prefix, the newest readings (at most six, then one per month) and carries the
// counter's overflow (the four low digits wrap at 10000) from older lines into newer ones.
std::vector<std::string> MergeReadings(std::vector<std::string> old_lines,
                                       std::vector<std::string> new_lines);

}  // namespace zentyl
