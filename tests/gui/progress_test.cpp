// The progress window: it comes with long operations (loading, building the table, sorting) and
// goes when they end, however they end; it stands in the middle of the screen.
#include <QHeaderView>

#include "gui/progress_window.h"
#include "gui/table_view.h"
#include "gui/text_views.h"
#include "tests/gui/gui_support.h"

namespace zentyl::testing {
namespace {

// Remembers the text the progress window showed each time it went away.
class HideRecorder : public QObject {
  public:
    explicit HideRecorder(ProgressWindow& window) : window_(window) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) texts.append(window_.Text());
        return false;
    }
    QStringList texts;

  private:
    ProgressWindow& window_;
};

class ProgressTest : public GuiTest {
  protected:
    MainWindow& RunQuickly(MainWindow& w) {
        SetExchange(*desktop_,
                    [](AppContext& app, Pump&) { app.Log.LogMessage("обмен", LogInfo); });
        ClickTool(w, "ToolButtonRefresh");
        EXPECT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
        return w;
    }
    void ClickHeader(MainWindow& w, int column) {
        QHeaderView* header = TableOf(w).horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    }
};

TEST_F(ProgressTest, TheProgressWindowIsGoneAfterARun) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    HideRecorder hides(desktop_->Progress());
    RunQuickly(w);
    EXPECT_EQ(LastOutcome(), "Passed");
    // The table was rebuilt after the run (with its progress), and the window went with it.
    EXPECT_TRUE(hides.texts.contains(QStringLiteral("Построение таблицы")));
    EXPECT_FALSE(desktop_->Progress().isVisible());
    // Later commands do not bring it back.
    TableOf(w).SelectGridRows(2, 2);
    ASSERT_TRUE(w.SaveTask());
    EXPECT_FALSE(desktop_->Progress().isVisible());
}

TEST_F(ProgressTest, TheProgressWindowGoesAlsoWhenBuildingTheTableFails) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    ClickHeader(w, 1);  // a sort key, so the rebuild after the run sorts again
    desktop_->Session().SortTable = [](DataTable&) { throw std::runtime_error("сбой сортировки"); };
    RunQuickly(w);
    ProtocolOf(w).Flush();
    EXPECT_TRUE(ProtocolOf(w).toPlainText().contains(QStringLiteral("сбой сортировки")));
    EXPECT_FALSE(desktop_->Progress().isVisible());
}

TEST_F(ProgressTest, SortingShowsItsProgressAndPutsItAway) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    HideRecorder hides(desktop_->Progress());
    ClickHeader(w, 2);
    EXPECT_EQ(Grid().Cell(2, 2), "Антонов");
    // The sort's text begins with a Latin C.
    EXPECT_EQ(hides.texts, QStringList{QStringLiteral("Cортировка")});
    EXPECT_EQ(hides.texts.value(0).at(0), QLatin1Char('C'));
    EXPECT_FALSE(desktop_->Progress().isVisible());
}

TEST_F(ProgressTest, TheProgressWindowStandsInTheMiddleOfTheScreen) {
    Start();
    ProgressWindow& progress = desktop_->Progress();
    progress.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    EXPECT_TRUE(CentredOnScreen(progress));
    progress.hide();
}

}  // namespace
}  // namespace zentyl::testing
