/*
 * Edits, deletes and clears the objects of a loaded task through the window, then checks that the
 * object tree, the table rows, the Save button and the saved file agree. Each test writes a task
 * with Put, opens it and selects rows, since both the object view and the context menu act on the
 * selection. Typed text stays pending in the object view until focus leaves it, so tests of
 * editing end by moving focus to the table. Rows are counted from 2, after the two header rows.
 */
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>

#include "core/model/node.h"
#include "gui/object_view.h"
#include "gui/table_view.h"
#include "tests/gui/gui_support.h"

namespace zentyl::testing {
namespace {

class ObjectEditTest : public GuiTest {
  protected:
    // Makes the object view editable and replaces its text by typing.
    void TypeIntoObjectView(MainWindow& w, const QString& text) {
        ObjectView& view = ObjectViewOf(w);
        // The view's tab has to be in front before the view can take focus and receive the keys.
        TabsOf(w).setCurrentWidget(&view);
        view.setFocus();
        // Ctrl+E switches the view to editing; without it the typed keys would not change the
        // text.
        QTest::keyClick(&view, Qt::Key_E, Qt::ControlModifier);
        EXPECT_TRUE(view.Editable());
        view.selectAll();
        QTest::keyClick(&view, Qt::Key_Delete);
        // Typed line by line (the test keyboard knows ASCII only).
        const QStringList lines = text.split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            // Return goes between lines, not after the last: three lines take two presses and
            // leave no empty line at the end.
            if (i > 0) QTest::keyClick(&view, Qt::Key_Return);
            QTest::keyClicks(&view, lines[i]);
        }
    }
    // Looks in the name column and gives the first match, or -1 when there is none. For a name
    // that occurs twice, such as Антонов in SampleTask, the later row is not found.
    int RowOf(const std::string& name) {
        for (int r = 2; r < Grid().RowCount(); ++r) {
            if (Grid().Cell(2, r) == name) return r;
        }
        return -1;
    }
    // The table's context menu, as a right click on the selection opens it.
    void ChooseFromTableMenu(MainWindow& w, const char* item) {
        TableView& table = TableOf(w);
        ChooseFromMenu(*table.viewport(), QPoint(10, 5), "PopupMenuStringGridDat", item);
    }
};

TEST_F(ObjectEditTest, EditedObjectIsAppliedOnLeavingAndSaved) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    TableOf(w).SelectGridRows(2, 2);
    // The pointer is taken before the edit and read after it, so the test also requires the text
    // to be applied to the existing node and not to a replacement.
    TNode* meter = Grid().RowObject(2);
    ASSERT_EQ(ObjectViewOf(w).Shown(), meter);
    TypeIntoObjectView(w, QStringLiteral("TYPE=PLC_I_METER\nADDR=55\nNAME=Borisov"));
    TableOf(w).setFocus();  // leaving the view applies the text
    EXPECT_EQ(meter->GetProp("ADDR", ""), "55");
    EXPECT_EQ(Grid().Cell(1, 2), "55");
    EXPECT_TRUE(Named<QAction>(w, "ToolButtonSave").isEnabled());
    // The star reaches the caption with a delay, so it is waited for, while the Save button is
    // checked at once.
    ASSERT_TRUE(WaitFor([&] { return w.windowTitle().endsWith(QStringLiteral(" *")); }));
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" *")));

    ClickTool(w, "ToolButtonSave");
    EXPECT_FALSE(Named<QAction>(w, "ToolButtonSave").isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !w.windowTitle().endsWith(QStringLiteral(" *")); }));
    EXPECT_FALSE(w.windowTitle().endsWith(QStringLiteral(" *")));
    // The file is read back because the caption and button alone would not prove that the edit was
    // written.
    EXPECT_NE(ReadTaskFile("a.dat").find("ADDR=55; NAME=Borisov"), std::string::npos);
}

TEST_F(ObjectEditTest, PendingEditStaysWithItsObjectAcrossASort) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    TableOf(w).SelectGridRows(2, 2);
    TNode* edited = Grid().RowObject(2);
    TypeIntoObjectView(w, QStringLiteral("TYPE=PLC_I_METER\nADDR=10\nNAME=Changed"));
    // Sorting moves another object into the first row before the view is left.
    TableOf(w).HeaderClicked(2, Qt::NoModifier);
    // Sorted by name, Антонов comes before Борисов, so row 2 now holds another object than the one
    // being edited.
    TNode* now_first = Grid().RowObject(2);
    ASSERT_NE(now_first, edited);
    TableOf(w).SelectGridRows(2, 2);
    TableOf(w).setFocus();
    // The text must go to the node it was typed for, not to whatever row 2 holds when focus moves.
    EXPECT_EQ(edited->GetProp("NAME", ""), "Changed");
    EXPECT_EQ(now_first->GetProp("NAME", ""), "Антонов");
}

TEST_F(ObjectEditTest, DeletingANestedObjectsParentLeavesNoRowPointingIntoIt) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    const int parent_row = 5;  // ADDR=7, the parent of ADDR=77
    ASSERT_EQ(Grid().Cell(1, parent_row), "7");
    TableOf(w).SelectGridRows(parent_row, parent_row);
    ChooseFromTableMenu(w, "NDeleteObjectsSelected");
    // The meter with ADDR=7 and the one nested in it are gone, rows and objects alike.
    EXPECT_EQ(Grid().RowCount(), 5);
    EXPECT_EQ(RowOf("Дочерний"), -1);
    // Reading a property through every remaining row would expose a row still tied to a deleted
    // node.
    for (int r = 2; r < Grid().RowCount(); ++r) {
        EXPECT_NE(Grid().Cell(1, r), "7");
        EXPECT_NE(Grid().RowObject(r)->GetProp("NAME", ""), "");
    }
    EXPECT_TRUE(Named<QAction>(w, "ToolButtonSave").isEnabled());
    // repaint() draws at once, so the table is painted from its rows after the deletion and before
    // the save.
    TableOf(w).viewport()->repaint();
    ASSERT_TRUE(w.SaveTask());
    const std::string text = ReadTaskFile("a.dat");
    EXPECT_EQ(text.find("Дочерний"), std::string::npos);
    EXPECT_NE(text.find("Васильев"), std::string::npos);
}

TEST_F(ObjectEditTest, DeletingARangeClosesTheGap) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    // Rows 2 and 3 are Борисов and the first Антонов. Removing them takes the count from 7 to 5
    // and moves Васильев from row 4 to row 2, where the object view must follow.
    TableOf(w).SelectGridRows(2, 3);
    ChooseFromTableMenu(w, "NDeleteObjectsSelected");
    EXPECT_EQ(Grid().RowCount(), 5);
    EXPECT_EQ(Grid().Cell(2, 2), "Васильев");
    EXPECT_EQ(ObjectViewOf(w).Shown(), Grid().RowObject(2));
}

TEST_F(ObjectEditTest, ClearingDataKeepsAddressesAndDropsReadings) {
    Put("a.dat",
        "OBJECTS\r\n\tTYPE=PLC_I_METER; ADDR=0012; BINDATA=0102; T1-2011.03.01-0000=00001234\r\n"
        "\t\tTYPE=SEGMENT; RUN=YES; ANS=01; TIMEDATE=02; REQ=03\r\n"
        "INTERFACE\r\n\tTYPE=TABLE\r\n\t\tTYPE=COLUMN; TITLE=A; VALUE=PROPERTY; FILTER=ADDR\r\n");
    MainWindow& w = Open("a.dat");
    TableOf(w).SelectGridRows(2, 2);
    ChooseFromTableMenu(w, "NClearDataBase");
    TNode* meter = Grid().RowObject(2);
    // BINDATA and the T1 reading go, while TYPE and ADDR stay; the address remains text, so 0012
    // keeps its zeros. The nested segment is cleared too: it keeps RUN and loses ANS, TIMEDATE and
    // REQ.
    EXPECT_EQ(meter->Props, (std::vector<std::string>{"TYPE=PLC_I_METER", "ADDR=0012"}));
    EXPECT_EQ(meter->Child(0)->Props, (std::vector<std::string>{"TYPE=SEGMENT", "RUN=YES"}));
    EXPECT_TRUE(Named<QAction>(w, "ToolButtonSave").isEnabled());
}

TEST_F(ObjectEditTest, ReadOnlyTaskNeverOffersToSave) {
    const auto path = Put("a.dat", SampleTask());
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    MainWindow& w = Open("a.dat");
    EXPECT_FALSE(Named<QAction>(w, "ToolButtonRefresh").isEnabled());
    TableOf(w).SelectGridRows(2, 2);
    // Deleting is still offered for a read-only task, since ChooseFromMenu throws on a disabled
    // item. The change is made in memory, yet Save must stay disabled.
    ChooseFromTableMenu(w, "NDeleteObjectsSelected");
    EXPECT_FALSE(Named<QAction>(w, "ToolButtonSave").isEnabled());
}

}  // namespace
}  // namespace zentyl::testing
