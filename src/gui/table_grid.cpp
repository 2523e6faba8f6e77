/*
 * Fills a TableGrid from a task's interface tree and object tree, as texts ready to be drawn.
 * BuildTableGrid first clears the grid and sets the task's target time, then makes the columns
 * with their two header texts, then one row for each object node, and last lets FillTableRow
 * compute the cells. Titles are expanded with the data time, while month sub-titles follow the
 * target time. Rows and columns keep plain pointers into the trees, so UnlinkSubtree has to run
 * while a doomed subtree can still be walked.
 */
#include "gui/table_grid.h"

#include <algorithm>

#include "core/model/node.h"
#include "core/model/text.h"
#include "core/platform/clock.h"

namespace zentyl {

namespace {

const char* const kMonthNames[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                   "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

// Replaces the marks one after another, each pass working on the result of the last. For 5 March
// 2024, "%D %N %Y" becomes "05 Март 2024". Case matters: %M is the month and %m the minute.
std::string ExpandTitle(std::string text, const CalendarTime& t) {
    const std::pair<const char*, std::string> marks[] = {{"%Y", PadDecimal(t.year, 4)},
                                                         {"%M", PadDecimal(t.month, 2)},
                                                         {"%N", kMonthNames[(t.month + 11) % 12]},
                                                         {"%D", PadDecimal(t.day, 2)},
                                                         {"%h", PadDecimal(t.hour, 2)},
                                                         {"%m", PadDecimal(t.minute, 2)},
                                                         {"%s", PadDecimal(t.second, 2)}};
    for (const auto& [mark, value] : marks)
        text = ReplaceAll(text, mark, value);
    return text;
}

// A positive M names the month itself and Y its year, zero means the target month and year, and a
// negative M counts months back from the target. With a target of March 2024, M = -3 steps through
// 2 and 1 to 12 and gives "Декабрь 2023". Y has no effect unless M is positive.
std::string MonthTitle(const CalendarTime& target, TNode& column) {
    int month = column.GetPropInt("M", target.month);
    int year = column.GetPropInt("Y", target.year);
    if (month == 0) {
        month = target.month;
        year = target.year;
    } else if (month < 0) {
        const int back = -month;
        month = target.month;
        year = target.year;
        for (int i = 0; i < back; ++i) {
            if (--month == 0) {
                month = 12;
                // A year that drops below zero continues from 99.
                if (--year < 0) year = 99;
            }
        }
    }
    const std::string name = month >= 1 && month <= 12
                                 ? kMonthNames[month - 1]
                                 : IntToStr(month);  // a month above 12 shows its number
    return name + " " + IntToStr(year) + "\t";
}

}  // namespace

// Negative or too large numbers turn into huge unsigned indexes, fail the bounds tests and give
// the shared empty string. The returned reference points into the grid, so it ends when the grid
// is rebuilt.
const std::string& TableGrid::Cell(int column, int row) const {
    static const std::string empty;
    const auto c = static_cast<std::size_t>(column);
    if (row == 0) return c < Titles.size() ? Titles[c] : empty;
    if (row == 1) return c < SubTitles.size() ? SubTitles[c] : empty;
    const auto r = static_cast<std::size_t>(row - 2);
    if (r >= Rows.size() || c >= Rows[r].Cells.size()) return empty;
    return Rows[r].Cells[c];
}

void TableGrid::FillTableRow(int row) {
    // DataRow does not check its argument, so `row` must lie between 2 and RowCount() - 1. The row
    // also needs at least as many Cells as there are Columns.
    GridRow& data = DataRow(row);
    if (data.Object == nullptr) return;
    for (std::size_t c = 0; c < Columns.size(); ++c) {
        if (Columns[c].Column != nullptr)
            data.Cells[c] = GetCellText(*data.Object, *Columns[c].Column);
    }
}

// Climbs from each row's object to the root looking for `node`; a row without an object never
// matches. Later rows move up, so grid row numbers taken before the call may no longer fit.
int TableGrid::UnlinkSubtree(const TNode* node) {
    const auto inside = [node](const GridRow& row) {
        for (const TNode* n = row.Object; n != nullptr; n = n->Parent()) {
            if (n == node) return true;
        }
        return false;
    };
    const auto before = Rows.size();
    Rows.erase(std::remove_if(Rows.begin(), Rows.end(), inside), Rows.end());
    return static_cast<int>(before - Rows.size());
}

void BuildTableGrid(Task& task, TableGrid& grid) {
    grid = TableGrid{};
    double shift = 0;
    if (task.OptionsNode != nullptr)
        shift = task.OptionsNode->GetPropInt("TARGET_TIMESHIFT", 0) / 24.0;
    // The shift is in parts of a day: a property of 6 gives 6 / 24 = 0.25.
    task.TargetTime = SystemClock().Now() + DateTime(shift);
    const CalendarTime target = task.TargetTime.ToCalendar();
    const CalendarTime data_time = task.DataTime.ToCalendar();

    TNode* table = task.InterfaceRoot->FindNextNodeOfType("TABLE", wmBranch, nullptr);
    if (table == nullptr) {
        // Without a TABLE node the grid is two blank columns and one blank row. That row has no
        // object, so FillTableRow leaves it alone.
        grid.Columns.resize(2);
        grid.Titles.resize(2);
        grid.SubTitles.resize(2);
        grid.Rows.push_back(GridRow{nullptr, {"", ""}});
        return;
    }
    // The walks continue from the previous hit, as the tree's walks are made to be used.
    for (TNode* col = table->FindNextNodeOfType("COLUMN", wmBranch, table); col != nullptr;
         col = col->FindNextNodeOfType("COLUMN", wmBranch, col)) {
        GridColumn column;
        column.Column = col;
        column.Width = col->GetPropInt("WIDTH", 36);
        const std::string align = col->GetProp("ALIGN", "C");
        column.Align = align.empty() ? 'C' : align[0];
        std::string title = ExpandTitle(col->GetProp("TITLE", ""), data_time);
        std::string sub;
        const std::string value = col->GetProp("VALUE", "");
        if (value == "BINDATA") {
            title += '\t';
            sub = MonthTitle(target, *col);
        } else if (value == "NUM") {
            grid.FixedFirstColumn = true;
        }
        // The three lists grow together, so one index means the same column in all of them.
        grid.Columns.push_back(column);
        grid.Titles.push_back(std::move(title));
        grid.SubTitles.push_back(std::move(sub));
    }
    if (grid.Columns.empty()) {
        grid.Columns.resize(1);
        grid.Titles.resize(1);
        grid.SubTitles.resize(1);
    }
    // Taken after the fallback above, so rows have at least one cell and FillTableRow can index
    // Cells by column number.
    const std::size_t columns = grid.Columns.size();
    TNode* root = task.ObjectsRoot.get();
    for (TNode* n = root->FindNextCellNode(wmTree, root); n != nullptr;
         n = n->FindNextCellNode(wmTree, n)) {
        grid.Rows.push_back(GridRow{n, std::vector<std::string>(columns)});
    }
    for (int r = 2; r < grid.RowCount(); ++r)
        grid.FillTableRow(r);
}

}  // namespace zentyl
