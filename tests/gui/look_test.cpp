// How the window looks whatever the desktop's font and language: Qt's own buttons and dialogs in
// Russian, status panels, list columns and the halves of data cells sized from the font.
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTranslator>
#include <QTreeWidget>
#include <algorithm>

#include "core/model/text.h"
#include "gui/status_panel.h"
#include "gui/table_view.h"
#include "gui/text_views.h"
#include "tests/gui/gui_support.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

class LookTest : public GuiTest {};

// The box is never shown; its button takes its text from the translators installed at the moment
// of construction. That makes each call a probe of the current state.
QString ButtonText(QMessageBox::StandardButton which) {
    QMessageBox box(QMessageBox::Warning, QString(), QString(), which);
    return box.button(which)->text();
}

TEST_F(LookTest, QtsOwnButtonsSpeakRussianAndFallBackQuietly) {
    // Without Qt's Russian catalogue the checks below would fail for a reason outside the program,
    // so its presence is asserted first.
    ASSERT_TRUE(QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                                  QStringLiteral("/qtbase_ru.qm")))
        << "Qt's translations are not installed (scripts/deps installs them)";
    {
        Start();
        EXPECT_EQ(ButtonText(QMessageBox::Yes), QStringLiteral("&Да"));
        EXPECT_EQ(ButtonText(QMessageBox::No), QStringLiteral("&Нет"));
        EXPECT_EQ(ButtonText(QMessageBox::Cancel), QStringLiteral("Отмена"));
        // Destroying the desktop must also take its translator away, which the next check sees in
        // the return to English.
        desktop_.reset();
    }
    EXPECT_EQ(ButtonText(QMessageBox::Yes), QStringLiteral("&Yes"));  // gone with the program
    QTranslator translator;
    // A folder without a catalogue gives false and leaves the button texts as they were.
    EXPECT_FALSE(InstallQtTranslations(translator, ToQ(PathToUtf8(dir_ / "nowhere"))));
    EXPECT_EQ(ButtonText(QMessageBox::Yes), QStringLiteral("&Yes"));
}

TEST_F(LookTest, StatusPanelsShowTheirWholeTextAndGiveWayInANarrowWindow) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    const QList<StatusPanel*> panels = w.findChildren<StatusPanel*>();
    ASSERT_EQ(panels.size(), 7);
    // The clock and selection panels get their texts a little after the window opens; measuring
    // earlier could compare widths with empty strings.
    ASSERT_TRUE(WaitFor([&] {
        return PanelText(w, "StatusPanelClock").contains(QStringLiteral("дата")) &&
               PanelText(w, "StatusPanelSelection").startsWith(QStringLiteral("Выделение"));
    }));
    QTest::qWait(50);
    for (const StatusPanel* panel : panels) {
        // The frame is added here and taken off again in the check, so the contents must be at
        // least as wide as the text: an advance of 80 with a frame of 1 gives 82, and 80 is
        // required.
        const int needed =
            QFontMetrics(panel->font()).horizontalAdvance(panel->text()) + 2 * panel->frameWidth();
        EXPECT_GE(panel->contentsRect().width(), needed - 2 * panel->frameWidth())
            << FromQ(panel->objectName()) << " '" << FromQ(panel->text()) << "' " << panel->width();
    }
    // Narrow: the panels share what there is, each within its own frame.
    w.resize(420, w.height());
    QTest::qWait(50);
    QList<StatusPanel*> ordered = panels;
    // findChildren follows the object tree, not the screen, so the panels are sorted by x before
    // neighbours are compared.
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    for (int i = 0; i + 1 < ordered.size(); ++i) {
        // QRect::right() is left + width - 1: a panel at 0 with width 60 ends at 59, and its
        // neighbour may start at 60.
        EXPECT_LE(ordered[i]->geometry().right(), ordered[i + 1]->geometry().left())
            << FromQ(ordered[i]->objectName());
    }
    EXPECT_LE(ordered.back()->geometry().right(), w.statusBar()->width());
}

TEST_F(LookTest, ListColumnsFitTheirDates) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    SetExchange(*desktop_, [](AppContext& app, Pump&) { app.Log.LogMessage("обмен", LogInfo); });
    // The run gives both lists something to show. The assertion on the item count keeps the loops
    // below from passing on an empty list.
    ClickTool(w, "ToolButtonRefresh");
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    for (QTreeWidget* list : {&ArchiveListOf(w), &HistoryListOf(w)}) {
        ASSERT_GT(list->topLevelItemCount(), 0) << FromQ(list->objectName());
        const QFontMetrics metrics(list->font());
        // The last column is left out: with three columns, 0 and 1 are measured.
        for (int c = 0; c + 1 < list->columnCount(); ++c) {
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const QString text = list->topLevelItem(i)->text(c);
                // Six pixels are asked for beyond the text, so a date 100 pixels wide needs a
                // column of at least 106.
                EXPECT_GE(list->columnWidth(c), metrics.horizontalAdvance(text) + 6)
                    << FromQ(list->objectName()) << " column " << c << " '" << FromQ(text) << "'";
            }
        }
    }
}

TEST_F(LookTest, TimeStampHalvesOfTheExampleFitTheirCellsWithRoomToSpare) {
    // The variable must be set by whoever starts the tests. The example is copied into the test
    // folder, so the program works on the copy and the source tree stays as it is.
    const char* source = std::getenv("ZENTYL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    fs::copy_file(fs::path(source) / "examples" / "demo.dat", dir_ / "demo.dat");
    MainWindow& w = Open("demo.dat");
    TableView& table = TableOf(w);
    const QFontMetrics metrics(table.font());
    int halves = 0;
    // Rows 0 and 1 are headers, and Cell takes the column before the row.
    for (int r = 2; r < Grid().RowCount(); ++r) {
        for (int c = 0; c < Grid().ColumnCount(); ++c) {
            const QString text = ToQ(Grid().Cell(c, r));
            // A tab splits a cell into two halves, each drawn in half the column. For "ab\tcd" the
            // tab is at 2, giving "ab" and "cd"; cells without a tab are skipped.
            const qsizetype tab = text.indexOf(QLatin1Char('\t'));
            if (tab < 0) continue;
            ++halves;
            // Integer division rounds down, so a column of 121 pixels allows 60 for a half, of
            // which the text may take 54.
            const int half = table.columnWidth(c) / 2;
            for (const QString& part : {text.left(tab), text.mid(tab + 1)}) {
                // Three pixels of air on either side, as the cell's alignment margins have.
                EXPECT_LE(metrics.horizontalAdvance(part) + 6, half)
                    << "column " << c << " '" << FromQ(part) << "'";
            }
        }
    }
    // Fails if no cell held a tab, since the loop would then have checked nothing.
    EXPECT_GT(halves, 0);
}

}  // namespace
}  // namespace zentyl::testing
