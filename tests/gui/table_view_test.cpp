/*
 * Drives the table inside an open main window through header clicks, the header menu, selection
 * and saving, then checks the grid, the sort state, a status panel, the clipboard or the saved
 * file. The grid has two header rows before the data, while the view's model counts data rows
 * only, so one row's two indices differ by two. Sorting moves the grid's own rows, which is why it
 * enables Save and decides the order of the meters in the file.
 */
#include <QClipboard>
#include <QHeaderView>

#include "core/model/node.h"
#include "gui/table_view.h"
#include "tests/gui/gui_support.h"

namespace zentyl::testing {
namespace {

class TableViewTest : public GuiTest {
  protected:
    // Clicks the middle of the section, because a press near its edge would start a resize instead
    // of a click. The position is in viewport coordinates, so the event goes to the header's
    // viewport.
    void ClickHeader(MainWindow& w, int column, Qt::KeyboardModifiers mods = {}) {
        QHeaderView* header = TableOf(w).horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, mods, QPoint(x, 5));
    }
    std::vector<std::string> Column(MainWindow& w, int c) {
        std::vector<std::string> out;
        (void)w;
        for (int r = 2; r < Grid().RowCount(); ++r)
            out.push_back(Grid().Cell(c, r));
        return out;
    }
};

TEST_F(TableViewTest, StartsWithTheTasksRowsAndAFixedNumberColumn) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    EXPECT_EQ(Grid().RowCount(), 7);
    EXPECT_TRUE(Grid().FixedColumns > 0);
    EXPECT_TRUE(TableOf(w).isColumnHidden(0));
    EXPECT_EQ(TableOf(w).model()->rowCount(), 5);
    EXPECT_EQ(TableOf(w).model()->index(1, 2).data().toString(), QStringLiteral("Антонов"));
    EXPECT_FALSE(Named<QAction>(w, "ToolButtonSave").isEnabled());
    EXPECT_TRUE(Named<QAction>(w, "ToolButtonRefresh").isEnabled());
}

TEST_F(TableViewTest, HeaderClicksSortByPrimaryAndSecondaryKeys) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    ClickHeader(w, 1);
    EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"7", "9", "10", "77", "----"}));
    EXPECT_EQ(TableOf(w).Sort().ArrowPrimary, 1);
    EXPECT_EQ(Grid().Columns[1].SortMark, 2);
    EXPECT_TRUE(Named<QAction>(w, "ToolButtonSave").isEnabled());

    ClickHeader(w, 1);
    EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"----", "77", "10", "9", "7"}));
    EXPECT_EQ(Grid().Columns[1].SortMark, 1);

    // Name first, then the address as the secondary key, descending on a second Ctrl+click.
    ClickHeader(w, 2);
    // Only the two rows named Антонов tie on the name, so the address can reorder just 7 and 9.
    // The secondary key starts ascending although column 1 was last sorted descending.
    ClickHeader(w, 1, Qt::ControlModifier);
    EXPECT_EQ(TableOf(w).Sort().SortPrimary, 2);
    EXPECT_EQ(TableOf(w).Sort().SortSecondary, 1);
    EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"7", "9", "10", "----", "77"}));
    ClickHeader(w, 1, Qt::ControlModifier);
    EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"9", "7", "10", "----", "77"}));
    EXPECT_EQ(TableOf(w).Sort().ArrowSecondary, 1);
}

TEST_F(TableViewTest, ShiftClickCopiesTheColumnWithItsHeaderRows) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    ClickHeader(w, 2, Qt::ShiftModifier);
    // The empty second line is the second header row, and each line, the last included, ends in
    // CRLF.
    EXPECT_EQ(
        QApplication::clipboard()->text(),
        QStringLiteral("Имя\r\n\r\nБорисов\r\nАнтонов\r\nВасильев\r\nАнтонов\r\nДочерний\r\n"));
    EXPECT_EQ(TableOf(w).Sort().SortPrimary, -1);  // nothing sorted
}

TEST_F(TableViewTest, ResizedColumnIsStoredAndNotSorted) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    TableOf(w).horizontalHeader()->resizeSection(2, 140);
    // A click that follows a change of width must leave the rows unsorted. The new width ends up
    // in the column's object and reaches the file with SaveTask.
    ClickHeader(w, 2);
    EXPECT_EQ(Grid().Columns[2].ColumnObject->GetPropInt("WIDTH", 36), 140);
    EXPECT_EQ(TableOf(w).Sort().SortPrimary, -1);
    EXPECT_TRUE(Named<QAction>(w, "ToolButtonSave").isEnabled());
    ASSERT_TRUE(w.SaveTask());
    EXPECT_NE(ReadTaskFile("a.dat").find("WIDTH=140"), std::string::npos);
}

TEST_F(TableViewTest, SelectionCountShowsInTheStatusBar) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    TableOf(w).SelectGridRows(3, 5);
    // The panel may be filled later than the selection changes, so the test waits before comparing
    // the whole text.
    ASSERT_TRUE(WaitFor([&] { return PanelText(w, "StatusPanelSelection").contains(u'3'); }));
    EXPECT_EQ(PanelText(w, "StatusPanelSelection"), QStringLiteral("Выделение: 3"));
}

TEST_F(TableViewTest, ALoadedTaskStartsUnsortedInFileOrder) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    ClickHeader(w, 2);
    ClickHeader(w, 1, Qt::ControlModifier);
    // Proves that the sort changed the order; otherwise the same comparison after loading could
    // pass with nothing reset.
    ASSERT_NE(Column(w, 1), (std::vector<std::string>{"10", "9", "----", "7", "77"}));
    // Filling the chooser's fields takes the place of a choice in its window. The sorted order was
    // not saved, so LoadTask brings back the order in the file.
    w.Chooser().ChosenFolder = dir_;
    w.Chooser().ChosenFile = "a.dat";
    ASSERT_TRUE(w.LoadTask());
    EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"10", "9", "----", "7", "77"}));
    EXPECT_EQ(TableOf(w).Sort().SortPrimary, -1);
    EXPECT_EQ(TableOf(w).Sort().SortSecondary, -1);
    EXPECT_EQ(TableOf(w).Sort().ArrowPrimary, -1);
    for (const TableColumn& column : Grid().Columns)
        EXPECT_EQ(column.SortMark, 0);
    // The next click starts afresh: ascending, primary only.
    ClickHeader(w, 1);
    EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"7", "9", "10", "77", "----"}));
    // A plain click leaves the secondary key on the clicked column too, where it adds no ordering
    // of its own.
    EXPECT_EQ(TableOf(w).Sort().SortSecondary, 1);
}

TEST_F(TableViewTest, SavingWritesTheMetersInTheOrderOfTheTable) {
    Put("m.dat",
        "OBJECTS\r\n"
        "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; CHILD.TYPE=PLC_I_METER\r\n"
        "\t\tADDR=101; NAME=Г\r\n"
        "\t\tTYPE=COMMAND; NAME=команда\r\n"
        "\t\tADDR=102; NAME=В\r\n"
        "\t\tADDR=104; NAME=А\r\n"
        "\t\tADDR=113; NAME=Б\r\n"
        "INTERFACE\r\n"
        "\tTYPE=TABLE\r\n"
        "\t\tTYPE=COLUMN; TITLE=N; VALUE=NUM\r\n"
        "\t\tTYPE=COLUMN; TITLE=A; VALUE=PROPERTY; FILTER=ADDR\r\n"
        "\t\tTYPE=COLUMN; TITLE=B; VALUE=PROPERTY; FILTER=NAME\r\n"
        "LOG\r\n");
    MainWindow& w = Open("m.dat");
    ClickHeader(w, 2);
    ASSERT_EQ(Column(w, 1), (std::vector<std::string>{"104", "113", "102", "101"}));
    ClickTool(w, "ToolButtonSave");
    const std::string text = ReadTaskFile("m.dat");
    const auto at = [&](const char* what) { return text.find(what); };
    // The command stood between meters 101 and 102. After saving it comes ahead of all four
    // meters, which follow in the order of their names.
    EXPECT_LT(at("NAME=команда"), at("ADDR=104"));
    EXPECT_LT(at("ADDR=104"), at("ADDR=113"));
    EXPECT_LT(at("ADDR=113"), at("ADDR=102"));
    EXPECT_LT(at("ADDR=102"), at("ADDR=101"));
    // A missing text gives npos, the largest value, so the comparison above would also pass if
    // meter 101 had been lost.
    EXPECT_NE(at("ADDR=101"), std::string::npos);

    w.Chooser().ChosenFolder = dir_;
    w.Chooser().ChosenFile = "m.dat";
    ASSERT_TRUE(w.LoadTask());
    EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"104", "113", "102", "101"}));
    EXPECT_EQ(TableOf(w).Sort().ArrowPrimary, -1);
}

TEST_F(TableViewTest, TheHeaderMenuReachesEverySortTheModifiersDo) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    // Stamp-and-value cells in the name column: the stamps and the values disagree.
    const char* cells[] = {"02.03 09:00\t0100", "01.03 10:00\t0200", "03.03 08:00\t0050",
                           "04.03 07:00\t0300", "05.03 06:00\t0010"};
    for (int r = 2; r < Grid().RowCount(); ++r)
        Grid().Cell(2, r) = cells[r - 2];
    // The cells were written straight into the grid, past the view, so the view is reloaded before
    // it is used.
    TableOf(w).Reload();
    QHeaderView* header = TableOf(w).horizontalHeader();
    const QPoint on_names(header->sectionViewportPosition(2) + 5, 5);
    const auto values = [&] {
        std::vector<std::string> out;
        for (const std::string& cell : Column(w, 2))
            out.push_back(cell.substr(cell.find('\t') + 1));
        // Keeps the part after the tab. Without a tab, npos + 1 wraps to 0 and the whole cell is
        // kept.
        return out;
    };

    ChooseFromMenu(*header->viewport(), on_names, "PopupMenuStringGridDatHeader", "NSortByData");
    EXPECT_TRUE(TableOf(w).Sort().SortByData);
    EXPECT_EQ(values(), (std::vector<std::string>{"0010", "0050", "0100", "0200", "0300"}));
    EXPECT_TRUE(Named<QAction>(w, "ToolButtonSave").isEnabled());

    ChooseFromMenu(*header->viewport(), on_names, "PopupMenuStringGridDatHeader", "NSortColumn");
    EXPECT_FALSE(TableOf(w).Sort().SortByData);
    // A second sort on the same column turns the direction, even though the first was by data: the
    // stamps run from 05.03 down to 01.03, which puts their values in this order.
    EXPECT_EQ(values(), (std::vector<std::string>{"0010", "0300", "0050", "0100", "0200"}));

    const QPoint on_addresses(header->sectionViewportPosition(1) + 5, 5);
    ChooseFromMenu(*header->viewport(), on_addresses, "PopupMenuStringGridDatHeader",
                   "NSortSecondaryByData");
    EXPECT_EQ(TableOf(w).Sort().SortPrimary, 2);
    EXPECT_EQ(TableOf(w).Sort().SortSecondary, 1);
    // One flag serves the whole sort state: choosing by data for the secondary key turns it on
    // again, while the primary column stays 2.
    EXPECT_TRUE(TableOf(w).Sort().SortByData);

    ChooseFromMenu(*header->viewport(), on_names, "PopupMenuStringGridDatHeader", "NCopyColumn");
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Имя\r\n")));
}

}  // namespace
}  // namespace zentyl::testing
