/*
 * Turns the table into text in two forms: a tab-separated one that copies each cell unchanged, and
 * an aligned one for reading. The aligned form goes over the rows twice, first to find the widest
 * stamp and value half per column, then to pad to those widths. Both passes split and measure
 * cells with the same helpers, so a padding count cannot fall below zero and wrap.
 */
#include "core/table/table_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace zentyl {

std::string TableText(const DataTable& table) {
    std::string text;
    for (const TableRow& row : table.Rows) {
        for (std::size_t c = 0; c < row.Cells.size(); ++c) {
            if (c > 0) text += '\t';
            text += row.Cells[c];
        }
        text += "\r\n";
    }
    return text;
}

namespace {

// Characters of UTF-8 text: every byte that does not continue a sequence starts one.
std::size_t Width(std::string_view text) {
    // A two-byte Cyrillic letter such as D0 96 counts once: 0x96 & 0xC0 is 0x80, so its second
    // byte is passed over.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

struct Halves {
    std::string_view stamp;
    std::string_view value;
};

Halves Split(std::string_view cell) {
    const std::size_t tab = cell.find('\t');
    if (tab == std::string_view::npos) return {cell, {}};
    return {cell.substr(0, tab), cell.substr(tab + 1)};
}

void Pad(std::string& out, std::size_t count) {
    out.append(count, ' ');
}

}  // namespace

std::string AlignedTableText(const DataTable& table) {
    std::size_t columns = 0;
    for (const TableRow& row : table.Rows)
        columns = std::max(columns, row.Cells.size());
    std::vector<std::size_t> stampWidth(columns, 0);
    std::vector<std::size_t> valueWidth(columns, 0);
    for (const TableRow& row : table.Rows) {
        for (std::size_t c = 0; c < row.Cells.size(); ++c) {
            const Halves h = Split(row.Cells[c]);
            stampWidth[c] = std::max(stampWidth[c], Width(h.stamp));
            valueWidth[c] = std::max(valueWidth[c], Width(h.value));
        }
    }
    std::string text;
    for (const TableRow& row : table.Rows) {
        std::string line;
        for (std::size_t c = 0; c < columns; ++c) {
            if (c > 0) line += "  ";
            // A row with fewer cells than the widest one is padded as if its missing cells were
            // empty.
            const Halves h = c < row.Cells.size() ? Split(row.Cells[c]) : Halves{};
            line += h.stamp;
            Pad(line, stampWidth[c] - Width(h.stamp));
            // A column whose cells have no value half gets neither that half nor its two blanks of
            // separation.
            if (valueWidth[c] == 0) continue;
            Pad(line, 2 + valueWidth[c] - Width(h.value));
            line += h.value;
        }
        // For a line of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace zentyl
