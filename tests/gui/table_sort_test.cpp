/*
 * Checks cell comparison and header-click sorting on bare data tables, without opening a window.
 * The comparison cases share one parameterized test. The sort tests keep a sort state beside the
 * table: ApplyHeaderClick changes the state, then SortTable reorders the rows by it, so a click
 * alone is not expected to move anything.
 */
#include <gtest/gtest.h>

#include "gui/table_sort.h"

namespace zentyl {
namespace {

struct CompareCase {
    const char* name;
    const char* a;
    const char* b;
    bool by_data;
    int sign;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << c.name;
}

class CompareCellTextsTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareCellTextsTest, OrdersAsTheTableDoes) {
    const CompareCase& c = GetParam();
    const int r = CompareCellTexts(c.a, c.b, c.by_data);
    // Reduces the result to -1, 0 or 1, so the cases fix the order and not the size of the
    // difference.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
}

// Numbers are ordered as if the separator were dropped: 1.5 against 1.25 is 15 against 125, hence
// -1. Cells with a tab hold a stamp and a value; the same pair gives -1 by stamp (01.03 before
// 02.03) and 1 by data (0200 after 0100).
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareCellTextsTest,
    ::testing::Values(
        CompareCase{"NumbersCompareByValue", "9", "10", false, -1},
        CompareCase{"NumberBeforeText", "10", "----", false, -1},
        CompareCase{"TextAfterNumber", "----", "9", false, 1},
        CompareCase{"DecimalsNotAligned", "1.5", "1.25", false, -1},
        CompareCase{"SameDecimalsNumeric", "1.50", "12.34", false, -1},
        CompareCase{"CommaDroppedToo", "1,3", "14", false, -1},
        CompareCase{"EmptyBeforeText", "", "abc", false, -1},
        CompareCase{"TextAfterEmpty", "abc", "", false, 1},
        CompareCase{"PrefixEqual", "abc", "abcd", false, 0},
        CompareCase{"CyrillicByCodePage", "Антонов", "Борисов", false, -1},
        CompareCase{"StampsAsText", "01.03 10:00\t0200", "02.03 09:00\t0100", false, -1},
        CompareCase{"ByDataUsesValue", "01.03 10:00\t0200", "02.03 09:00\t0100", true, 1},
        CompareCase{"CaseSensitive", "B", "a", false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Needs at least one row, since the first one sets the column count. Two header rows are made
// first, so data starts at row 2.
DataTable GridOf(const std::vector<std::vector<std::string>>& rows) {
    DataTable g;
    g.SetColumnCount(static_cast<int>(rows.front().size()));
    g.SetRowCount(2);
    for (const auto& r : rows)
        g.Rows[static_cast<std::size_t>(g.AppendRow(nullptr))].Cells = r;
    return g;
}

std::vector<std::string> Column(const DataTable& g, int c) {
    std::vector<std::string> out;
    for (int r = 2; r < g.RowCount(); ++r)
        out.push_back(g.Cell(c, r));
    return out;
}

TEST(SortTable, ClicksToggleDirectionAndCtrlAddsSecondaryKey) {
    DataTable g = GridOf({{"b", "2"}, {"a", "3"}, {"b", "1"}, {"a", "1"}});
    SortState s;
    ASSERT_TRUE(ApplyHeaderClick(s, g, 0, false, false));
    SortTable(s, g);
    EXPECT_EQ(g.Columns[0].SortMark, 2);
    EXPECT_EQ(Column(g, 0), (std::vector<std::string>{"a", "a", "b", "b"}));

    // Ctrl keeps column 0 as the primary key and orders only inside its groups: a gets 1, 3 and b
    // gets 1, 2.
    ASSERT_TRUE(ApplyHeaderClick(s, g, 1, true, false));
    SortTable(s, g);
    EXPECT_EQ(s.ArrowPrimary, 0);
    EXPECT_EQ(s.ArrowSecondary, 1);
    EXPECT_EQ(Column(g, 1), (std::vector<std::string>{"1", "3", "1", "2"}));

    ASSERT_TRUE(ApplyHeaderClick(s, g, 0, false, false));  // primary again: descending
    SortTable(s, g);
    EXPECT_EQ(g.Columns[0].SortMark, 1);
    EXPECT_EQ(Column(g, 0), (std::vector<std::string>{"b", "b", "a", "a"}));
    EXPECT_EQ(Column(g, 1), (std::vector<std::string>{"1", "2", "1", "3"}));
}

TEST(SortTable, EmptyTableIsNotSorted) {
    DataTable g;
    g.SetRowCount(2);
    SortState s;
    EXPECT_FALSE(ApplyHeaderClick(s, g, 0, false, false));
    EXPECT_EQ(s.SortPrimary, -1);
}

}  // namespace
}  // namespace zentyl
