#pragma once
#include <string>
#include <vector>

#include "core/model/node.h"

namespace zentyl {

// One column of the data table.
struct TableColumn {
    TNode* ColumnObject = nullptr;  // the COLUMN object (the link of its title cell); may be null
    int Width = 36;                 // pixels
    char Align = 'C';               // 'L' left, 'R' right, anything else centred
    int SortMark = 0;  // kept with the sub-title cell: 0 none, 2 ascending, 1 descending
};

// One grid row: rows 0 and 1 are the title and sub-title rows, data rows follow.
struct TableRow {
    TNode* Object = nullptr;  // the row object (data rows only); the table does not own it
    std::vector<std::string> Cells;
};

// The data table as the window's model shows it: a grid of text cells with two header rows.
// Cells hold "----" for no value, and a tab between a time stamp and a value. The links point
// into the loaded task's trees, so the table must be rebuilt whenever they are replaced.
class DataTable {
  public:
    static constexpr int kDefaultWidth = 36;
    static constexpr int kHeaderRows = 2;

    DataTable() { Reset(); }

    int ColumnCount() const { return static_cast<int>(Columns.size()); }
    // Grid rows, the two header rows included.
    int RowCount() const { return static_cast<int>(Rows.size()); }
    std::string& Cell(int column, int row) { return Rows[row].Cells[column]; }
    const std::string& Cell(int column, int row) const { return Rows[row].Cells[column]; }
    TNode* RowObject(int row) const { return Rows[row].Object; }
    TNode* ColumnObject(int column) const { return Columns[column].ColumnObject; }

    // Two empty columns of the default width, the header rows and one empty data row.
    void Reset();
    void SetColumnCount(int count);
    void SetRowCount(int count);
    // A new empty data row at the end; returns its index.
    int AppendRow(TNode* object);

    // The letter that names a column in expressions and filters: "A" for the first column, then
    // the following characters of the code page (none beyond it).
    static std::string ColumnLetter(int column);

    std::vector<TableColumn> Columns;
    std::vector<TableRow> Rows;
    // 1 when the first column does not scroll (the table has a NUM column).
    int FixedColumns = 0;
    // The sort keys chosen by the user; they outlive rebuilds (-1 = none).
    int SortPrimary = -1;
    int SortSecondary = -1;
};

}  // namespace zentyl
