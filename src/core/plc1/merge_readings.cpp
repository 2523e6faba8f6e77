#include "core/plc1/merge_readings.h"

#include <algorithm>
#include <cstdint>

#include "core/model/node.h"
#include "core/model/text.h"

namespace zentyl {
namespace {

// A value that does not parse counts as 0; eighteen digits keep the arithmetic below in range.
std::int64_t ValueNumber(std::string_view text) {
    if (text.size() > 18) return 0;
    const auto v = ParseDecimal(text);
    return v && *v >= 0 ? *v : 0;
}

struct Split {
    std::int64_t high;
    std::int64_t low;
};

Split SplitValue(std::string_view text) {
    if (ValueNumber(text) == 0) return {0, 0};
    if (text.size() <= 4) return {0, ValueNumber(text)};
    return {ValueNumber(text.substr(0, text.size() - 4)),
            ValueNumber(text.substr(text.size() - 4))};
}

// Moves the lines containing the prefix out of `from`, appending them to `group`.
void TakeLines(std::vector<std::string>& from, std::string_view prefix,
               std::vector<std::string>& group) {
    auto keep = std::stable_partition(from.begin(), from.end(), [&](const std::string& line) {
        return line.find(prefix) == std::string::npos;
    });
    std::move(keep, from.end(), std::back_inserter(group));
    from.erase(keep, from.end());
}

// Of two lines with the same name the smaller value goes; of equal values the earlier one, so
// a fresh reading replaces a stored one.
void DropDuplicates(std::vector<std::string>& group) {
    for (std::size_t i = 0; i < group.size(); ++i) {
        for (std::size_t j = i + 1; j < group.size();) {
            if (PropName(group[i]) != PropName(group[j])) {
                ++j;
                continue;
            }
            if (ValueNumber(PropValue(group[j])) < ValueNumber(PropValue(group[i]))) {
                group.erase(group.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                group.erase(group.begin() + static_cast<std::ptrdiff_t>(i));
                j = i + 1;
            }
        }
    }
}

// Walks from the oldest line to the newest: a counter that fell below its predecessor wrapped
// around, so the newer line takes over the older line's high part (one more when the low part
// dropped by more than a plausible correction).
void CarryOverflow(std::vector<std::string>& group) {
    for (std::size_t i = group.size(); i-- > 1;) {
        std::string& newer = group[i - 1];
        const std::string_view older = group[i];
        const Split o = SplitValue(PropValue(older));
        Split n = SplitValue(PropValue(newer));
        if (ValueNumber(PropValue(newer)) < ValueNumber(PropValue(older))) {
            if (n.low >= o.low) {
                n.high = o.high;
            } else if (o.low - n.low > 260) {
                n.high = o.high + 1;
            }
        }
        newer = std::string(PropName(newer)) + "=" + PadDecimal(n.high * 10000 + n.low, 8);
    }
}

// One line per prefix and month: the first (newest) line of every year-month stays.
void KeepOnePerMonth(std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t dash = lines[i].find('-');
        const std::size_t k = dash == std::string::npos ? 7 : dash + 8;
        const std::string key = lines[i].substr(0, k);
        for (std::size_t j = i + 1; j < lines.size();) {
            if (std::string_view(lines[j]).substr(0, k) == key) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
        }
    }
}

}  // namespace

bool IsReadingLine(std::string_view line) {
    for (std::string_view p : MergePrefixes) {
        if (StartsWith(line, p)) return true;
    }
    return false;
}

std::vector<std::string> MergeReadings(std::vector<std::string> old_lines,
                                       std::vector<std::string> new_lines) {
    std::vector<std::string> result;
    for (std::string_view prefix : MergePrefixes) {
        std::vector<std::string> group;
        TakeLines(old_lines, prefix, group);
        TakeLines(new_lines, prefix, group);
        DropDuplicates(group);
        std::sort(group.begin(), group.end(), std::greater<>());
        CarryOverflow(group);
        if (group.size() > 6) group.resize(6);
        std::move(group.begin(), group.end(), std::back_inserter(result));
    }
    KeepOnePerMonth(result);
    return result;
}

}  // namespace zentyl
