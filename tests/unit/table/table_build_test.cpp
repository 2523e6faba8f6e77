/*
 * Checks what a build makes of a task: header rows, filled rows, computed columns, nodes added for
 * mailboxes that were not found, and the text form of the table. The fixture loads a task from
 * text; a test then sets the clock, the data time or the info entries where it needs them, builds,
 * and reads cells as column then row. Those settings have to be in place before the build, which
 * works out months and added rows from them. Rows 0 and 1 hold titles and subtitles, and data
 * starts at row 2.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/table/cell_context.h"
#include "core/table/table_text.h"
#include "tests/unit/table/meter_data.h"
#include "tests/unit/table/table_fixture.h"

namespace zentyl {
namespace {

using testing::BinData;
using testing::Rec;
using testing::TableFixture;

// Meters 101 and 102 have one reading on 1 March and one on 1 April, so D - C is 150 - 100 = 50
// and 230 - 200 = 30, and the balance of G1 is 80. Meter 103 has no BINDATA and belongs to G2,
// which no BALANCE row asks for.
std::string ExampleTask() {
    return "OBJECTS\n"
           "\tTYPE=PLC_I_CONCENTRATOR; ADDR=1; CHILD.TYPE=PLC_I_METER\n"
           "\t\tADDR=101; GROUP=G1; BINDATA=" +
           BinData({{0, 100, 0, 1, 3}, {0, 150, 0, 1, 4}}) +
           "\n"
           "\t\tADDR=102; GROUP=G1; BINDATA=" +
           BinData({{0, 200, 0, 1, 3}, {0, 230, 0, 1, 4}}) +
           "\n"
           "\t\tADDR=103; GROUP=G2\n"
           "\tTYPE=BALANCE; GROUP=G1\n"
           "INTERFACE\n"
           "\tTYPE=OPTIONS\n"
           "\tTYPE=TABLE\n"
           "\t\tTYPE=COLUMN; TITLE=N; VALUE=NUM; WIDTH=24\n"
           "\t\tTYPE=COLUMN; TITLE=Адрес; VALUE=PROPERTY; FILTER=ADDR; ALIGN=L\n"
           "\t\tTYPE=COLUMN; TITLE=Прошлый; VALUE=BINDATA; FILTER=T1; M=-1\n"
           "\t\tTYPE=COLUMN; TITLE=%N; VALUE=BINDATA; FILTER=T1; ALIGN=Right\n"
           "\t\tTYPE=COLUMN; TITLE=Расход; VALUE=CALC; FILTER=D-C\n"
           "\t\tTYPE=COLUMN; TITLE=Баланс; VALUE=BALANCE; FILTER=E; ALIGN=\n";
}

TEST(TableBuild, ExampleTaskAsText) {
    TableFixture f(ExampleTask());
    // In April 2011 the column with M=-1 shows March and the one without M shows April.
    f.clock.now = DateTime::FromCalendar({2011, 4, 15, 10, 0, 0, 0});
    f.Build();
    // A reading is a stamp and a value with a tab between them, so such a column takes two fields
    // in the text, and its header cells end in a tab to match. Meter 103 has "----" in both fields
    // and its difference counts as 0.00. The number column starts again at 1 on the BALANCE row.
    EXPECT_EQ(TableText(f.table),
              "N\tАдрес\tПрошлый\t\tМарт\t\tРасход\tБаланс\r\n"
              "\t\tМарт 2011\t\tАпрель 2011\t\t\t\r\n"
              "1\t101\t01.03 00:00 (0)\t0100\t01.04 00:00 (0)\t0150\t50.00\t\r\n"
              "2\t102\t01.03 00:00 (0)\t0200\t01.04 00:00 (0)\t0230\t30.00\t\r\n"
              "3\t103\t----\t----\t----\t----\t0.00\t\r\n"
              "1\t----\t----\t----\t\t80.00\r\n");
    const DataTable& t = f.table;
    EXPECT_EQ(t.FixedColumns, 1);
    EXPECT_EQ(t.Columns[0].Width, 24);
    EXPECT_EQ(t.Columns[1].Width, DataTable::kDefaultWidth);
    // A missing ALIGN and an empty one both give C; "Right" is reduced to R.
    EXPECT_EQ(std::string(
                  {t.Columns[0].Align, t.Columns[1].Align, t.Columns[3].Align, t.Columns[5].Align}),
              "CLRC");
    EXPECT_EQ(t.ColumnObject(1)->GetProp("FILTER", ""), "ADDR");
    EXPECT_EQ(t.RowObject(0), nullptr);
    EXPECT_EQ(t.RowObject(2)->GetProp("ADDR", ""), "101");
    EXPECT_TRUE(t.RowObject(5)->IsType("BALANCE"));
    EXPECT_EQ(f.ui.progress_texts.front(), "Построение таблицы");
    EXPECT_EQ(f.ui.progress_texts[1], "Производим вычисления в столбце 'E'");
    EXPECT_EQ(f.ui.progress_texts[2], "Производим поиск балансовых групп в столбце 'F'");
}

// A rebuild writes into the cells of the rows before it: whatever the task is now, the table is
// the one its first build gives.
TEST(TableBuild, RebuildShowsNothingOfTheTableBefore) {
    // The first entry builds the example over itself. The others have fewer columns and rows than
    // the example, so a cell left over from it would show.
    const std::string now[] = {
        ExampleTask(),
        // No columns: the grid keeps one, with no column object.
        "OBJECTS\n\tTYPE=PLC_I_METER; ADDR=5\n\tTYPE=BALANCE\nINTERFACE\n\tTYPE=TABLE\n",
        "OBJECTS\n\tTYPE=PLC_I_METER; ADDR=5\n\tTYPE=BALANCE; GROUP=G1\nINTERFACE\n\tTYPE=TABLE\n"
        "\t\tTYPE=COLUMN; VALUE=BINDATA\n\t\tTYPE=COLUMN; VALUE=OTHER\n"
        "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=NAME\n",
        "OBJECTS\n\tTYPE=PLC_I_METER\nINTERFACE\n\tTYPE=OPTIONS\n",  // no table
    };
    for (const std::string& task : now) {
        TableFixture first(task);
        first.Build();
        TableFixture f(ExampleTask());
        f.Build();
        // Loaded into the same fixture, so the next build runs over the table that the example
        // left.
        f.Load(task);
        f.Build();
        EXPECT_EQ(TableText(f.table), TableText(first.table)) << task;
        EXPECT_EQ(f.table.RowCount(), first.table.RowCount()) << task;
    }
}

TEST(TableBuild, CellsAreWhatTheNodeToCellLookupGives) {
    TableFixture f(ExampleTask() + "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=FLAT\n");
    // FLAT is set in the info text of meter 103 and not on its task line, and it still reaches the
    // property column: the last check finds "7" in row 4.
    f.task.ObjectsRoot->Child(0)->Child(2)->SetInfoText("FLAT=7");
    f.Build();
    // GetCellText takes two nodes and no time, so the scope supplies the target time for the month
    // columns and has to last through the loop.
    const TargetTimeScope scope(f.task.TargetTime);
    for (int r = DataTable::kHeaderRows; r < f.table.RowCount(); ++r) {
        for (int c = 0; c < f.table.ColumnCount(); ++c) {
            const std::string value = f.table.ColumnObject(c)->GetProp("VALUE", "");
            // These cells come from the recalculation and not from a lookup on the two nodes.
            if (value == "CALC" || value == "BALANCE") continue;
            EXPECT_EQ(f.table.Cell(c, r),
                      GetCellText(*f.table.RowObject(r), *f.table.ColumnObject(c)))
                << "column " << c << " row " << r;
        }
    }
    EXPECT_EQ(f.table.Cell(6, 4), "7");
}

// The letter is the character 65 + index in a one-byte code page: index 26 gives 91, which is "[",
// and 127 gives 192. At 191 the sum is 256, which no longer fits a byte, and the result is empty.
TEST(TableBuild, ColumnLetters) {
    EXPECT_EQ(DataTable::ColumnLetter(0), "A");
    EXPECT_EQ(DataTable::ColumnLetter(25), "Z");
    EXPECT_EQ(DataTable::ColumnLetter(26), "[");
    EXPECT_EQ(DataTable::ColumnLetter(127), "А");  // 0xC0 in the code page
    EXPECT_EQ(DataTable::ColumnLetter(191), "");
}

struct ShapeCase {
    const char* name;
    const char* interface;
    // The row count includes the two header rows, so the meter and the mailbox make 4; the
    // TYPE=OTHER object gets no row.
    int columns, rows, fixed;
};

class TableShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(TableShape, ColumnsRowsAndFixedColumn) {
    TableFixture f(std::string("OBJECTS\n\tTYPE=PLC_I_METER; ADDR=1\n\tTYPE=OTHER\n"
                               "\tTYPE=MAILBOX; ADDR=5\nINTERFACE\n") +
                   GetParam().interface);
    f.Build();
    EXPECT_EQ(f.table.ColumnCount(), GetParam().columns);
    EXPECT_EQ(f.table.RowCount(), GetParam().rows);
    EXPECT_EQ(f.table.FixedColumns, GetParam().fixed);
}

// Without a TABLE object the grid still has 2 columns and 3 rows. A NUM column fixes the first
// column even when it stands last itself. A COLUMN nested in another one counts and one beside the
// TABLE does not, which makes 2 in the last case.
INSTANTIATE_TEST_SUITE_P(
    Definitions, TableShape,
    ::testing::Values(
        ShapeCase{"NoTableObject", "\tTYPE=OPTIONS\n", 2, 3, 0},
        ShapeCase{"NoColumnObjects", "\tTYPE=TABLE\n", 1, 4, 0},
        ShapeCase{"NumColumnLastFixesFirst",
                  "\tTYPE=TABLE\n\t\tTYPE=COLUMN; VALUE=PROPERTY\n\t\tTYPE=COLUMN; VALUE=NUM\n", 2,
                  4, 1},
        ShapeCase{"NestedColumnCounts",
                  "\tTYPE=TABLE\n\t\tTYPE=COLUMN\n\t\t\tTYPE=COLUMN\n\tTYPE=COLUMN\n", 2, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Both header lines stay, the second with an empty subtitle.
TEST(TableBuild, NoRowObjectsLeavesHeaderRows) {
    TableFixture f("OBJECTS\n\tTYPE=OTHER\nINTERFACE\n\tTYPE=TABLE\n\t\tTYPE=COLUMN; TITLE=x\n");
    f.Build();
    EXPECT_EQ(TableText(f.table), "x\r\n\r\n");
}

struct SubtitleCase {
    const char* name;
    const char* keys;
    int year, month, day;
    const char* options;
    const char* subtitle;
};

class BinDataSubtitle : public ::testing::TestWithParam<SubtitleCase> {};

TEST_P(BinDataSubtitle, MonthAndYear) {
    TableFixture f(std::string("OBJECTS\nINTERFACE\n\tTYPE=OPTIONS; ") + GetParam().options +
                   "\n\tTYPE=TABLE\n\t\tTYPE=COLUMN; VALUE=BINDATA; " + GetParam().keys + "\n");
    f.clock.now =
        DateTime::FromCalendar({GetParam().year, GetParam().month, GetParam().day, 12, 0, 0, 0});
    f.Build();
    EXPECT_EQ(f.table.Cell(0, 1), GetParam().subtitle);
    EXPECT_EQ(f.table.Cell(0, 0), "\t");
}

// M of zero or below counts months from the target date, so -1 in January 2011 gives December
// 2010. A positive M is the month itself, with the year from Y or else from the target date, and
// 13 is shown as a number because it has no name. The shift of -24 moves noon on 1 March back to
// 28 February. Values that are not numbers act as if the key were missing.
INSTANTIATE_TEST_SUITE_P(
    Keys, BinDataSubtitle,
    ::testing::Values(
        SubtitleCase{"PreviousMonthOverNewYear", "M=-1", 2011, 1, 10, "", "Декабрь 2010\t"},
        SubtitleCase{"CurrentMonth", "M=0", 2011, 1, 10, "", "Январь 2011\t"},
        SubtitleCase{"NoMonthKey", "FILTER=SUM", 2011, 1, 10, "", "Январь 2011\t"},
        SubtitleCase{"Absolute", "M=5; Y=2009", 2011, 1, 10, "", "Май 2009\t"},
        SubtitleCase{"MonthAbove12ShowsItsNumber", "M=13", 2011, 1, 10, "", "13 2011\t"},
        SubtitleCase{"TimeShiftBackADay", "", 2011, 3, 1, "TARGET_TIMESHIFT=-24", "Февраль 2011\t"},
        SubtitleCase{"BadKeysUseDefaults", "M=x; Y=; WIDTH=wide", 2011, 3, 1,
                     "TARGET_TIMESHIFT=soon", "Март 2011\t"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableBuild, TitleDatePlaceholders) {
    TableFixture f(
        "OBJECTS\nINTERFACE\n\tTYPE=TABLE\n\t\tTYPE=COLUMN; TITLE=%N %Y\n\t\tTYPE=COLUMN; "
        "TITLE=%h:%m\n");
    // Title placeholders take their date from DataTime and not from the clock, and building the
    // columns is enough to fill them in.
    f.task.DataTime = DateTime::FromCalendar({2011, 3, 2, 7, 5, 0, 0});
    BuildTableColumns(f.env);
    EXPECT_EQ(f.table.Cell(0, 0), "Март 2011");
    EXPECT_EQ(f.table.Cell(1, 0), "07:05");
}

TEST(TableBuild, NotFoundMailboxes) {
    TableFixture f(
        "OBJECTS\n\tTYPE=MAILBOX; ADDR=1001\n\tTYPE=MAILBOX; ADDR=1003\nINTERFACE\n"
        "\tTYPE=OPTIONS; SHOW_NOT_FOUND=YES\n\tTYPE=TABLE\n"
        "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=ADDR\n\t\tTYPE=COLUMN; VALUE=PROPERTY; "
        "FILTER=STATUS\n\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=FLAT\n"
        "\t\tTYPE=COLUMN; VALUE=BINDATA\n");
    // 1001 has a mailbox already, so its entry adds no row. 1002 has none and is added without a
    // FLAT. 1003 has one mailbox but two entries, and one node is added for it with the FLAT=1 of
    // its first entry. The entry without "=" adds nothing.
    f.task.InfoEntries = {"1001=FLAT=12", "1002=", "1003=FLAT=1", "1003=FLAT=2; OWNER=Иванов",
                          "no equals sign"};
    f.Build();
    EXPECT_EQ(TableText(f.table),
              "\t\t\t\t\r\n\t\t\tМарт 2011\t\r\n"
              "1001\t----\t----\t****\r\n"
              "1003\t----\t----\t****\r\n"
              "1002\tNotFound\t----\t****\r\n"
              "1003\tNotFound\t1\t****\r\n");
    ASSERT_EQ(f.task.NotFoundHolder->ChildCount(), 2);
    const TNode* added = f.task.NotFoundHolder->Child(1);
    EXPECT_EQ(added->Props,
              (std::vector<std::string>{"TYPE=MAILBOX", "ADDR=1003", "STATUS=NotFound", "FLAT=1"}));
    EXPECT_EQ(f.table.RowObject(5), added);
    EXPECT_EQ(f.ui.progress_texts.back(), "Добавление необнаруженных узлов");

    // The pointer in added leads into the holder, so it must not be used once the children are
    // deleted. With the option off, the rebuild leaves two header rows and the two mailboxes of
    // the task.
    f.task.OptionsNode->SetProp("SHOW_NOT_FOUND", "NO");
    f.task.NotFoundHolder->DeleteChildren();
    f.Build();
    EXPECT_EQ(f.table.RowCount(), 4);
}

// A mailbox that did not answer gives "****" without a tab; on a terminal it must stay under
// the stamps of its column and leave the following columns where the other rows have them.
TEST(TableBuild, AlignedTextKeepsColumnsWhereACellHasNoTab) {
    DataTable table;
    table.Rows = {{nullptr, {"№", "Абонент", "T1\t"}},
                  {nullptr, {"", "", "Март 2024\t"}},
                  {nullptr, {"1", "Кузнецов", "28.03 00:27\t897.52", "x"}},
                  {nullptr, {"2", "Ли", "****", "y"}},
                  {nullptr, {"10", "Волков", "01.03 10:00\t5.00"}}};
    // Stamp and value are laid out as separate columns, the value set to the right: 5.00 gets two
    // more spaces so that it ends under 897.52. Lines carry no padding at their end, and a row
    // with fewer cells stops early.
    EXPECT_EQ(AlignedTableText(table),
              "№   Абонент   T1\n"
              "              Март 2024\n"
              "1   Кузнецов  28.03 00:27  897.52  x\n"
              "2   Ли        ****                 y\n"
              "10  Волков    01.03 10:00    5.00\n");
}

TEST(TableBuild, FillTableRowAfterAnEdit) {
    TableFixture f(
        "OBJECTS\n\tTYPE=PLC_I_METER; ADDR=7\nINTERFACE\n\tTYPE=TABLE\n"
        "\t\tTYPE=COLUMN; VALUE=PROPERTY; FILTER=ADDR\n");
    f.Build();
    f.table.RowObject(2)->SetProp("ADDR", "8");
    // Refills this one row from its changed object, with no rebuild.
    FillTableRow(f.env, 2);
    EXPECT_EQ(f.table.Cell(0, 2), "8");
}

TEST(TableBuild, ReSortsWhenBothKeysAreSet) {
    TableFixture f("OBJECTS\n\tTYPE=PLC_I_METER\nINTERFACE\n\tTYPE=TABLE\n\t\tTYPE=COLUMN\n");
    int sorts = 0;
    f.env.SortTable = [&sorts](DataTable&) { ++sorts; };
    f.Build();
    EXPECT_EQ(sorts, 0);
    // The first build ran with both keys unset and did not sort. Column 0 is a valid key, and the
    // same column may serve as both.
    f.table.SortPrimary = 0;
    f.table.SortSecondary = 0;
    f.table.Columns[0].SortMark = 1;
    f.Build();
    EXPECT_EQ(sorts, 1);
    EXPECT_EQ(f.table.Columns[0].SortMark, 0);  // a rebuild clears the marks
}

TEST(TableBuild, DeepTreeDoesNotExhaustTheStack) {
    TableFixture f("OBJECTS\nINTERFACE\n\tTYPE=TABLE\n\t\tTYPE=COLUMN; VALUE=NUM\n");
    TNode* n = f.task.ObjectsRoot.get();
    // One chain of 200000 nodes: a walk that called itself for each level would need as many stack
    // frames. The deepest node alone has a type that gets a row, so the walk must reach it for the
    // count of 3.
    for (int i = 0; i < 200000; ++i)
        n = TNode::Create(*n);
    n->SetProp("TYPE", "PLC_I_METER");
    f.Build();
    EXPECT_EQ(f.table.RowCount(), 3);
    // Destroying a deep tree is the tree's own business; hand it back level by level.
    while (f.task.ObjectsRoot->ChildCount() > 0) {
        auto child = f.task.ObjectsRoot->Detach(f.task.ObjectsRoot->Child(0));
        while (child->ChildCount() > 0) {
            // The next level must be detached before the move: the move then destroys a node that
            // has no children left, so destructors do not nest.
            auto next = child->Detach(child->Child(0));
            child = std::move(next);
        }
    }
}

}  // namespace
}  // namespace zentyl
