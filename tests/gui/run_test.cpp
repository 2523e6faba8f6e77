/*
 * Starts task runs from the main window's run button and checks what the operator sees while a run
 * lasts and what it leaves behind: outcome, saved task file, history line, panels, scroll
 * position, cursor. Most tests hand StartRun an exchange routine that executes on the run's worker
 * thread, while the test body keeps the GUI thread alive by polling with WaitFor. Flags and
 * counters shared by the two threads are std::atomic. Outcome and files are read after waiting for
 * the run to end or, when the window was closed, for it to vanish.
 */
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <atomic>
#include <thread>

#include "core/model/launch_history.h"
#include "gui/object_view.h"
#include "gui/table_view.h"
#include "gui/text_views.h"
#include "tests/gui/gui_support.h"

namespace zentyl::testing {
namespace {

// An exchange that reports itself and then waits until it is stopped.
void WaitUntilStopped(AppContext& app, Pump& pump) {
    app.Log.LogMessage("обмен начат", LogInfo);
    // The loop has no exit of its own: only an exception leaving PumpWait ends it, so an exchange
    // like this must be stopped by the test.
    for (;;)
        pump.PumpWait(50);
}

class RunTest : public GuiTest {
  protected:
    // The exchange has to be set before the click, because the click starts the run. The check
    // after it demands a run in progress, so tests in which the start is refused open the task and
    // click for themselves.
    MainWindow& StartRun(ExchangeRoutine exchange) {
        Put("a.dat", SampleTask());
        MainWindow& w = Open("a.dat");
        SetExchange(*desktop_, std::move(exchange));
        ClickTool(w, "ToolButtonRefresh");
        EXPECT_TRUE(w.RunInProgress());
        return w;
    }
    // Flushes the view before each search, so it can be polled from WaitFor while the worker is
    // still logging.
    bool ProtocolHas(MainWindow& w, const QString& text) {
        ProtocolOf(w).Flush();
        return ProtocolOf(w).toPlainText().contains(text);
    }
};

TEST_F(RunTest, EscStopsARunAndTheResultsAreSaved) {
    MainWindow& w = StartRun(WaitUntilStopped);
    // The protocol grows while the worker runs; the table is hidden meanwhile.
    ASSERT_TRUE(WaitFor([&] { return ProtocolHas(w, QStringLiteral("обмен начат")); }));
    EXPECT_FALSE(TableOf(w).isVisible());
    EXPECT_FALSE(TabsOf(w).isTabVisible(TabsOf(w).indexOf(&ObjectViewOf(w))));
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    EXPECT_EQ(LastOutcome(), "User Stop");
    EXPECT_TRUE(TableOf(w).isVisible());
    EXPECT_TRUE(ProtocolHas(
        w, QStringLiteral("ПРЕДУПРЕЖДЕНИЕ ... Выполнение задания прервано пользователем.")));
    EXPECT_TRUE(ProtocolHas(w, QStringLiteral("Задание 'a.dat' выполнено.")));
    const std::string saved = ReadTaskFile("a.dat");
    // The stop warning must be in the saved file as well as on the screen, so the file has to be
    // written after the warning is logged.
    EXPECT_NE(saved.find("прервано пользователем"), std::string::npos);
    const auto history = ReadLaunchHistory(dir_);
    ASSERT_EQ(history.size(), 1u);
    // The fields of a history line are separated by tabs; the task name is followed directly by
    // the outcome.
    EXPECT_NE(history[0].find("\ta.dat\tUser Stop\t"), std::string::npos) << history[0];
    EXPECT_EQ(HistoryListOf(w).topLevelItemCount(), 1);
}

TEST_F(RunTest, RunButtonWhileRunningStops) {
    MainWindow& w = StartRun(WaitUntilStopped);
    ASSERT_TRUE(WaitFor([&] { return ProtocolHas(w, QStringLiteral("обмен начат")); }));
    // The button that started the run is clicked again; while a run is in progress it means stop.
    ClickTool(w, "ToolButtonRefresh");
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    EXPECT_EQ(LastOutcome(), "User Stop");
}

TEST_F(RunTest, WindowStaysResponsiveDuringPlainSleeps) {
    // The exchange sleeps without using the pump, so nothing in it lets the GUI breathe. The 10 ms
    // timer must fire well inside the 400 ms sleep: if the GUI thread were blocked, the timer
    // would come only after the run and the RunInProgress check below would fail. Keep the sleep
    // much longer than the timer.
    MainWindow& w = StartRun(
        [](AppContext&, Pump&) { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
    bool timer_fired = false;
    QTimer::singleShot(10, [&] { timer_fired = true; });
    ASSERT_TRUE(WaitFor([&] { return timer_fired; }));
    EXPECT_TRUE(w.RunInProgress());
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    EXPECT_EQ(LastOutcome(), "Passed");
}

TEST_F(RunTest, StatusBarShowsCountersAndQueueSizesOfTheWorker) {
    MainWindow& w = StartRun([](AppContext& app, Pump& pump) {
        app.Log.LogMessage("осторожно", LogWarning);
        for (;;)
            pump.PumpWait(20);
    });
    // The panels follow the worker's counters on the clock's next tick.
    ASSERT_TRUE(WaitFor([&] {
        // For the conveyor panel only the prefix is awaited; its exact numbers are compared
        // afterwards, so a wrong count fails at once and shows the actual text instead of running
        // into the timeout.
        return PanelText(w, "StatusPanelWarnings") == QStringLiteral("Предупреждений: 1") &&
               PanelText(w, "StatusPanelConveyor").startsWith(QStringLiteral("Конвейер: "));
    }));
    EXPECT_EQ(PanelText(w, "StatusPanelWarnings"), QStringLiteral("Предупреждений: 1"));
    EXPECT_EQ(PanelText(w, "StatusPanelConveyor"), QStringLiteral("Конвейер: 0/0"));
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
}

TEST_F(RunTest, AFailingExchangeIsAbortedAndStillSaved) {
    MainWindow& w = StartRun([](AppContext&, Pump&) { throw std::runtime_error("порт занят"); });
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    EXPECT_EQ(LastOutcome(), "Aborted");
    // The text of the exception thrown by the exchange must reach the saved task file.
    EXPECT_NE(ReadTaskFile("a.dat").find("порт занят"), std::string::npos);
    EXPECT_TRUE(Named<QAction>(w, "ToolButtonRefresh").isEnabled());
}

TEST_F(RunTest, ClosingDuringARunStopsItAndClosesAfterSaving) {
    MainWindow& w = StartRun(WaitUntilStopped);
    ASSERT_TRUE(WaitFor([&] { return ProtocolHas(w, QStringLiteral("обмен начат")); }));
    // close() returns false because the window refuses to close during the run. The same call must
    // still stop the run, and the window then closes by itself with no second request.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    // Checked without further waiting: once the window is gone, the outcome and the file must
    // already be in place.
    EXPECT_EQ(LastOutcome(), "User Stop");
    EXPECT_NE(ReadTaskFile("a.dat").find("прервано пользователем"), std::string::npos);
}

TEST_F(RunTest, ChangedFileQuestionCancelLeavesNoHistoryLine) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    // The file was written only a moment ago, so its time is moved five seconds ahead to differ
    // clearly from the one seen at opening.
    std::filesystem::last_write_time(
        dir_ / "a.dat", std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    dialogs_.answers = {QMessageBox::Cancel};
    ClickTool(w, "ToolButtonRefresh");
    EXPECT_FALSE(w.RunInProgress());
    ASSERT_EQ(dialogs_.asked.size(), 1);
    EXPECT_TRUE(dialogs_.asked[0].startsWith(QStringLiteral("ВНИМАНИЕ! Файл задания\r\n'")));
    EXPECT_TRUE(ReadLaunchHistory(dir_).empty());
}

TEST_F(RunTest, MissingTaskFileIsOneErrorLine) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    // The task is already open when its file disappears, so the error has to come from the start
    // of the run, not from opening.
    std::filesystem::remove(dir_ / "a.dat");
    ClickTool(w, "ToolButtonRefresh");
    EXPECT_FALSE(w.RunInProgress());
    EXPECT_TRUE(ProtocolHas(w, QStringLiteral("ОШИБКА ... Файл задания'")));
}

TEST_F(RunTest, AfterTheFirstRunTheArchiveTabShowsTheCopyAndTheTaskTextIsTheSavedFile) {
    MainWindow& w = StartRun([](AppContext& app, Pump&) { app.Log.LogMessage("обмен", LogInfo); });
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    QTabWidget& tabs = TabsOf(w);
    QTreeWidget& archives = ArchiveListOf(w);
    EXPECT_TRUE(tabs.isTabVisible(tabs.indexOf(&archives)));
    ASSERT_EQ(archives.topLevelItemCount(), 2);
    EXPECT_EQ(archives.topLevelItem(0)->text(0), QStringLiteral("Master-file"));
    EXPECT_TRUE(archives.topLevelItem(1)->text(2).endsWith(QStringLiteral("] a.dat")));
    LineView& text = Named<LineView>(w, "MemoDat");
    text.Flush();
    QString saved = ToQ(ReadTaskFile("a.dat"));
    // toPlainText separates lines with a bare newline and has none after the last. A file
    // "a\r\nb\r\n" becomes "a\nb\n", which equals the view's "a\nb" plus the newline added in the
    // comparison.
    saved.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(text.toPlainText() + QStringLiteral("\n"), saved);
    EXPECT_TRUE(text.toPlainText().startsWith(QStringLiteral("// Файл 'a.dat' от ")));
}

TEST_F(RunTest, TheProtocolKeepsItsLastLineInSightUnlessTheOperatorScrolledUp) {
    std::atomic<int> written{0};
    MainWindow& w = StartRun([&written](AppContext& app, Pump& pump) {
        for (int i = 0;; ++i) {
            app.Log.LogMessage("строка " + std::to_string(i), LogInfo);
            // Set after the line is logged, so the count never includes a line that is still to
            // come.
            written = i + 1;
            pump.PumpWait(5);
        }
    });
    LineView& protocol = ProtocolOf(w);
    QScrollBar* bar = protocol.verticalScrollBar();
    // Counts from the moment of the call: with 40 lines written, grown_by(50) waits until both the
    // worker and the flushed view have reached 90. The view may hold other lines too, hence "at
    // least".
    const auto grown_by = [&](int lines) {
        const int target = written + lines;
        return WaitFor([&] {
            protocol.Flush();
            return written >= target && protocol.LineCount() >= target;
        });
    };
    ASSERT_TRUE(grown_by(100));
    // Without a scroll range both value and maximum would be 0 and the next check would pass
    // without proving anything.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // The operator scrolls up: the view stays where he put it while lines arrive.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_TRUE(grown_by(50));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_GT(bar->maximum(), 0);

    // Back at the bottom it follows again.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_TRUE(grown_by(50));
    EXPECT_EQ(bar->value(), bar->maximum());

    // After the run the summary, at the end, is in sight.
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    // Gives the event loop a moment to bring the last lines into the view before the position is
    // read.
    QTest::qWait(20);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(RunTest, AfterARunTheTimerPanelStandsStillAndTheQueuesShowEmpty) {
    MainWindow& w = StartRun([this](AppContext&, Pump& pump) {
        // A request waits in the queue while the run lasts.
        desktop_->Session().GetConveyor().AddRequest(RequestRecord{});
        for (;;)
            pump.PumpWait(20);
    });
    ASSERT_TRUE(WaitFor(
        [&] { return PanelText(w, "StatusPanelConveyor") == QStringLiteral("Конвейер: 1/0"); }));
    QString queues_at_end;
    // Connected before Esc so the signal cannot be missed. It records the panel at the moment
    // RunFinished is emitted, which shows that the queues already read empty by then, although the
    // exchange never took its request out.
    QObject::connect(&w, &MainWindow::RunFinished, &w,
                     [&] { queues_at_end = PanelText(w, "StatusPanelConveyor"); });
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    EXPECT_EQ(queues_at_end, QStringLiteral("Конвейер: 0/0"));
    const QString timer = PanelText(w, "StatusPanelTimer");
    EXPECT_TRUE(timer.startsWith(QStringLiteral("Таймер: "))) << FromQ(timer);
    QTest::qWait(2500);  // two seconds: a running timer would have counted on
    EXPECT_EQ(PanelText(w, "StatusPanelTimer"), timer);
}

// The exchange asks for the busy cursor from the worker thread (as connecting to a TCP gate
// does): the window shows the hourglass while it is held and the normal cursor afterwards.
TEST_F(RunTest, TheBusyCursorOfTheExchangeShowsOnTheWindowAndGoesAgain) {
    std::atomic<bool> seen{false};
    MainWindow& w = StartRun([&](AppContext& app, Pump& pump) {
        // The cursor is held for the lifetime of this object, so it is released when the exchange
        // returns.
        const BusyCursor busy(app.ui);
        // Holds on until the GUI thread has seen the cursor, but for at most 1500 waits of 20 ms,
        // so the run ends even if the cursor never shows.
        for (int waited = 0; !seen && waited < 30000; waited += 20)
            pump.PumpWait(20);
    });
    ASSERT_TRUE(WaitFor(
        [] {
            // overrideCursor() is null while no override is set, so the pointer is tested before
            // its shape.
            const QCursor* cursor = QApplication::overrideCursor();
            return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
        },
        30000));
    seen = true;
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }, 30000));
    EXPECT_EQ(LastOutcome(), "Passed");
    // Polled, because the cursor may be restored slightly after RunInProgress turns false.
    EXPECT_TRUE(WaitFor([] { return QApplication::overrideCursor() == nullptr; }));
}

// For the whole run the window shows the arrow with the hourglass (it still answers: Stop,
// Esc), and the default cursor once the run is over, however it ended.
enum class RunEnding { Returns, Throws, Esc };
// One way for a run to end: name becomes part of the test's name, ending tells the test body what
// to do, and outcome is the text LastOutcome must give.
struct RunCursorCase {
    const char* name;
    RunEnding ending;
    const char* outcome;
};

// RunTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class RunCursor : public RunTest, public ::testing::WithParamInterface<RunCursorCase> {};

TEST_P(RunCursor, ShowsTheStartingCursorUntilTheRunEnds) {
    const RunCursorCase& c = GetParam();
    std::atomic<bool> seen{false};
    MainWindow& w = StartRun([&](AppContext&, Pump& pump) {
        for (int waited = 0; !seen && waited < 30000; waited += 20)
            pump.PumpWait(20);
        if (c.ending == RunEnding::Throws) throw std::runtime_error("порт исчез");
    });
    ASSERT_TRUE(WaitFor(
        [] {
            const QCursor* cursor = QApplication::overrideCursor();
            return cursor != nullptr && cursor->shape() == Qt::BusyCursor;
        },
        30000));
    // With Esc, seen stays false, so the exchange is still waiting when the key arrives. Setting
    // it could let the exchange return first and the run end as "Passed".
    if (c.ending == RunEnding::Esc) {
        QTest::keyClick(&w, Qt::Key_Escape);
    } else {
        seen = true;
    }
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }, 30000));
    EXPECT_EQ(LastOutcome(), c.outcome);
    EXPECT_TRUE(WaitFor([] { return QApplication::overrideCursor() == nullptr; }));
}

// Test names may hold only letters, digits and underscores and must be unique, so name is kept
// apart from outcome: "User Stop" has a space and could not serve.
INSTANTIATE_TEST_SUITE_P(Run, RunCursor,
                         ::testing::Values(RunCursorCase{"Passed", RunEnding::Returns, "Passed"},
                                           RunCursorCase{"Aborted", RunEnding::Throws, "Aborted"},
                                           RunCursorCase{"Stopped", RunEnding::Esc, "User Stop"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentyl::testing
