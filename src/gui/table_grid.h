#pragma once
#include <string>
#include <vector>

#include "core/model/task.h"

namespace zentyl {

class TNode;

struct GridColumn {
    TNode* Column = nullptr;  // the COLUMN object (not owned)
    int Width = 36;
    char Align = 'C';
    int SortMark = 0;  // 0 none, 2 ascending, 1 descending
};

struct GridRow {
    TNode* Object = nullptr;  // the row's object (not owned), null for an unlinked row
    std::vector<std::string> Cells;
};

// The data table as the window shows it: two header rows, then the data rows with the links to
// their objects. Row and column numbers below are grid numbers: rows 0 and 1 are the headers.
struct TableGrid {
    std::vector<GridColumn> Columns;
    std::vector<std::string> Titles;     // row 0
    std::vector<std::string> SubTitles;  // row 1
    std::vector<GridRow> Rows;           // rows 2 ...
    bool FixedFirstColumn = false;

    int ColumnCount() const { return static_cast<int>(Columns.size()); }
    int RowCount() const { return 2 + static_cast<int>(Rows.size()); }
    const std::string& Cell(int column, int row) const;
    GridRow& DataRow(int row) { return Rows[static_cast<std::size_t>(row - 2)]; }
    // Recomputes every cell of one data row from its object.
    void FillTableRow(int row);
    // Drops every data row whose object is `node` or lies in its subtree.
    int UnlinkSubtree(const TNode* node);
};

// Builds the grid from the task's INTERFACE table and OBJECTS tree.
void BuildTableGrid(Task& task, TableGrid& grid);

}  // namespace zentyl
