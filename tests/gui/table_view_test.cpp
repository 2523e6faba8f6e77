#include <QClipboard>
#include <QHeaderView>

#include "core/model/node.h"
#include "gui/table_view.h"
#include "gui_support.h"

namespace zentyl::testing {
namespace {

class TableViewTest : public GuiTest {
  protected:
    void ClickHeader(MainWindow& w, int column, Qt::KeyboardModifiers mods = {}) {
        QHeaderView* header = w.Table().horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, mods, QPoint(x, 5));
    }
    std::vector<std::string> Column(MainWindow& w, int c) {
        std::vector<std::string> out;
        for (int r = 2; r < w.Grid().RowCount(); ++r)
            out.push_back(w.Grid().Cell(c, r));
        return out;
    }
};

TEST_F(TableViewTest, StartsWithTheTasksRowsAndAFixedNumberColumn) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    EXPECT_EQ(w.Grid().RowCount(), 7);
    EXPECT_TRUE(w.Grid().FixedColumns > 0);
    EXPECT_TRUE(w.Table().isColumnHidden(0));
    EXPECT_EQ(w.Table().model()->rowCount(), 5);
    EXPECT_EQ(w.Table().model()->index(1, 2).data().toString(), QStringLiteral("Антонов"));
    EXPECT_FALSE(w.SaveAction().isEnabled());
    EXPECT_TRUE(w.RunAction().isEnabled());
}

TEST_F(TableViewTest, HeaderClicksSortByPrimaryAndSecondaryKeys) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    ClickHeader(w, 1);
    EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"7", "9", "10", "77", "----"}));
    EXPECT_EQ(w.Sort().ArrowPrimary, 1);
    EXPECT_EQ(w.Grid().Columns[1].SortMark, 2);
    EXPECT_TRUE(w.SaveAction().isEnabled());

    ClickHeader(w, 1);
    EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"----", "77", "10", "9", "7"}));
    EXPECT_EQ(w.Grid().Columns[1].SortMark, 1);

    // Name first, then the address as the secondary key, descending on a second Ctrl+click.
    ClickHeader(w, 2);
    ClickHeader(w, 1, Qt::ControlModifier);
    EXPECT_EQ(w.Sort().SortPrimary, 2);
    EXPECT_EQ(w.Sort().SortSecondary, 1);
    EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"7", "9", "10", "----", "77"}));
    ClickHeader(w, 1, Qt::ControlModifier);
    EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"9", "7", "10", "----", "77"}));
    EXPECT_EQ(w.Sort().ArrowSecondary, 1);
}

TEST_F(TableViewTest, ShiftClickCopiesTheColumnWithItsHeaderRows) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    ClickHeader(w, 2, Qt::ShiftModifier);
    EXPECT_EQ(
        QApplication::clipboard()->text(),
        QStringLiteral("Имя\r\n\r\nБорисов\r\nАнтонов\r\nВасильев\r\nАнтонов\r\nДочерний\r\n"));
    EXPECT_EQ(w.Sort().SortPrimary, -1);  // nothing sorted
}

TEST_F(TableViewTest, ResizedColumnIsStoredAndNotSorted) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    w.Table().horizontalHeader()->resizeSection(2, 140);
    ClickHeader(w, 2);
    EXPECT_EQ(w.Grid().Columns[2].ColumnObject->GetPropInt("WIDTH", 36), 140);
    EXPECT_EQ(w.Sort().SortPrimary, -1);
    EXPECT_TRUE(w.SaveAction().isEnabled());
    ASSERT_TRUE(w.SaveTask());
    EXPECT_NE(ReadTaskFile("a.dat").find("WIDTH=140"), std::string::npos);
}

TEST_F(TableViewTest, SelectionCountShowsInTheStatusBar) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    w.Table().SelectGridRows(3, 5);
    w.SelectionTick();
    EXPECT_EQ(w.PanelText(6), QStringLiteral("Выделение: 3"));
}

}  // namespace
}  // namespace zentyl::testing
