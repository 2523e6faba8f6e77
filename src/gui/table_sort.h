#pragma once
#include <string_view>

#include "core/table/data_table.h"

namespace zentyl {

class Ui;

// The table's sort state; reset to "none" at every task load.
struct SortState {
    int SortPrimary = -1;
    int SortSecondary = -1;
    bool SecondaryChosen = false;
    bool SortByData = false;
    int ArrowPrimary = -1;
    int ArrowSecondary = -1;
};

// Numbers before text: after dropping the first "." and the first ",", two whole numbers
// compare by value, a number sorts before a text, texts compare bytewise (Windows-1251) over
// the shorter length. With by_data only the part after the first tab counts.
int CompareCellTexts(std::string_view a, std::string_view b, bool by_data);

// A header click on `column` (Ctrl = secondary key, Alt = by data): updates the state and the
// column marks. Returns false when nothing is to be sorted (no data rows).
bool ApplyHeaderClick(SortState& state, DataTable& grid, int column, bool ctrl, bool alt);

// Sorts the data rows by the state's two keys and their marks (quicksort with the middle row as
// pivot, as the table always has); then the arrows follow the sort columns. With a `ui` the
// progress window shows the sort ("Cортировка") and goes when it ends.
void SortTable(SortState& state, DataTable& grid, Ui* ui = nullptr);

}  // namespace zentyl
