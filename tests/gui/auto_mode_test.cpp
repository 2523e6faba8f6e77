/*
 * Drives the main window through an unattended sequence of tasks named on the command line and
 * checks what it leaves behind: launch history, dialogs, window state and exit code. Each test
 * puts its files in the test folder, calls StartAuto and then processes events through WaitFor
 * until the AutoModeFinished signal sets finished_. History and exit code are read after that
 * point, when the sequence has ended. The pause length decides whether a test can step in between
 * the loading of a task and its run.
 */
#include "core/model/launch_history.h"
#include "tests/gui/gui_support.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

class AutoModeTest : public GuiTest {
  protected:
    // The signal is connected before StartAutoMode, so even a sequence that ends at once sets
    // finished_. The lambda keeps a pointer to the fixture, which holds because TearDown destroys
    // the window while the fixture is still alive.
    MainWindow& StartAuto(const std::vector<std::string>& args, int pause_ms) {
        MainWindow& w = Start(args).Window();
        w.SetAutoPause(pause_ms);
        SetExchange(*desktop_,
                    [](AppContext& app, Pump&) { app.Log.LogMessage("обмен", LogInfo); });
        QObject::connect(&w, &MainWindow::AutoModeFinished, [this] { finished_ = true; });
        w.show();
        w.StartAutoMode();
        return w;
    }
    bool finished_ = false;
};

TEST_F(AutoModeTest, RunsEveryTaskInTurnAndCloses) {
    Put("a.dat", SampleTask());
    Put("b.dat", SampleTask());
    MainWindow& w = StartAuto({(dir_ / "a.dat").string(), "/x", (dir_ / "b.dat").string()}, 0);
    ASSERT_TRUE(WaitFor([&] { return finished_; }));
    EXPECT_FALSE(w.isVisible());
    const auto history = ReadLaunchHistory(dir_);
    ASSERT_EQ(history.size(), 2u);
    // The newest launch comes first, so b.dat, which ran second, is at index 0. The "/x" between
    // the two names adds no entry of its own.
    EXPECT_NE(history[0].find("\tb.dat\tPassed"), std::string::npos);
    EXPECT_NE(history[1].find("\ta.dat\tPassed"), std::string::npos);
    EXPECT_TRUE(dialogs_.asked.isEmpty());
    EXPECT_EQ(w.AutoModeExitCode(), 0);
}

// A task named on the command line that is not there: the sequence goes on with the next one,
// and the program does not end as if all had been served.
TEST_F(AutoModeTest, AMissingTaskMakesTheProgramEndWithAFailureCode) {
    Put("b.dat", SampleTask());
    MainWindow& w = StartAuto({(dir_ / "a.dat").string(), (dir_ / "b.dat").string()}, 0);
    ASSERT_TRUE(WaitFor([&] { return finished_; }));
    EXPECT_FALSE(w.isVisible());
    const auto history = ReadLaunchHistory(dir_);
    // The missing a.dat leaves no launch record, so the single entry belongs to b.dat and the exit
    // code is what tells of the gap.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_NE(history[0].find("\tb.dat\tPassed"), std::string::npos);
    EXPECT_EQ(w.AutoModeExitCode(), 1);
}

// A run that is aborted, and one that does not start (its file went away during the pause):
// the sequence goes on, and the program ends with the failure code.
TEST_F(AutoModeTest, AnAbortedRunMakesTheProgramEndWithAFailureCode) {
    Put("a.dat", SampleTask());
    Put("b.dat", SampleTask());
    MainWindow& w = StartAuto({(dir_ / "a.dat").string(), (dir_ / "b.dat").string()}, 0);
    // Replaces the exchange that StartAuto installed. It throws for a.dat alone, so b.dat still
    // passes and the exit code 1 comes from the first task.
    SetExchange(*desktop_, [](AppContext& app, Pump&) {
        if (app.task.TaskFileName == "a.dat") throw std::runtime_error("порт исчез");
    });
    ASSERT_TRUE(WaitFor([&] { return finished_; }));
    const auto history = ReadLaunchHistory(dir_);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_NE(history[0].find("\tb.dat\tPassed"), std::string::npos);
    EXPECT_NE(history[1].find("\ta.dat\tAborted"), std::string::npos);
    EXPECT_EQ(w.AutoModeExitCode(), 1);
}

TEST_F(AutoModeTest, ARunThatDoesNotStartMakesTheProgramEndWithAFailureCode) {
    const auto path = Put("a.dat", SampleTask());
    MainWindow& w = StartAuto({path.string()}, 300);
    // The name appears once the task is loaded; the 300 ms pause then leaves time to delete the
    // file before its run begins.
    ASSERT_TRUE(WaitFor([&] { return desktop_->App().task.TaskFileName == "a.dat"; }));
    fs::remove(path);
    ASSERT_TRUE(WaitFor([&] { return finished_; }));
    EXPECT_TRUE(ReadLaunchHistory(dir_).empty());
    EXPECT_EQ(w.AutoModeExitCode(), 1);
}

TEST_F(AutoModeTest, ReadOnlyTaskIsLoadedButNotRun) {
    const auto path = Put("a.dat", SampleTask());
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
    StartAuto({path.string()}, 0);
    ASSERT_TRUE(WaitFor([&] { return finished_; }));
    EXPECT_EQ(desktop_->App().task.TaskFileName, "a.dat");
    EXPECT_TRUE(ReadLaunchHistory(dir_).empty());
    EXPECT_EQ(desktop_->Window().AutoModeExitCode(), 0) << "a read-only task is not run by design";
}

TEST_F(AutoModeTest, EscDuringThePauseHandsOverToManualControl) {
    Put("a.dat", SampleTask());
    MainWindow& w = StartAuto({(dir_ / "a.dat").string()}, 2000);
    ASSERT_TRUE(WaitFor([&] { return desktop_->App().task.TaskFileName == "a.dat"; }));
    // The wait above puts this key press inside the 2000 ms pause, after loading and before any
    // run, which is why the history stays empty.
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return finished_; }));
    ASSERT_EQ(dialogs_.asked.size(), 1);
    EXPECT_EQ(dialogs_.asked[0],
              QStringLiteral("Внимание! Программа перешла на ручное управление."));
    EXPECT_FALSE(desktop_->App().Start.AutoMode);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(ReadLaunchHistory(dir_).empty());
}

TEST_F(AutoModeTest, CaptionBlinksAndKeysOtherThanEscDoNothing) {
    Put("a.dat", SampleTask());
    MainWindow& w = StartAuto({(dir_ / "a.dat").string()}, 2000);
    ASSERT_TRUE(WaitFor([&] { return desktop_->App().task.TaskFileName == "a.dat"; }));
    // The caption timer alternates the caption every half second.
    ASSERT_TRUE(WaitFor([&] { return w.windowTitle().contains(QStringLiteral("'a.dat'")); }));
    const QString first = w.windowTitle();
    ASSERT_TRUE(WaitFor([&] { return w.windowTitle() != first; }));
    const QString second = w.windowTitle();
    EXPECT_NE(first, second);
    // Which caption is caught first depends on the timer, so the two are joined and the warning
    // may stand in either.
    EXPECT_TRUE(
        (first + second)
            .contains(QStringLiteral("ВНИМАНИЕ! ПРОГРАММА РАБОТАЕТ В АВТОМАТИЧЕСКОМ РЕЖИМЕ!")));
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_FALSE(w.RunInProgress());
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return finished_; }));
}

}  // namespace
}  // namespace zentyl::testing
