/*
 * Builds a fixed text record from the newest meter entries and converts cell text to thousandths.
 * MakeAsqData sorts the lines by prefix into a sum list and two tariff-like lists, T1 and T2,
 * picks the latest entry of each and lets the newest one supply date and time. Values are scaled
 * by appending three zeros to their text, whereas AsqValue does the arithmetic.
 */
#include "core/table/asq_data.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "core/model/text.h"
#include "core/table/cell_number.h"

namespace zentyl {
namespace {

// Entries have the form 20YY.MM.DD-hhmm=value; short or odd entries give short fields, never a
// fault.
std::string Part(std::string_view e, std::size_t at, std::size_t n) {
    // substr throws if the start lies beyond the end, hence the test; a length that runs over is
    // simply cut.
    return at < e.size() ? std::string(e.substr(at, n)) : std::string();
}
// Reordered to day, month, year: 2024.03.15-0930=12 gives 15032024, and Time gives 093000.
std::string Date(std::string_view e) {
    return Part(e, 8, 2) + Part(e, 5, 2) + Part(e, 0, 4);
}
std::string Time(std::string_view e) {
    return Part(e, 11, 2) + Part(e, 13, 2) + "00";
}
std::string Value(std::string_view e) {
    const std::size_t eq = e.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(e.substr(eq + 1));
}

std::string Latest(std::vector<std::string>& list) {
    if (list.empty()) return "0000.00.00-0000";
    // Text order equals time order because the date fields have fixed width, largest unit first.
    return *std::max_element(list.begin(), list.end());
}

}  // namespace

std::string MakeAsqData(const std::vector<std::string>& lines) {
    std::vector<std::string> s, t1, t2;
    for (const auto& line : lines) {
        if (StartsWith(line, "SUM-"))
            s.push_back(line.substr(4));
        else if (StartsWith(line, "T1-"))
            t1.push_back(line.substr(3));
        else if (StartsWith(line, "T2-"))
            t2.push_back(line.substr(3));
    }
    if (s.empty() && t1.empty() && t2.empty()) return kAsqNoData;
    const std::string ls = Latest(s), l1 = Latest(t1), l2 = Latest(t2);
    const auto head = [](const std::string& e) { return "0|" + Date(e) + "|" + Time(e) + "|"; };
    // A newest sum entry with value 12 ends in 12000|000; the T1 and T2 lists are then left out.
    if (ls > l1 && ls > l2) return head(ls) + Value(ls) + "000|000";
    if (l1 > ls && l1 > l2) {
        // T1 stays in front of T2 whichever is newer; a list without entries contributes 000.
        return head(l1) + Value(l1) + "000|" + (t2.empty() ? "000" : Value(l2) + "000");
    }
    if (l2 > ls && l2 > l1) {
        return head(l2) + (t1.empty() ? "000" : Value(l1) + "000") + "|" + Value(l2) + "000";
    }
    return kAsqNoData;
}

std::string AsqValue(std::string_view cell_text) {
    const std::size_t tab = cell_text.find('\t');
    if (tab != std::string_view::npos) cell_text.remove_prefix(tab + 1);
    // Only the first 16 characters after the first tab are read, and text that is not a number
    // counts as 0.
    double value = ParseCellNumber(cell_text.substr(0, 16)).value_or(0.0) * 1000.0;
    if (!std::isfinite(value)) value = 0.0;
    // nearbyint rounds halves to even; adding 0.0 turns -0 into 0.
    return FormatFixed(std::nearbyint(value) + 0.0, 0);
}

}  // namespace zentyl
