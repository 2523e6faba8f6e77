/*
 * Resizes the grid so that every row gets as many cells as there are columns, which the unchecked
 * indexing in Cell relies on.
 */
#include "core/table/data_table.h"

#include "core/model/codepage.h"

namespace zentyl {

void DataTable::Reset() {
    Columns.assign(2, TableColumn{});
    Rows.assign(kHeaderRows + 1, TableRow{nullptr, std::vector<std::string>(2)});
    FixedColumns = 0;
}

void DataTable::SetColumnCount(int count) {
    Columns.resize(static_cast<std::size_t>(count));
    for (auto& row : Rows)
        row.Cells.resize(static_cast<std::size_t>(count));
}

void DataTable::SetRowCount(int count) {
    Rows.resize(static_cast<std::size_t>(count),
                TableRow{nullptr, std::vector<std::string>(Columns.size())});
}

int DataTable::AppendRow(TNode* object) {
    Rows.push_back(TableRow{object, std::vector<std::string>(Columns.size())});
    return RowCount() - 1;
}

std::string DataTable::ColumnLetter(int column) {
    // Column 0 gives code 65, "A", and column 190 gives 255, the last code one byte can hold; a
    // negative or later column has no letter.
    const int code = 65 + column;
    if (column < 0 || code > 255) return {};
    return Cp1251ToUtf8(std::string(1, static_cast<char>(code)));
}

}  // namespace zentyl
