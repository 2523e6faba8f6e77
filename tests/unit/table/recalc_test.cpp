/*
 * Checks how CALC and BALANCE columns get their text from the other cells of the table. Most tests
 * write a small task as text, build it with the fixture and compare cells, addressed as column
 * then row, with data starting at row 2 below two header rows. FILTER names columns by letter, A
 * being column 0. A recalculation works on the texts that stand in the cells, so results depend on
 * column order and on what the previous pass left. The last test checks that a build gives the
 * same table as filling and recalculating in separate steps.
 */
#include "core/table/recalc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/table/cell_number.h"
#include "tests/unit/table/meter_data.h"
#include "tests/unit/table/table_fixture.h"

namespace zentyl {
namespace {

using testing::TableFixture;

// Three property columns A, B, C feed a CALC column D; row 2 is a meter, row 3 a balance group.
struct CalcCase {
    const char* name;
    const char* column;   // the CALC column's keys
    const char* options;  // OPTIONS keys
    const char* meter;    // extra keys of the meter
    const char* a;
    const char* b;
    const char* expected;
};

class CalcColumn : public ::testing::TestWithParam<CalcCase> {};

TEST_P(CalcColumn, Cell) {
    const CalcCase& c = GetParam();
    TableFixture f(std::string("OBJECTS\n\tTYPE=PLC_I_METER; ") + c.meter +
                   "\n\tTYPE=BALANCE\nINTERFACE\n\tTYPE=OPTIONS; " + c.options +
                   "\n\tTYPE=TABLE\n"
                   "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=A\n"
                   "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=B\n"
                   "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=C\n"
                   "\t\tTYPE=COLUMN; VALUE=CALC; " +
                   c.column + "\n");
    f.Build();
    // Written over the filled texts after the build, so that the recalculation below reads them. C
    // keeps what the fill gave it, which counts as zero in the A+B+C+1 case.
    f.table.Cell(0, 2) = c.a;
    f.table.Cell(1, 2) = c.b;
    RecalcTable(f.env);
    EXPECT_EQ(f.table.Cell(3, 2), c.expected);
    EXPECT_EQ(f.table.Cell(3, 3), "");  // no expression on a BALANCE row
}

// A cell with a tab counts by the part after it: 0150 less 0123 gives 27.00. In the wrap cases the
// difference is 10 - 9990 = -9980, and OV=10000 brings it up to 20.00; OV=0 on the meter beats the
// OPTIONS value and leaves -9980.00. A result that is not finite, such as 1e200 cubed, shows as
// "----", the same as a missing, empty or broken expression.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalcColumn,
    ::testing::Values(
        CalcCase{"DifferenceOfCounterCells", "FILTER=B-A", "", "", "01.03 00:00 (0)\t0123",
                 "01.04 00:00 (0)\t0150", "27.00"},
        CalcCase{"WrapValueFromOptions", "FILTER=B-A", "OV=10000", "", "x\t9990", "x\t0010",
                 "20.00"},
        CalcCase{"RowObjectOverridesWrapValue", "FILTER=B-A", "OV=10000", "OV=0", "x\t9990",
                 "x\t0010", "-9980.00"},
        CalcCase{"UnknownColumnLetter", "FILTER=Z", "", "", "1", "2", "----"},
        CalcCase{"EmptyFilter", "FILTER=", "", "", "1", "2", "----"},
        CalcCase{"NoFilter", "PREC=1", "", "", "1", "2", "----"},
        CalcCase{"PrecisionZero", "FILTER=B/A; PREC=0", "", "", "3", "8", "3"},
        CalcCase{"PrecisionThree", "FILTER=B/A; PREC=3", "", "", "3", "8", "2.667"},
        CalcCase{"NegativePrecisionLikeC", "FILTER=B/A; PREC=-1", "", "", "3", "8", "2.666667"},
        CalcCase{"NonNumbersCountZero", "FILTER=A+B+C+1", "", "", "----", "words", "1.00"},
        // The first computation after the fill saw 0 for D; the next one sees that result.
        CalcCase{"OwnColumnHoldsThePreviousResult", "FILTER=D+1", "", "", "1", "2", "2.00"},
        CalcCase{"DivisionByZero", "FILTER=B/A", "", "", "0", "5", "----"},
        CalcCase{"LogarithmOfZero", "FILTER=ln(A)", "", "", "0", "5", "----"},
        CalcCase{"Overflow", "FILTER=A*A*A", "", "", "1.0e200", "5", "----"},
        CalcCase{"SyntaxError", "FILTER=A+", "", "", "1", "2", "----"},
        CalcCase{"DecimalPointWhateverTheLocale", "FILTER=A*B", "", "", "0.5", "0.25", "0.13"}),
    [](const auto& info) { return std::string(info.param.name); });

// Columns are worked out from left to right, and each result is in its cell before the next column
// reads it. C is a property column, so its text is there from the fill, even for columns to its
// left.
TEST(CalcColumns, LaterColumnsSeeEarlierResults) {
    TableFixture f(
        "OBJECTS\n\tTYPE=PLC_I_METER; V=4\nINTERFACE\n\tTYPE=TABLE\n"
        "\t\tTYPE=COLUMN; VALUE=CALC; FILTER=C+1\n"
        "\t\tTYPE=COLUMN; VALUE=CALC; FILTER=A*10\n"
        "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=V\n");
    f.Build();
    // A sees C (4) -> 5; B sees the new A -> 50.
    EXPECT_EQ(f.table.Cell(0, 2), "5.00");
    EXPECT_EQ(f.table.Cell(1, 2), "50.00");
}

TEST(CalcColumns, EarlierColumnsSeeThePreviousTextOfLaterOnes) {
    TableFixture f(
        "OBJECTS\n\tTYPE=PLC_I_METER; V=4\nINTERFACE\n\tTYPE=TABLE\n"
        "\t\tTYPE=COLUMN; VALUE=CALC; FILTER=B+1\n"
        "\t\tTYPE=COLUMN; VALUE=CALC; FILTER=C*2\n"
        "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=V\n"
        "\t\tTYPE=COLUMN; VALUE=CALC; FILTER=B+D\n");
    f.Build();
    // After the fill A saw an empty B (0); D sees the new B (8) and its own empty text.
    EXPECT_EQ(f.table.Cell(0, 2), "1.00");
    EXPECT_EQ(f.table.Cell(1, 2), "8.00");
    EXPECT_EQ(f.table.Cell(3, 2), "8.00");
    // Recalculates without a new fill, so the cells start from the texts of the pass before: A = 8
    // + 1 = 9 and D = 8 + 8 = 16.
    RecalcTable(f.env);
    // Now A sees B's previous text, and D its own.
    EXPECT_EQ(f.table.Cell(0, 2), "9.00");
    EXPECT_EQ(f.table.Cell(3, 2), "16.00");
}

// Each expression starts from the cell texts again, in the next column as well as in the next row.
// With V=10 the first CALC column sets A to 11 and shows 11, yet the second still reads 10: y = 20
// and y + A = 30. Had the assignment carried over, it would show 33.
TEST(CalcColumns, AssignmentsDoNotLeakIntoTheNextRow) {
    TableFixture f(
        "OBJECTS\n\tTYPE=PLC_I_METER; V=1\n\tTYPE=PLC_I_METER; V=10\n\tTYPE=PLC_I_METER; V=100\n"
        "INTERFACE\n\tTYPE=TABLE\n\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=V\n"
        "\t\tTYPE=COLUMN; VALUE=CALC; PREC=0\n\t\tTYPE=COLUMN; VALUE=CALC; PREC=0\n");
    // A ";" would split the task-file line, so the sequences are set here.
    f.Build();
    // RecalcTable picks up a FILTER changed on the column object, so no rebuild is needed after
    // the edit.
    f.table.ColumnObject(1)->SetProp("FILTER", "A = A + 1; A");
    f.table.ColumnObject(2)->SetProp("FILTER", "y = A * 2; y + A");
    RecalcTable(f.env);
    EXPECT_EQ(f.table.Cell(1, 2), "2");
    EXPECT_EQ(f.table.Cell(1, 3), "11");
    EXPECT_EQ(f.table.Cell(1, 4), "101");
    EXPECT_EQ(f.table.Cell(2, 2), "3");
    EXPECT_EQ(f.table.Cell(2, 3), "30");
    EXPECT_EQ(f.table.Cell(2, 4), "300");
}

struct BalanceCase {
    const char* name;
    const char* column;
    const char* balance_group;  // GROUP line of the BALANCE row, or empty for none
    const char* expected;
};

class BalanceGroups : public ::testing::TestWithParam<BalanceCase> {};

// Row 9 is the first BALANCE row, below two header rows, six meters and the mailbox. For G1 the
// sum is 100 + 30 - 20 = 110: the mailbox's 1000 is left out although it names the same group, and
// the text of x, tab and 7 adds nothing.
TEST_P(BalanceGroups, Cell) {
    const BalanceCase& c = GetParam();
    TableFixture f(std::string("OBJECTS\n"
                               "\tTYPE=PLC_I_METER; GROUP=G1; V=100\n"
                               "\tTYPE=PLC_I_METER; GROUP=G1; V=30\n"
                               "\tTYPE=PLC_I_METER; GROUP=G1; V=-20\n"
                               "\tTYPE=PLC_I_METER; GROUP=G1; V=x\t7\n"
                               "\tTYPE=PLC_I_METER; GROUP=G2; V=5\n"
                               "\tTYPE=PLC_I_METER; V=8\n"
                               "\tTYPE=MAILBOX; GROUP=G1; V=1000\n"
                               "\tTYPE=BALANCE; ") +
                   c.balance_group +
                   "\n\tTYPE=BALANCE; GROUP=G1\n"
                   "INTERFACE\n\tTYPE=TABLE\n"
                   "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=V\n"
                   "\t\tTYPE=COLUMN; VALUE=BALANCE; " +
                   c.column + "\n");
    f.Build();
    EXPECT_EQ(f.table.Cell(1, 9), c.expected);
    EXPECT_EQ(f.table.Cell(1, 2), "");  // meter rows are not touched
}

// PERCENT=POS divides the sum by the positive part, 110 / 130 = 84.62 %, and PERCENT=NEG by the
// size of the negative part, 110 / 20 = 550.00 %. Where that part is zero, as for G9, which has no
// meters, or G2, which has no negative value, the cell shows 99.99 in the column's precision
// instead of dividing by zero. The case without a group passes ADDR=1 in place of a GROUP key, and
// then the one meter without a group counts, giving 8.00.
INSTANTIATE_TEST_SUITE_P(
    Cases, BalanceGroups,
    ::testing::Values(
        BalanceCase{"Sum", "FILTER=A", "GROUP=G1", "110.00"},
        BalanceCase{"DefaultSourceIsA", "PREC=1", "GROUP=G1", "110.0"},
        BalanceCase{"PercentOfPositive", "PERCENT=POS", "GROUP=G1", "84.62 %"},
        BalanceCase{"PercentOfNegative", "PERCENT=NEG", "GROUP=G1", "550.00 %"},
        BalanceCase{"EmptyGroupPercentIsExplicit", "PERCENT=POS", "GROUP=G9", "99.99 %"},
        BalanceCase{"EmptyGroupNegPercent", "PERCENT=NEG; PREC=3", "GROUP=G2", "99.990 %"},
        BalanceCase{"NoGroupSumsMetersWithoutGroup", "", "ADDR=1", "8.00"},
        BalanceCase{"EmptyFilterSumsNothing", "FILTER=", "GROUP=G1", "0.00"},
        BalanceCase{"FilterBeyondTheTable", "FILTER=Q", "GROUP=G1", "0.00"},
        BalanceCase{"LowerCaseFilterSumsNothing", "FILTER=a", "GROUP=G1", "0.00"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two BALANCE columns summing one column, each with its own precision and percentage, and a
// third summing another: every balance row gets each column's own figure.
TEST(BalanceGroups, ColumnsSharingASourceKeepTheirOwnFormat) {
    // Rows 5 and 6 are the BALANCE rows. Group G has V 100 - 20 = 80, a percentage of 80 / 100 =
    // 80.0 % and W 1 + 2 = 3. Group H has one meter, so its sums are 5 and 4 and its percentage is
    // 100.0 %.
    TableFixture f(
        "OBJECTS\n\tTYPE=PLC_I_METER; GROUP=G; V=100; W=1\n\tTYPE=PLC_I_METER; GROUP=G; V=-20; "
        "W=2\n"
        "\tTYPE=PLC_I_METER; GROUP=H; V=5; W=4\n\tTYPE=BALANCE; GROUP=G\n\tTYPE=BALANCE; GROUP=H\n"
        "INTERFACE\n\tTYPE=TABLE\n\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=V\n"
        "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=W\n"
        "\t\tTYPE=COLUMN; VALUE=BALANCE; FILTER=A\n"
        "\t\tTYPE=COLUMN; VALUE=BALANCE; FILTER=A; PREC=1; PERCENT=POS\n"
        "\t\tTYPE=COLUMN; VALUE=BALANCE; FILTER=B; PREC=0\n");
    f.Build();
    EXPECT_EQ(f.table.Cell(2, 5), "80.00");
    EXPECT_EQ(f.table.Cell(3, 5), "80.0 %");
    EXPECT_EQ(f.table.Cell(4, 5), "3");
    EXPECT_EQ(f.table.Cell(2, 6), "5.00");
    EXPECT_EQ(f.table.Cell(3, 6), "100.0 %");
    EXPECT_EQ(f.table.Cell(4, 6), "4");
}

// Both G rows must get the full 3.00: the first row neither uses the sum up nor adds to it. H has
// no meter and gives 0.00, not "----".
TEST(BalanceGroups, SameGroupTwiceShowsTheSameBalance) {
    TableFixture f(
        "OBJECTS\n\tTYPE=PLC_I_METER; GROUP=G; V=3\n\tTYPE=BALANCE; GROUP=G\n"
        "\tTYPE=BALANCE; GROUP=G\n\tTYPE=BALANCE; GROUP=H\nINTERFACE\n\tTYPE=TABLE\n"
        "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=V\n\t\tTYPE=COLUMN; VALUE=BALANCE\n"
        "\t\tTYPE=COLUMN; VALUE=BINDATA\n");
    f.Build();
    EXPECT_EQ(f.table.Cell(1, 3), "3.00");
    EXPECT_EQ(f.table.Cell(1, 4), "3.00");
    EXPECT_EQ(f.table.Cell(1, 5), "0.00");
    EXPECT_EQ(f.table.Cell(2, 3), "----");  // the balance row's own cell routine
}

struct NumberCase {
    const char* text;
    bool ok;
    double value;
};

TEST(CellNumbers, ParseAndFormat) {
    // The whole text must be one decimal number, though spaces around it are allowed. The words
    // inf and nan, hexadecimal, a comma as decimal mark and 1e999, which is beyond the range of
    // double, are refused and do not turn into a special value.
    const NumberCase cases[] = {{"0123", true, 123},    {" 5.5 ", true, 5.5}, {"+2", true, 2},
                                {"-1.5e2", true, -150}, {".5", true, 0.5},    {"", false, 0},
                                {"----", false, 0},     {"inf", false, 0},    {"nan", false, 0},
                                {"1,5", false, 0},      {"x\t7", false, 0},   {"1e999", false, 0},
                                {"0x10", false, 0},     {"05.07+B", false, 0}};
    for (const auto& c : cases) {
        const auto v = ParseCellNumber(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        // Reading *v without a value is undefined, and a text that was wrongly accepted has
        // already failed the check above.
        if (v && c.ok) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
    // Ties go away from zero, so 2.5 gives 3 and -2.5 gives -3, but a tie is judged on the exact
    // binary value: 0.125 is exact and gives 0.13, while 2.675 is stored slightly below and gives
    // 2.67. A negative value that rounds to zero loses its sign. Precision -1 gives six decimals,
    // as in printf.
    const struct {
        double value;
        int precision;
        const char* text;
    } formats[] = {{2.5, 0, "3"},
                   {-2.5, 0, "-3"},
                   {0.125, 2, "0.13"},
                   {2.675, 2, "2.67"},
                   {-0.004, 2, "0.00"},
                   {0, 2, "0.00"},
                   {99.99, 2, "99.99"},
                   {9.9999, 2, "10.00"},
                   {999.5, 0, "1000"},
                   {0.0004, 3, "0.000"},
                   {0.0005, 3, "0.001"},
                   {123456789.0, 1, "123456789.0"},
                   {1e20, 0, "100000000000000000000"},
                   {1.0 / 3, 8, "0.33333333"},
                   {-9980, 2, "-9980.00"},
                   {0.5, 0, "1"},
                   {0.05, 1, "0.1"},
                   {1e-300, 2, "0.00"},
                   {84.615384615, 2, "84.62"},
                   {5, -1, "5.000000"}};
    for (const auto& f : formats) {
        EXPECT_EQ(FormatPrecision(f.value, f.precision), f.text) << f.value << " " << f.precision;
    }
    // The decimals stop at 50: "0." and 50 digits make 52 characters.
    EXPECT_EQ(FormatPrecision(1.0 / 3, 1000).size(), 52u);
    // 1e308 has 309 digits before the point, so with the point and two decimals it takes 312
    // characters.
    EXPECT_EQ(FormatPrecision(1e308, 2).size(), 312u);
}

// The build hands its recalculation the numbers and row facts its fill already knew; the table
// must come out as a fill cell by cell followed by a recalculation that reads every text.
TEST(RecalcAfterFill, SameAsReadingTheFilledTextsBack) {
    using testing::BinData;
    using testing::Rec;
    // CHILD.GROUP puts the meters below into G1 unless a line names its own group.
    std::string objects =
        "OBJECTS\n\tTYPE=PLC_I_CONCENTRATOR; CHILD.TYPE=PLC_I_METER; "
        "CHILD.GROUP=G1\n";
    // The entries differ in the form of their data: several records in one text, a record with raw
    // bytes 1 to 4, a meter with its own OV and BASEONLY, hex text cut after 20 characters and
    // ended with ZZ, the code 83, named DEXT values, no readings at all, and a record dated
    // February for the column with M=-1. The numbers in a record are type, base, addend, day,
    // month and year. The first one, base 1234 and addend 7, shows as 1241.
    const std::vector<std::string> meters = {
        "BINDATA=" + BinData({{15, 1234, 7}, {0, 99, 3}, {14, 500, 0}, {128, 4321, 2}}),
        "BINDATA=" +
            BinData({{15, 9999, 99}, {16, 5, 0}, {218, 0, 0, 2, 3, 11, 0, 0, 0, {1, 7, 0, 0}}}),
        "BINDATA=" + BinData({{31, 42, 1}}) + "; OV=100; BASEONLY=YES",
        "BINDATA=" + BinData({{15, 10, 0}}).substr(0, 20) + "ZZ",
        "BINDATA=" + BinData({{15, 10, 0}}, "83"),
        "DEXT=YES; SUM-2011.03.05-1230=00001234; T1-2011.03.05-1230=00000012",
        "ADDR=7; GROUP=G2",
        "BINDATA=" + BinData({{15, 7, 0, 2, 2, 11}}),
    };
    for (std::size_t i = 0; i < meters.size(); ++i)
        objects += "\t\tADDR=" + std::to_string(100 + i) + "; " + meters[i] + "\n";
    // The last meter stands outside the concentrator, so it gets neither type nor group from there
    // and names its own type.
    objects +=
        "\t\tTYPE=BALANCE; GROUP=G1\n\t\tTYPE=BALANCE; GROUP=G2\n"
        "\tTYPE=PLC_I_METER; ADDR=5; BINDATA=" +
        BinData({{15, 3, 0}}) + "\n";
    TableFixture f(objects +
                   "INTERFACE\n\tTYPE=OPTIONS; OV=10000\n\tTYPE=TABLE\n"
                   "\t\tTYPE=COLUMN; VALUE=NUM\n"
                   "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=ADDR\n"
                   "\t\tTYPE=COLUMN; VALUE=BINDATA; FILTER=SUM\n"
                   "\t\tTYPE=COLUMN; VALUE=BINDATA; FILTER=T1\n"
                   "\t\tTYPE=COLUMN; VALUE=BINDATA; FILTER=TS\n"
                   "\t\tTYPE=COLUMN; VALUE=BINDATA; FILTER=COLD_A\n"
                   "\t\tTYPE=COLUMN; VALUE=BINDATA; FILTER=SUM; M=-1\n"
                   "\t\tTYPE=COLUMN; VALUE=CALC; FILTER=A+B+C+D+E+F+G\n"
                   "\t\tTYPE=COLUMN; VALUE=CALC; FILTER=H*2-C-1000000; PREC=0\n"
                   "\t\tTYPE=COLUMN; VALUE=CALC; FILTER=I/3+A; PREC=4\n"
                   "\t\tTYPE=COLUMN; VALUE=BALANCE; FILTER=C\n"
                   "\t\tTYPE=COLUMN; VALUE=BALANCE; FILTER=I; PERCENT=POS\n");
    f.Build();
    // Copied as text, because the steps below overwrite the same table.
    std::vector<std::vector<std::string>> built;
    for (const TableRow& row : f.table.Rows)
        built.push_back(row.Cells);

    // The order matters: the columns must exist before a row can be filled for them, and the
    // recalculation reads the filled cells.
    BuildTableColumns(f.env);
    for (int r = DataTable::kHeaderRows; r < f.table.RowCount(); ++r)
        FillTableRow(f.env, r);
    RecalcTable(f.env);
    // ASSERT and not EXPECT: with more rows than before, the loop would index past the end of
    // built.
    ASSERT_EQ(static_cast<std::size_t>(f.table.RowCount()), built.size());
    for (int r = 0; r < f.table.RowCount(); ++r) {
        for (int c = 0; c < f.table.ColumnCount(); ++c)
            EXPECT_EQ(f.table.Cell(c, r), built[r][c]) << "row " << r << " column " << c;
    }
    // The table is not trivial: meters decoded, results computed, balances summed.
    EXPECT_EQ(built[2][2], "01.03 00:00 (0)\t1241");
    EXPECT_NE(built[3][7], "----");
    // Row 11 is the BALANCE row of G2, and column 10 is the balance over C.
    EXPECT_NE(built[11][10], "");
}

}  // namespace
}  // namespace zentyl
