#include <QTabWidget>
#include <QTreeWidget>
#include <thread>

#include "core/model/launch_history.h"
#include "gui/object_view.h"
#include "gui/table_view.h"
#include "gui/text_views.h"
#include "gui_support.h"

namespace zentyl::testing {
namespace {

// An exchange that reports itself and then waits until it is stopped.
void WaitUntilStopped(AppContext& app, Pump& pump) {
    app.Log.LogMessage("обмен начат", LogInfo);
    for (;;)
        pump.PumpWait(50);
}

class RunTest : public GuiTest {
  protected:
    MainWindow& StartRun(ExchangeRoutine exchange) {
        Put("a.dat", SampleTask());
        MainWindow& w = Open("a.dat");
        w.SetExchange(std::move(exchange));
        w.RunAction().trigger();
        EXPECT_TRUE(w.RunInProgress());
        return w;
    }
    bool ProtocolHas(MainWindow& w, const QString& text) {
        w.Protocol().Flush();
        return w.Protocol().toPlainText().contains(text);
    }
};

TEST_F(RunTest, EscStopsARunAndTheResultsAreSaved) {
    MainWindow& w = StartRun(WaitUntilStopped);
    // The protocol grows while the worker runs; the table is hidden meanwhile.
    ASSERT_TRUE(WaitFor([&] { return ProtocolHas(w, QStringLiteral("обмен начат")); }));
    EXPECT_FALSE(w.Table().isVisible());
    EXPECT_FALSE(w.Tabs().isTabVisible(w.Tabs().indexOf(&w.ObjectEditor())));
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    EXPECT_EQ(w.LastOutcome(), "User Stop");
    EXPECT_TRUE(w.Table().isVisible());
    EXPECT_TRUE(ProtocolHas(
        w, QStringLiteral("ПРЕДУПРЕЖДЕНИЕ ... Выполнение задания прервано пользователем.")));
    EXPECT_TRUE(ProtocolHas(w, QStringLiteral("Задание 'a.dat' выполнено.")));
    const std::string saved = ReadTaskFile("a.dat");
    EXPECT_NE(saved.find("прервано пользователем"), std::string::npos);
    const auto history = ReadLaunchHistory(dir_);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_NE(history[0].find("\ta.dat\tUser Stop\t"), std::string::npos) << history[0];
    EXPECT_EQ(w.HistoryList().topLevelItemCount(), 1);
}

TEST_F(RunTest, RunButtonWhileRunningStops) {
    MainWindow& w = StartRun(WaitUntilStopped);
    ASSERT_TRUE(WaitFor([&] { return ProtocolHas(w, QStringLiteral("обмен начат")); }));
    w.RunAction().trigger();
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    EXPECT_EQ(w.LastOutcome(), "User Stop");
}

TEST_F(RunTest, WindowStaysResponsiveDuringPlainSleeps) {
    MainWindow& w = StartRun(
        [](AppContext&, Pump&) { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
    bool timer_fired = false;
    QTimer::singleShot(10, [&] { timer_fired = true; });
    ASSERT_TRUE(WaitFor([&] { return timer_fired; }));
    EXPECT_TRUE(w.RunInProgress());
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    EXPECT_EQ(w.LastOutcome(), "Passed");
}

TEST_F(RunTest, StatusBarShowsCountersAndQueueSizesOfTheWorker) {
    MainWindow& w = StartRun([](AppContext& app, Pump& pump) {
        app.Log.LogMessage("осторожно", LogWarning);
        for (;;)
            pump.PumpWait(20);
    });
    ASSERT_TRUE(WaitFor([&] { return w.Counters().Warnings.load() == 1; }));
    w.ClockTick();
    EXPECT_EQ(w.PanelText(2), QStringLiteral("Предупреждений: 1"));
    EXPECT_EQ(w.PanelText(5), QStringLiteral("Конвейер: 0/0"));
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
}

TEST_F(RunTest, AFailingExchangeIsAbortedAndStillSaved) {
    MainWindow& w = StartRun([](AppContext&, Pump&) { throw std::runtime_error("порт занят"); });
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    EXPECT_EQ(w.LastOutcome(), "Aborted");
    EXPECT_NE(ReadTaskFile("a.dat").find("порт занят"), std::string::npos);
    EXPECT_TRUE(w.RunAction().isEnabled());
}

TEST_F(RunTest, ClosingDuringARunStopsItAndClosesAfterSaving) {
    MainWindow& w = StartRun(WaitUntilStopped);
    ASSERT_TRUE(WaitFor([&] { return ProtocolHas(w, QStringLiteral("обмен начат")); }));
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(w.LastOutcome(), "User Stop");
    EXPECT_NE(ReadTaskFile("a.dat").find("прервано пользователем"), std::string::npos);
}

TEST_F(RunTest, ChangedFileQuestionCancelLeavesNoHistoryLine) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    std::filesystem::last_write_time(
        dir_ / "a.dat", std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    dialogs_.answers = {QMessageBox::Cancel};
    w.RunAction().trigger();
    EXPECT_FALSE(w.RunInProgress());
    ASSERT_EQ(dialogs_.asked.size(), 1);
    EXPECT_TRUE(dialogs_.asked[0].startsWith(QStringLiteral("ВНИМАНИЕ! Файл задания\r\n'")));
    EXPECT_TRUE(ReadLaunchHistory(dir_).empty());
}

TEST_F(RunTest, MissingTaskFileIsOneErrorLine) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    std::filesystem::remove(dir_ / "a.dat");
    w.RunAction().trigger();
    EXPECT_FALSE(w.RunInProgress());
    EXPECT_TRUE(ProtocolHas(w, QStringLiteral("ОШИБКА ... Файл задания'")));
}

}  // namespace
}  // namespace zentyl::testing
