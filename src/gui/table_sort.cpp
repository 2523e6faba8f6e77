/*
 * Turns header clicks into sort keys and direction marks, and reorders the data rows by them.
 * ApplyHeaderClick comes first and settles the two key columns and their marks; SortTable then
 * prepares a SortKey for both columns of each row, sorts a list of row indexes and moves the rows
 * once at the end. Header rows are never moved. The SortState carries the chosen columns from
 * click to click, while the directions live in the table's column marks.
 */
#include "gui/table_sort.h"

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "core/model/codepage.h"
#include "core/model/text.h"
#include "core/platform/ui.h"

namespace zentyl {

namespace {

// A cell prepared once for every comparison it takes part in.
struct SortKey {
    std::optional<int> number;
    std::string bytes;  // Windows-1251, at most 255
};

SortKey MakeKey(std::string_view utf8, bool by_data) {
    std::string text = Utf8ToCp1251(utf8);
    // The cut comes before the search for a tab, so a tab beyond the first 255 bytes does not
    // count.
    if (text.size() > 255) text.resize(255);
    if (by_data) {
        const auto tab = text.find('\t');
        if (tab != std::string::npos) text.erase(0, tab + 1);
    }
    // "12.5" becomes 125 and "7.5" becomes 75, so both compare as whole numbers. Later dots or
    // commas stay in the text and can keep it from being read as a number.
    if (const auto dot = text.find('.'); dot != std::string::npos) text.erase(dot, 1);
    if (const auto comma = text.find(','); comma != std::string::npos) text.erase(comma, 1);
    SortKey key;
    // Parsed before the text is moved into the key.
    key.number = ParseInt32(text);
    key.bytes = std::move(text);
    return key;
}

int CompareKeys(const SortKey& a, const SortKey& b) {
    if (a.number && b.number) {
        // Widened first, because the difference of two ints may not fit in an int, as with
        // 2147483647 and -1.
        const long long d = static_cast<long long>(*a.number) - *b.number;
        return d < 0 ? -1 : d > 0 ? 1 : 0;
    }
    if (a.number) return -1;
    if (b.number) return 1;
    // Tested apart, since the loop below compares no bytes when one text is empty and would call
    // the two equal.
    if (a.bytes.empty() && !b.bytes.empty()) return -1;
    if (!a.bytes.empty() && b.bytes.empty()) return 1;
    const std::size_t n = std::min(a.bytes.size(), b.bytes.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Plain char may be signed, which would put Cyrillic letters, above 127 in this code page,
        // before the Latin ones.
        const auto ca = static_cast<unsigned char>(a.bytes[i]);
        const auto cb = static_cast<unsigned char>(b.bytes[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // "AB" and "ABC" end here as equal, which leaves the decision to the secondary key.
    return 0;
}

struct Sorter {
    const std::vector<SortKey>& primary;
    const std::vector<SortKey>& secondary;
    bool primary_descending;
    bool secondary_descending;
    std::vector<int>& order;  // order[i] = original index of the row now at position i
    Ui* ui;                   // shows that a long sort is busy; may be null
    mutable int calls = 0;
    mutable int position = 0;

    // Every tenth partition moves the bar one tenth on, wrapping at its end: a long sort shows
    // activity without slowing down.
    void Tick() const {
        // Calls are counted only while there is a window to show them.
        if (ui == nullptr || ++calls % 10 != 0) return;
        position += Ui::kProgressMax / 10;
        if (position > Ui::kProgressMax) position = 0;
        ui->SetProgressPosition(position);
    }

    int Compare(int row, int pivot_row) const {
        int r = CompareKeys(primary[row], primary[pivot_row]);
        if (primary_descending) r = -r;
        // The secondary key is looked at only on a tie, and each direction turns round its own
        // key's result alone.
        if (r == 0) {
            r = CompareKeys(secondary[row], secondary[pivot_row]);
            if (secondary_descending) r = -r;
        }
        return r;
    }

    // The classic partition loop; the pivot is the row's key, held by its original index.
    void SortRows(int lo, int hi) const {
        Tick();
        // With keys 30, 10, 20 the order starts as 0, 1, 2 and row 1 is the pivot. The first pass
        // gives 1, 0, 2; the next, over positions 1 and 2, gives 1, 2, 0. Rows with equal keys may
        // change places.
        do {
            int i = lo;
            int j = hi;
            const int pivot = order[static_cast<std::size_t>((lo + hi) / 2)];
            do {
                // Neither scan needs a bounds test: the first is stopped at the latest by the
                // pivot itself, later ones by the rows just swapped.
                while (Compare(order[static_cast<std::size_t>(i)], pivot) < 0)
                    ++i;
                while (Compare(order[static_cast<std::size_t>(j)], pivot) > 0)
                    --j;
                if (i <= j) {
                    std::swap(order[static_cast<std::size_t>(i)],
                              order[static_cast<std::size_t>(j)]);
                    // Both ends step on even when they met on one row; otherwise the loop would
                    // not end.
                    ++i;
                    --j;
                }
            } while (i <= j);
            // Recurse into the smaller side so the stack stays logarithmic.
            if (j - lo < hi - i) {
                if (lo < j) SortRows(lo, j);
                lo = i;
            } else {
                if (i < hi) SortRows(i, hi);
                hi = j;
            }
        } while (lo < hi);
    }
};

}  // namespace

int CompareCellTexts(std::string_view a, std::string_view b, bool by_data) {
    return CompareKeys(MakeKey(a, by_data), MakeKey(b, by_data));
}

bool ApplyHeaderClick(SortState& state, DataTable& grid, int column, bool ctrl, bool alt) {
    // Stored even when the click is then refused for want of data rows.
    state.SortByData = alt;
    if (grid.RowCount() <= DataTable::kHeaderRows || column < 0 || column >= grid.ColumnCount())
        return false;
    if (ctrl) {
        state.SecondaryChosen = true;
        state.SortSecondary = column;
    } else {
        state.SortPrimary = column;
    }
    // If the very first click is made with Ctrl, its column becomes the primary key as well.
    if (state.SortPrimary == -1) state.SortPrimary = column;
    // Until a secondary key is chosen it repeats the primary, so it breaks no ties.
    if (state.SortSecondary == -1 || !state.SecondaryChosen)
        state.SortSecondary = state.SortPrimary;
    auto& cols = grid.Columns;
    const int role = ctrl ? state.SortSecondary : state.SortPrimary;
    // A column without a mark or marked 1 turns to 2, ascending, and one marked 2 turns to 1.
    // Repeated clicks on one column therefore alternate, starting with ascending. The stored key
    // columns are used as indexes here, so they must belong to this table.
    const int mark = cols[static_cast<std::size_t>(role)].SortMark == 2 ? 1 : 2;
    int primary_mark = cols[static_cast<std::size_t>(state.SortPrimary)].SortMark;
    int secondary_mark = cols[static_cast<std::size_t>(state.SortSecondary)].SortMark;
    if (ctrl) {
        secondary_mark = mark;
    } else {
        primary_mark = mark;
    }
    for (TableColumn& c : cols)
        c.SortMark = 0;
    // The primary goes last: when a plain click leaves both keys on one column, the new mark
    // replaces the old one written just before.
    cols[static_cast<std::size_t>(state.SortSecondary)].SortMark = secondary_mark;
    cols[static_cast<std::size_t>(state.SortPrimary)].SortMark = primary_mark;
    return true;
}

void SortTable(SortState& state, DataTable& grid, Ui* ui) {
    grid.SortPrimary = state.SortPrimary;
    grid.SortSecondary = state.SortSecondary;
    const int n = grid.RowCount() - DataTable::kHeaderRows;
    const int columns = grid.ColumnCount();
    // One row, or a key column outside the table, skips the sorting itself; the progress window
    // and the arrow columns are still handled.
    const bool sortable = n > 1 && state.SortPrimary >= 0 && state.SortPrimary < columns &&
                          state.SortSecondary >= 0 && state.SortSecondary < columns;
    // The keys are those of the table as it stood at the command: showing the progress lets
    // the window's events in, and nothing they change may reach this sort.
    std::vector<SortKey> primary;
    std::vector<SortKey> secondary;
    if (sortable) {
        primary.resize(static_cast<std::size_t>(n));
        secondary.resize(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) {
            primary[static_cast<std::size_t>(r)] =
                MakeKey(grid.Cell(state.SortPrimary, r + 2), state.SortByData);
            secondary[static_cast<std::size_t>(r)] =
                MakeKey(grid.Cell(state.SortSecondary, r + 2), state.SortByData);
        }
    }
    // Lives until the function returns, and stays empty without a `ui`.
    std::optional<ProgressScope> shown;
    if (ui != nullptr) {
        shown.emplace(*ui);
        // The first letter is a Latin C: the text the operators know, byte for byte.
        ui->SetProgressText("Cортировка");
        ui->SetProgressPosition(0);
    }
    if (sortable) {
        std::vector<int> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        const auto& cols = grid.Columns;
        // The sorter holds references to the keys and to `order`, so all three must outlive it. A
        // mark other than 1 sorts ascending.
        Sorter sorter{primary,
                      secondary,
                      cols[static_cast<std::size_t>(state.SortPrimary)].SortMark == 1,
                      cols[static_cast<std::size_t>(state.SortSecondary)].SortMark == 1,
                      order,
                      ui};
        sorter.SortRows(0, n - 1);
        std::vector<TableRow> sorted;
        sorted.reserve(static_cast<std::size_t>(n));
        for (int index : order) {
            // `order` holds data row numbers, so 2 is added to step over the headers. The rows are
            // collected apart because moving them within the table would overwrite some not yet
            // taken.
            sorted.push_back(std::move(grid.Rows[static_cast<std::size_t>(index) + 2]));
        }
        std::move(sorted.begin(), sorted.end(), grid.Rows.begin() + 2);
    }
    // Set last, so a repaint let in during the sort still puts the arrows on the previous columns.
    state.ArrowPrimary = state.SortPrimary;
    state.ArrowSecondary = state.SortSecondary;
}

}  // namespace zentyl
