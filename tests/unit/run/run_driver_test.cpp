/*
 * Drives whole runs of a task through the driver built by the fixture, with lambdas as the channel
 * entries and finishing steps, and checks what the runs leave in the log, the history, the task
 * file and the shared state. A run goes from the start checks and the preparation through the
 * channel entries to the end of the exchange, the table, the export and the saving of the task. An
 * exception from an entry picks the outcome: ECancelledByUser gives UserStop, the other types
 * thrown here give Aborted. Hooks are set before MakeDriver, or handed over again through Hooks()
 * when an entry has to call the driver itself.
 */
#include "core/run/run_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <stdexcept>

#include "core/exchange/session_errors.h"
#include "tests/unit/run/run_fixture.h"

namespace zentyl::testing {
namespace {

// One way for the exchange to end, with the marks it must leave. An entry that returns gives
// Passed; one that throws gives UserStop or Aborted, by the type of the exception.
struct OutcomeCase {
    // GoogleTest appends it to the test name, so it may hold letters, digits and underscores only,
    // unlike history_outcome with its "User Stop".
    const char* name;
    std::function<void()> local_plc1;  // what the local PLC-I entry does
    RunOutcome outcome;
    // Third tab-separated field of the history line, after the start time and the task name.
    const char* history_outcome;
    const char* logged;  // a line the protocol must hold
    // A stop by the user is logged as a warning and counts 0 here; an abort counts 1.
    int errors;
};

// Takes the loaded task and the fakes from the fixture and adds only the case as a parameter.
class RunOutcomes : public RunDriverTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(RunOutcomes, EndsWithTheSummarySavesAndRecordsTheOutcome) {
    const OutcomeCase& c = GetParam();
    bool plc2_served = false;
    hooks.Channels.RunLocalPlcIConcentrators = [&](TNode&) {
        // The time passes before the entry can throw, so the stopped and aborted cases also last
        // 65 seconds and show 0:01:05.
        clock.Advance(65000);
        c.local_plc1();
    };
    // This entry comes after the PLC-I one in the driver's order, so the flag tells whether the
    // run went on past the first entry.
    hooks.Channels.RunLocalPlcIIConcentrators = [&](TNode&) { plc2_served = true; };
    state.AutoMode = true;
    const RunReport report = MakeDriver().RunTask();

    EXPECT_EQ(report.Start, RunStart::Started);
    EXPECT_EQ(report.Outcome, c.outcome);
    EXPECT_EQ(plc2_served, c.outcome == RunOutcome::Passed) << "later entries are skipped";
    // Automatic mode survives a pass and an abort; a stop by the user switches it off.
    EXPECT_EQ(state.AutoMode, c.outcome != RunOutcome::UserStop);
    EXPECT_TRUE(LogHas(c.logged)) << c.logged;
    EXPECT_EQ(log.ErrorCount(), c.errors);
    EXPECT_TRUE(report.PostRunFailures.empty());

    // The protocol ends with the closing line and the summary, whatever the outcome.
    const auto& lines = log.Lines();
    // The next two checks count back from the end with unsigned arithmetic; with fewer than six
    // lines the index would wrap round.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_NE(lines[lines.size() - 6].find("Задание 'demo.dat' выполнено."), std::string::npos);
    EXPECT_NE(lines[lines.size() - 4].find("Общая продолжительность: 0:01:05"), std::string::npos);

    // The time stamp is that of the start: the clock reads 09:05 when the run begins and would
    // read at least 09:06 after the 65 seconds.
    const std::string line =
        std::string("15.01.2026 09.05\tdemo.dat\t") + c.history_outcome + "\t0:01:05";
    // The list in memory and the file must agree: one run adds the same single line to both.
    EXPECT_EQ(history, std::vector<std::string>{line});
    EXPECT_EQ(ReadLaunchHistory(dir_), std::vector<std::string>{line});
    EXPECT_NE(Get("demo.dat").find("Задание 'demo.dat' выполнено."), std::string::npos)
        << "the task is saved with its protocol";
    EXPECT_FALSE(state.Running);
    EXPECT_FALSE(gate_mode);
}

// The arrow with the hourglass shows from the start of the exchange until the run is over,
// and the default cursor is back before the results are stored, whatever the outcome.
TEST_P(RunOutcomes, ShowTheStartingCursorForTheExchangeAndRestoreIt) {
    std::vector<std::string> cursor;
    ui.OnCursor = [&](const std::string& event) { cursor.push_back(event); };
    std::vector<std::string> during, at_table;
    hooks.Channels.RunLocalPlcIConcentrators = [&](TNode&) {
        // Copied before the case's lambda can throw; placed after it, the copy would be skipped in
        // three of the four cases and during would stay empty.
        during = cursor;
        GetParam().local_plc1();
    };
    hooks.BuildTable = [&] { at_table = cursor; };
    EXPECT_EQ(MakeDriver().RunTask().Outcome, GetParam().outcome);
    EXPECT_EQ(during, std::vector<std::string>{"[starting]"});
    // Both events are already there when the table is built, so the cursor was put back between
    // the last entry and this finishing step.
    EXPECT_EQ(at_table, (std::vector<std::string>{"[starting]", "[normal]"}));
    // Equal counts show that no way out of the run, normal or by an exception, leaves a changed
    // cursor behind.
    EXPECT_EQ(ui.Shown, ui.Restored);
}

// A default-built EError is logged with its own text and the class name in brackets, while a
// runtime_error is logged with just the text it was given.
INSTANTIATE_TEST_SUITE_P(
    Driver, RunOutcomes,
    ::testing::Values(
        OutcomeCase{"Passed", [] {}, RunOutcome::Passed, "Passed",
                    "Начинаем исполнение задания 'demo.dat'.", 0},
        OutcomeCase{"UserStop", [] { throw ECancelledByUser(); }, RunOutcome::UserStop, "User Stop",
                    "ПРЕДУПРЕЖДЕНИЕ ... Выполнение задания прервано пользователем.", 0},
        OutcomeCase{"AbortedBySessionError", [] { throw EError(); }, RunOutcome::Aborted, "Aborted",
                    "ОШИБКА ... Выполнение задания прервано из-за ошибки: ошибка канала (EError)",
                    1},
        OutcomeCase{"AbortedWithItsReason", [] { throw std::runtime_error("порт исчез"); },
                    RunOutcome::Aborted, "Aborted",
                    "ОШИБКА ... Выполнение задания прервано из-за ошибки: порт исчез", 1}),
    [](const auto& info) { return info.param.name; });

// The entries append to calls as they run, so one comparison shows order, repeats and omissions.
// Gate mode is read at the moment of the call: only tcp-gate gets the "+gate" mark, so the driver
// has to switch the mode on before that entry and off again before tcp-modem.
TEST_F(RunDriverTest, ServesTheEntriesInTheFixedOrderWithGateModeOnlyForGates) {
    std::vector<std::string> calls;
    const auto entry = [&](const char* name) {
        // name is captured by value because the parameter is gone once the outer lambda returns;
        // calls and the fixture outlive the run and are taken by reference.
        return [&, name](TNode& root) {
            // The address is compared because the entries must work on the task's own tree;
            // results written to a copy would not be saved.
            EXPECT_EQ(&root, task.ObjectsRoot.get());
            calls.push_back(std::string(name) + (gate_mode ? "+gate" : ""));
        };
    };
    hooks.Channels.RunLocalPlcIIConcentrators = entry("plc2");
    hooks.Channels.RunGprsTcpModemChannels = entry("tcp-modem");
    hooks.Channels.RunGprsTcpGateChannels = entry("tcp-gate");
    hooks.Channels.ListComPorts = entry("ports");
    // GSM and local PLC-I are not built in: they are skipped.
    const RunReport report = MakeDriver().RunTask();
    EXPECT_EQ(report.Outcome, RunOutcome::Passed);
    EXPECT_EQ(calls, (std::vector<std::string>{"ports", "tcp-gate+gate", "tcp-modem", "plc2"}));
}

// ENoCarrier leaves the entry while gate mode is on, so the reset has to happen on the throwing
// path too. RunKeys{true, false, true} shows up as Shift and M during the entry, and the run flags
// are all down again afterwards.
TEST_F(RunDriverTest, GateModeAndRunFlagsAreResetWhenTheGateEntryFails) {
    int gate_entries = 0, tables = 0;
    hooks.Channels.RunGprsTcpGateChannels = [&](TNode&) {
        ++gate_entries;
        EXPECT_TRUE(gate_mode);
        EXPECT_TRUE(state.RunWithShift && state.RunWithM);
        throw ENoCarrier();
    };
    // Gate mode has to be off already when the finishing steps begin, not just when RunTask
    // returns.
    hooks.BuildTable = [&] {
        ++tables;
        EXPECT_FALSE(gate_mode);
    };
    const RunReport report = MakeDriver().RunTask(RunKeys{true, false, true});
    EXPECT_EQ(gate_entries, 1);
    EXPECT_EQ(tables, 1) << "the table is rebuilt after a failed entry too";
    EXPECT_EQ(report.Outcome, RunOutcome::Aborted);
    EXPECT_FALSE(gate_mode);
    EXPECT_FALSE(state.RunWithShift || state.RunWithCtrl || state.RunWithM || state.Running);
}

// The file check comes before any lasting effect: the log gets its one line, no entry is called,
// and the history file is not even created.
TEST_F(RunDriverTest, MissingTaskFileWritesOneErrorAndNothingElse) {
    std::filesystem::remove(task.TaskPath());
    bool served = false;
    hooks.Channels.ListComPorts = [&](TNode&) { served = true; };
    const RunReport report = MakeDriver().RunTask();
    EXPECT_EQ(report.Start, RunStart::MissingFile);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("ОШИБКА ... Файл задания'" + PathToUtf8(task.TaskPath()) +
                                  "' не существует."),
              std::string::npos);
    EXPECT_FALSE(served);
    EXPECT_TRUE(history.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / kLaunchHistoryFileName));
}

// The inner RunTask is called from an entry of the outer run. It starts nothing, sets
// state.StopRequested and returns; the entry then throws, and the outer run ends as UserStop.
TEST_F(RunDriverTest, RunCommandDuringARunBecomesAStopRequest) {
    RunDriver driver = MakeDriver();
    RunReport inner;
    hooks.Channels.ListComPorts = [&](TNode&) {
        inner = driver.RunTask();
        // The flag does not interrupt an entry by itself: the entry has to look at it and throw.
        if (state.StopRequested) throw ECancelledByUser();
    };
    // The entry captures driver, which therefore has to exist before the lambda is written; the
    // completed hooks are given to it here.
    driver.Hooks() = hooks;
    const RunReport outer = driver.RunTask();
    EXPECT_EQ(inner.Start, RunStart::StopRequested);
    EXPECT_EQ(outer.Outcome, RunOutcome::UserStop);
    EXPECT_EQ(history.size(), 1u) << "the stop request adds no history line";
}

// The checks sit inside the entry because the preparation must be finished by then. Stale values
// are planted first, 99 sent bytes and a raised stop flag, and both have to be cleared before the
// first entry is called.
TEST_F(RunDriverTest, DltFolderAndInfoEntriesAreFreshForTheChannels) {
    Put("Info.txt", "0001A2B3=STREET=Lenina; FLAT=5\r\n");
    int listed = 0;
    hooks.Channels.ListComPorts = [&](TNode&) {
        ++listed;
        EXPECT_TRUE(std::filesystem::is_directory(dir_ / "D-L-T"));
        // The entry holds the line without its closing CR LF.
        EXPECT_EQ(task.InfoEntries, std::vector<std::string>{"0001A2B3=STREET=Lenina; FLAT=5"});
        EXPECT_FALSE(state.StopRequested);
        EXPECT_EQ(bytes.TotalSent, 0);
    };
    bytes.TotalSent = 99;
    state.StopRequested = true;  // an Esc pressed before the run does not stop it
    EXPECT_EQ(MakeDriver().RunTask().Outcome, RunOutcome::Passed);
    EXPECT_EQ(listed, 1);
}

#ifndef _WIN32
// A pipe named Info.txt would block the run before its first exchange.
TEST_F(RunDriverTest, InfoFileThatIsAPipeIsWarnedAboutAndTheRunGoesOn) {
    // Opening a pipe for reading waits until something opens it for writing, which nothing does
    // here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo((dir_ / "Info.txt").c_str(), 0600), 0);
    int listed = 0;
    hooks.Channels.ListComPorts = [&](TNode&) { ++listed; };
    EXPECT_EQ(MakeDriver().RunTask().Outcome, RunOutcome::Passed);
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(task.InfoEntries.empty());
    EXPECT_TRUE(LogHas("ПРЕДУПРЕЖДЕНИЕ ... Внимание! Файл '" + (dir_ / "Info.txt").string() +
                       "' не прочитан: это не обычный файл."));
}
#endif

// ScopeWindows holds the captions of the open windows, and the start of a run empties it through
// CloseScopeWindows. The second run thus finds 0 although the first left 2, and ends with 2, not
// 4.
TEST_F(RunDriverTest, OscilloscopeWindowsOfARunStayOpenUntilTheNextRunStarts) {
    const std::vector<int> samples(1024, 2047);
    std::vector<std::size_t> open_when_served;
    hooks.Channels.ListComPorts = [&](TNode&) {
        open_when_served.push_back(ui.ScopeWindows.size());
        ui.OpenScopeWindow("a", samples);
        ui.OpenScopeWindow("b", samples);
    };
    RunDriver driver = MakeDriver();
    EXPECT_EQ(driver.RunTask().Outcome, RunOutcome::Passed);
    EXPECT_EQ(ui.ScopeWindows.size(), 2u) << "the run's windows outlive it";
    EXPECT_EQ(driver.RunTask().Outcome, RunOutcome::Passed);
    EXPECT_EQ(open_when_served, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(ui.ScopeWindows.size(), 2u);
}

// Whatever the channels do and whoever drives the steps, the exchange's own set-up (the
// traffic trace) is ended once, before the results are stored.
struct ExchangeEndCase {
    const char* name;
    std::function<void()> entry;  // what the local PLC-I entry does
    bool in_phases;               // BeginRun, ExecuteTask and FinishRun called one by one
};

class ExchangeEnds : public RunDriverTest, public ::testing::WithParamInterface<ExchangeEndCase> {};

// The steps are compared as one list, so a missing "end", a second one or one in the wrong place
// fails alike. Driving the phases one by one must give the same list as RunTask.
TEST_P(ExchangeEnds, OnceAfterTheChannelsAndBeforeTheResultsAreStored) {
    std::vector<std::string> steps;
    const auto record = [&](const char* step) { return [&, step] { steps.emplace_back(step); }; };
    hooks.PrepareRun = record("prepare");
    hooks.EndExchange = record("end");
    hooks.BuildTable = record("table");
    hooks.Channels.RunLocalPlcIConcentrators = [&](TNode&) {
        steps.emplace_back("entry");
        GetParam().entry();
    };
    RunDriver driver = MakeDriver();
    if (GetParam().in_phases) {
        ASSERT_EQ(driver.BeginRun({}), RunStart::Started);
        // An exception from the entry must not come out of this call: in AbortedInPhases the entry
        // throws EError and FinishRun still has to follow.
        driver.ExecuteTask();
        driver.FinishRun();
    } else {
        driver.RunTask();
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"prepare", "entry", "end", "table"}));
}

INSTANTIATE_TEST_SUITE_P(
    Driver, ExchangeEnds,
    ::testing::Values(ExchangeEndCase{"Passed", [] {}, false},
                      ExchangeEndCase{"UserStop", [] { throw ECancelledByUser(); }, false},
                      ExchangeEndCase{"Aborted", [] { throw EError(); }, false},
                      ExchangeEndCase{"PassedInPhases", [] {}, true},
                      ExchangeEndCase{"AbortedInPhases", [] { throw EError(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The exchange's end is a finishing step like the others: its failure is reported, and the
// results are stored all the same.
TEST_F(RunDriverTest, AFailedExchangeEndIsReportedAndTheLaterStepsStillRun) {
    std::vector<std::string> steps;
    hooks.EndExchange = [] { throw std::runtime_error("трасса не закрыта"); };
    hooks.BuildTable = [&] { steps.emplace_back("table"); };
    hooks.AutoExportCsv = [&] { steps.emplace_back("export"); };
    hooks.SetRunning = [&](bool running) { steps.emplace_back(running ? "running" : "ready"); };
    const RunReport report = MakeDriver().RunTask();
    // The outcome tells how the channels ended and stays Passed; a failed finishing step shows in
    // PostRunFailures and makes Ok() false.
    EXPECT_EQ(report.Outcome, RunOutcome::Passed);
    // The report holds only the headline of the step; the log line adds the reason taken from the
    // exception.
    EXPECT_EQ(report.PostRunFailures, std::vector<std::string>{"Не удалось завершить обмен"});
    EXPECT_FALSE(report.Ok());
    EXPECT_TRUE(LogHas("ОШИБКА ... Не удалось завершить обмен: трасса не закрыта"));
    EXPECT_EQ(steps, (std::vector<std::string>{"running", "table", "export", "ready"}));
    EXPECT_NE(Get("demo.dat").find("Задание 'demo.dat' выполнено."), std::string::npos);
    EXPECT_EQ(ReadLaunchHistory(dir_).size(), 1u);
    EXPECT_FALSE(state.Running);
}

#ifndef _WIN32
// A preparation that fails after the trace was opened (here: the protocol cannot take the
// warning about Info.txt) serves nothing, and undoes what it began: the trace is ended, the
// window is ready again, the history has no line for it. The next run starts as usual.
TEST_F(RunDriverTest, APreparationFailingAfterTheTraceOpenedEndsItAndUndoesTheStart) {
    ASSERT_EQ(::mkfifo((dir_ / "Info.txt").c_str(), 0600), 0);
    // Throws for the warning line only. The later error line carries another word, so the driver
    // can still log why the preparation failed.
    log.OnLine = [](const std::string& line) {
        if (line.find("ПРЕДУПРЕЖДЕНИЕ") != std::string::npos) {
            throw std::runtime_error("протокол не записан");
        }
    };
    std::vector<std::string> steps;
    const auto record = [&](const char* step) { return [&, step] { steps.emplace_back(step); }; };
    hooks.PrepareRun = record("prepare");
    hooks.EndExchange = record("end");
    hooks.SetRunning = [&](bool running) { steps.emplace_back(running ? "running" : "ready"); };
    hooks.Channels.ListComPorts = [&](TNode&) { steps.emplace_back("entry"); };
    std::vector<RunReport> ended;
    hooks.RunEnded = [&](const RunReport& report) { ended.push_back(report); };
    RunDriver driver = MakeDriver();

    // The failure comes back as a value, not as an exception, so a caller that drives the phases
    // itself has to check it before ExecuteTask.
    EXPECT_EQ(driver.BeginRun(RunKeys{true, true, true}), RunStart::Failed);
    // "end" answers "prepare" and "ready" answers "running", the last begun being undone first; no
    // "entry" stands between them.
    EXPECT_EQ(steps, (std::vector<std::string>{"running", "prepare", "end", "ready"}));
    EXPECT_FALSE(state.Running || state.RunWithShift || state.RunWithCtrl || state.RunWithM);
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(
        LogHas("ОШИБКА ... Не удалось подготовить выполнение задания: протокол не записан"));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].Start, RunStart::Failed);
    EXPECT_EQ(ended[0].FailureReason, "протокол не записан");
    EXPECT_FALSE(ended[0].Ok());

    // Without the pipe there is no warning, OnLine lets the lines pass, and the same driver can
    // run.
    std::filesystem::remove(dir_ / "Info.txt");
    steps.clear();
    EXPECT_EQ(driver.RunTask().Outcome, RunOutcome::Passed);
    EXPECT_EQ(steps, (std::vector<std::string>{"running", "prepare", "entry", "end", "ready"}));
    EXPECT_EQ(history.size(), 1u);
}
#endif

// The outcome is handed on once per run command, with the report complete, whichever way the
// command ended; a stop request made during a run hands on nothing of its own.
TEST_F(RunDriverTest, TheEndOfEveryRunCommandIsReportedOnceWithItsFinalReport) {
    std::vector<RunReport> ended;
    hooks.RunEnded = [&](const RunReport& report) {
        // The running flag is already down when the handler is called, so the handler sees the run
        // as over.
        EXPECT_FALSE(state.Running);
        // Stores a copy, so each element is the report as it stood at the moment of the call.
        ended.push_back(report);
    };
    // Fails after the exchange, so its message can be in ended[0] only if RunEnded is called after
    // the saving step.
    hooks.SaveTaskFile = [] { throw std::runtime_error("диск полон"); };
    RunDriver driver = MakeDriver();
    hooks.Channels.ListComPorts = [&](TNode&) {
        EXPECT_EQ(driver.RunTask().Start, RunStart::StopRequested);
        // The inner command has returned by now and must not have called RunEnded.
        EXPECT_TRUE(ended.empty());
    };
    driver.Hooks() = hooks;
    driver.RunTask();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].Start, RunStart::Started);
    EXPECT_EQ(ended[0].Outcome, RunOutcome::Passed);
    EXPECT_EQ(ended[0].PostRunFailures,
              std::vector<std::string>{"Не удалось сохранить файл задания"});

    // A command that ends at the file check is reported as well: the count goes from 1 to 2.
    std::filesystem::remove(task.TaskPath());
    EXPECT_EQ(driver.RunTask().Start, RunStart::MissingFile);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1].Start, RunStart::MissingFile);
}

// PrepareRun and EndExchange go together: where the run never got as far as the first, the second
// must not be called either.
TEST_F(RunDriverTest, NoExchangeIsSetUpWhenTheTaskFileIsMissing) {
    std::filesystem::remove(task.TaskPath());
    int prepared = 0, ended = 0;
    hooks.PrepareRun = [&] { ++prepared; };
    hooks.EndExchange = [&] { ++ended; };
    EXPECT_EQ(MakeDriver().RunTask().Start, RunStart::MissingFile);
    EXPECT_EQ(prepared, 0);
    EXPECT_EQ(ended, 0);
}

}  // namespace
}  // namespace zentyl::testing
