/*
 * Checks what a run leaves in the launch history and the task file, and how it behaves when the
 * task file has changed since loading or a finishing step fails. The tests plant a history file,
 * an older file time or a failing hook, run the task through the fixture's driver and read the
 * files back. The question about a changed file comes before the run and may replace the loaded
 * task; the finishing steps come after the channels, and a failure in one must not keep the others
 * from running.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "core/model/codepage.h"
#include "core/model/file_io.h"
#include "core/model/text.h"
#include "tests/unit/run/run_fixture.h"

namespace zentyl::testing {
namespace {

// The newest line has the lowest key: a new run takes number 1, moves the others down and drops
// the one past 64. Here #1 goes to index 1, #63 ends up last and #64 is gone.
TEST_F(RunDriverTest, TheRunAfterSixtyFourPushesTheOldestLineOut) {
    std::string ini = "[LaunchHistory]\r\n";
    for (int i = 1; i <= 64; ++i) {
        ini += IntToStr(i) + "=01.01.2025 10.00\tdemo.dat\tPassed\t0:00:0" + IntToStr(i % 10) +
               " #" + IntToStr(i) + "\r\n";
    }
    Put(kLaunchHistoryFileName, ini);
    history = ReadLaunchHistory(dir_);
    ASSERT_EQ(history.size(), 64u);
    const std::string oldest = history.back();
    const std::string newest_before = history.front();

    // Three minutes on, the clock shows 09:08; no time passes during the run itself, hence the
    // duration 0:00:00.
    clock.Advance(3 * 60 * 1000);
    MakeDriver().RunTask();

    const auto written = ReadLaunchHistory(dir_);
    ASSERT_EQ(written.size(), 64u);
    EXPECT_EQ(written[0], "15.01.2026 09.08\tdemo.dat\tPassed\t0:00:00");
    EXPECT_EQ(written[1], newest_before);
    EXPECT_NE(written.back(), oldest);
    // The line break in front ties the match to a key at the start of a line.
    EXPECT_NE(Get(kLaunchHistoryFileName).find("\r\n64="), std::string::npos);
    EXPECT_EQ(Get(kLaunchHistoryFileName).find("\r\n65="), std::string::npos);
}

// 80 seconds pass in all and 75 of them are GSM time, which gives 0:01:20 and 0:01:15. Runs that
// leave GsmDuration alone write no fifth field.
TEST_F(RunDriverTest, GsmDurationBecomesTheFifthField) {
    hooks.Channels.RunGsmTerminalChannels = [&](TNode&) {
        state.GsmDuration = DateTime::FromMilliseconds(75000);
        clock.Advance(80000);
    };
    MakeDriver().RunTask();
    EXPECT_EQ(ReadLaunchHistory(dir_),
              std::vector<std::string>{"15.01.2026 09.05\tdemo.dat\tPassed\t0:01:20\t0:01:15"});
    EXPECT_TRUE(LogHas("Продолжительность GSM-соединений: 0:01:15"));
}

// One answer to the changed-file question and what must follow. Cancel is the one that starts no
// run and adds no history line.
struct QuestionCase {
    const char* name;
    UiAnswer answer;
    RunStart start;
    int loads;  // LoadTask calls beyond the first load
    bool ran;
};

class ChangedFileQuestion : public RunDriverTest,
                            public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(ChangedFileQuestion, IsAnsweredThroughTheUi) {
    const QuestionCase& c = GetParam();
    // Another program changed the file since it was loaded.
    task.TaskFileAge = *task.TaskFileAge - std::chrono::seconds(5);
    ui.Answer = c.answer;
    // The fixture's loader also takes the file's time anew and counts the call in loads.
    hooks.LoadTask = [&] { Load(); };
    bool ran = false;
    hooks.Channels.ListComPorts = [&](TNode&) { ran = true; };
    const RunReport report = MakeDriver().RunTask();

    ASSERT_EQ(ui.Questions.size(), 1u);
    EXPECT_EQ(ui.Questions[0], "ВНИМАНИЕ! Файл задания\r\n'" + PathToUtf8(task.TaskPath()) +
                                   "'\r\nбыл изменён.\r\n"
                                   "Yes - загрузить новую версию и выполнить задание\r\n"
                                   "No - выполнить старую версию задания\r\n"
                                   "Cancel - ничего не делать");
    EXPECT_EQ(report.Start, c.start);
    // loads is 1 from SetUp; with Yes it becomes 2, which leaves 1 reload.
    EXPECT_EQ(loads - 1, c.loads);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(ReadLaunchHistory(dir_).size(), c.ran ? 1u : 0u);
    if (c.ran) {
        EXPECT_EQ(task.TaskFileAge, std::filesystem::last_write_time(task.TaskPath()))
            << "the program's own save is not a change by another program";
        // The run saved the file and so changed its time. If the driver did not take over the new
        // time after saving, this second run would ask again.
        ui.Questions.clear();
        MakeDriver().RunTask();
        EXPECT_TRUE(ui.Questions.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Driver, ChangedFileQuestion,
    ::testing::Values(QuestionCase{"YesReloadsAndRuns", UiAnswer::Yes, RunStart::Started, 1, true},
                      QuestionCase{"NoRunsTheLoadedTree", UiAnswer::No, RunStart::Started, 0, true},
                      QuestionCase{"CancelDoesNothing", UiAnswer::Cancel, RunStart::Cancelled, 0,
                                   false}),
    [](const auto& info) { return info.param.name; });

// After Yes there is no falling back to the old tree: a loader that throws ends the command with
// ReloadFailed, its text goes to the log, and no history line is added.
TEST_F(RunDriverTest, AFailedReloadIsReportedAndNothingRuns) {
    task.TaskFileAge = *task.TaskFileAge - std::chrono::seconds(5);
    ui.Answer = UiAnswer::Yes;
    hooks.LoadTask = [] { throw std::runtime_error("строка 7: ошибка"); };
    const RunReport report = MakeDriver().RunTask();
    EXPECT_EQ(report.Start, RunStart::ReloadFailed);
    EXPECT_TRUE(LogHas("строка 7: ошибка"));
    EXPECT_TRUE(history.empty());
    EXPECT_FALSE(state.Running);
}

// The CSV export as the table part does it: a file in the configured folder.
void ExportInto(const std::filesystem::path& folder) {
    std::string error;
    // The writer reports a failure by false and a text, while a finishing step reports it by
    // throwing, so the text is passed on in an exception.
    if (!WriteFileAtomically(folder / "demo.csv", "A\tB\r\n\r\n", &error)) {
        throw std::runtime_error(error);
    }
}

// Which finishing steps fail, and the beginnings of the error lines they must log. There has to be
// one text per failing step, because their number is compared with PostRunFailures.
struct PostRunCase {
    const char* name;
    bool table_fails, export_fails, save_fails;
    std::vector<const char*> errors;
};

class PostRunFailure : public RunDriverTest, public ::testing::WithParamInterface<PostRunCase> {};

TEST_P(PostRunFailure, DoesNotSkipTheOtherSteps) {
    const PostRunCase& c = GetParam();
    if (c.table_fails) hooks.BuildTable = [] { throw std::runtime_error("нет колонок"); };
    // A folder that cannot be written: its name is taken by a plain file.
    Put("csv", "not a folder");
    // With export_fails the target is demo.csv below a plain file, a path that cannot be created;
    // otherwise it lies directly in dir_.
    hooks.AutoExportCsv = [&] { ExportInto(c.export_fails ? dir_ / "csv" : dir_); };
    if (c.save_fails) MakeReadOnly(task.TaskPath());
    int ready = 0;
    // Counts only the calls with false, the return to the ready state.
    hooks.SetRunning = [&](bool running) { ready += running ? 0 : 1; };
    // Changes the tree during the run, so RESULT=42 in the file afterwards proves that the save
    // took the tree as the channels left it.
    hooks.Channels.ListComPorts = [&](TNode& root) { root.Child(0)->SetProp("RESULT", "42"); };

    RunDriver driver = MakeDriver();
    const RunReport report = driver.RunTask();

    EXPECT_EQ(report.Outcome, RunOutcome::Passed);
    EXPECT_EQ(report.PostRunFailures.size(), c.errors.size());
    EXPECT_FALSE(report.Ok());
    for (const char* error : c.errors)
        EXPECT_TRUE(LogHas(std::string("ОШИБКА ... ") + error));
    // Compares two booleans: the text must be found exactly when the save was not made to fail.
    EXPECT_EQ(Get("demo.dat").find("RESULT=42") != std::string::npos, !c.save_fails)
        << "the task is saved unless the save itself failed";
    // The export comes before the save, so its error line is already in the protocol when the file
    // is written. In AllThreeFail no new file is written, and there is nothing to look into.
    if (!c.save_fails && c.export_fails) {
        EXPECT_NE(Get("demo.dat").find("CSV-файл"), std::string::npos)
            << "the saved protocol tells why the export failed";
    }
    EXPECT_EQ(std::filesystem::exists(dir_ / "demo.csv"), !c.export_fails);
    EXPECT_EQ(ReadLaunchHistory(dir_).size(), 1u);
    EXPECT_EQ(ready, 1);
    EXPECT_FALSE(state.Running);
    // The run command is ready again.
    std::filesystem::permissions(task.TaskPath(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    // Start tells only that the run began; hooks that still fail would show in PostRunFailures,
    // not here.
    EXPECT_EQ(driver.RunTask().Start, RunStart::Started);
}

// The flags stand for table, export and save, in that order. Each step fails once alone, then all
// three together, where an early failure must not hide the later ones.
INSTANTIATE_TEST_SUITE_P(
    Driver, PostRunFailure,
    ::testing::Values(
        PostRunCase{"UnwritableCsvFolder",
                    false,
                    true,
                    false,
                    {"Не удалось выполнить экспорт таблицы в CSV-файл: "}},
        PostRunCase{
            "TableFails", true, false, false, {"Не удалось построить таблицу данных: нет колонок"}},
        PostRunCase{"ReadOnlyTaskFile",
                    false,
                    false,
                    true,
                    {"Не удалось сохранить файл задания: файл задания '"}},
        PostRunCase{"AllThreeFail",
                    true,
                    true,
                    true,
                    {"Не удалось построить таблицу данных",
                     "Не удалось выполнить экспорт таблицы в CSV-файл",
                     "Не удалось сохранить файл задания"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zentyl::testing
