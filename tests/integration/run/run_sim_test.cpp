// The run driver over the real Qt serial port against the simulated network: each outcome
// ends with the results stored in the task file and the outcome in the launch history.
#include <gtest/gtest.h>

#include <functional>

#include "core/model/launch_history.h"
#include "core/run/session/run_session.h"
#include "core/run/task_loader.h"
#include "platform_qt/qt_serial_port.h"
#include "platform_qt/qt_tcp_client.h"
#include "sim/sim_network.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl::testing {
namespace {

constexpr const char* kNetwork =
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; MAXIDLE=1000; CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=101\r\n"
    "\t\tADDR=102\r\n"
    "\t\tADDR=103\r\n"
    "INTERFACE\r\n"
    "LOG\r\n";

struct SimOutcomeCase {
    const char* name;
    bool empty_port_list;     // the run cannot even list a port
    bool stop_after_sending;  // the operator stops once the exchange is under way
    RunOutcome outcome;
    const char* saved;  // the saved task file holds this line
};

class RunAgainstSim : public TempDirTest, public ::testing::WithParamInterface<SimOutcomeCase> {};

TEST_P(RunAgainstSim, StoresTheResultsAndTheOutcome) {
    const SimOutcomeCase& c = GetParam();
    auto net = sim::SimNetwork::StartFromTaskText(kNetwork);
    Put("net.dat", kNetwork);

    HeadlessUi ui;
    AppContext app(SystemClock(), ui);
    app.ExeDir = dir_;
    app.RecordRecentFiles = false;
    ASSERT_EQ(LoadTask(app, dir_, "net.dat"), LoadOutcome::Loaded);

    RunState state;
    QtSerialPort port;
    QtPortLister lister;
    QtTcpClient tcp;
    std::function<void()> hook;
    if (c.stop_after_sending) {
        hook = [&] {
            if (app.Counters.TotalReceived > 0) state.RequestStop();
        };
    }
    RunSession session(app, state, ExchangePlatform{port, lister, tcp}, hook);
    session.PortOptions.replace = true;
    if (!c.empty_port_list) session.PortOptions.replacement = {net->PtyPath("line1")};

    const RunReport report = session.RunTask();

    EXPECT_EQ(report.Outcome, c.outcome);
    EXPECT_TRUE(report.PostRunFailures.empty());
    const auto history = ReadLaunchHistory(dir_);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_NE(history[0].find(std::string("\tnet.dat\t") + std::string(OutcomeText(c.outcome))),
              std::string::npos)
        << history[0];
    const std::string saved = Get("net.dat");
    EXPECT_NE(saved.find(c.saved), std::string::npos) << saved;
    EXPECT_NE(saved.find("Задание 'net.dat' выполнено."), std::string::npos);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(session.Session().GateMode);
    EXPECT_FALSE(state.Running);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, RunAgainstSim,
    ::testing::Values(
        SimOutcomeCase{"Passed", false, false, RunOutcome::Passed,
                       "Концентратор 2FFF, счётчик 103, получено"},
        SimOutcomeCase{"UserStop", false, true, RunOutcome::UserStop,
                       "ПРЕДУПРЕЖДЕНИЕ ... Выполнение задания прервано пользователем."},
        SimOutcomeCase{"AbortedWithoutAPort", true, false, RunOutcome::Aborted,
                       "ОШИБКА ... Выполнение задания прервано из-за ошибки: ошибка канала"}),
    [](const auto& info) { return info.param.name; });

// One run of a task (also the simulator's network) as a program makes it: the task loaded from
// the test folder as net.dat, served over the real serial port on the simulator's line, saved.
class SimRun : public TempDirTest {
  protected:
    RunReport RunOnce(const char* task) {
        auto net = sim::SimNetwork::StartFromTaskText(task);
        Put("net.dat", task);
        AppContext app(SystemClock(), ui);
        app.ExeDir = dir_;
        app.RecordRecentFiles = false;
        EXPECT_EQ(LoadTask(app, dir_, "net.dat"), LoadOutcome::Loaded);
        RunState state;
        QtSerialPort port;
        QtPortLister lister;
        QtTcpClient tcp;
        RunSession session(app, state, ExchangePlatform{port, lister, tcp});
        session.PortOptions = {true, {net->PtyPath("line1")}, {}};
        return session.RunTask();
    }
    HeadlessUi ui;
};

TEST_F(SimRun, MetersReadInARunCarryTheirDataIntoTheSavedTask) {
    ASSERT_TRUE(RunOnce(kNetwork).Ok());

    // Read back as the next program start would.
    AppContext again(SystemClock(), ui);
    again.ExeDir = dir_;
    again.RecordRecentFiles = false;
    ASSERT_EQ(LoadTask(again, dir_, "net.dat"), LoadOutcome::Loaded);
    const TNode& concentrator = *again.task.ObjectsRoot->Child(0);
    ASSERT_EQ(concentrator.ChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(concentrator.Child(i)->GetProp("BINDATA", "").empty()) << i;
    }
    EXPECT_EQ(again.LaunchHistoryList.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Архив net"));
}

constexpr const char* kNetworkWithTable =
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=101\r\n"
    "INTERFACE\r\n"
    "\tTYPE=TABLE\r\n"
    "\t\tTYPE=COLUMN; TITLE=Meter; VALUE=PROPERTY; FILTER=ADDR\r\n"
    "LOG\r\n";

struct CsvCase {
    const char* name;
    bool folder_is_a_file;
};

class CsvAfterRun : public TempDirTest, public ::testing::WithParamInterface<CsvCase> {};

TEST_P(CsvAfterRun, ExportFailureStillSavesTheTask) {
    auto net = sim::SimNetwork::StartFromTaskText(kNetworkWithTable);
    Put("net.dat", kNetworkWithTable);
    Put("taken", "a file where the export folder should be");
    std::filesystem::create_directory(dir_ / "csv");
    const auto folder = dir_ / (GetParam().folder_is_a_file ? "taken" : "csv");

    HeadlessUi ui;
    AppContext app(SystemClock(), ui);
    app.ExeDir = dir_;
    app.RecordRecentFiles = false;
    app.Settings.SetText("[AutoExportCSV]\r\nFOLDER=" + folder.string() + "\r\n");
    RunState state;
    QtSerialPort port;
    QtPortLister lister;
    QtTcpClient tcp;
    RunSession session(app, state, ExchangePlatform{port, lister, tcp});
    ASSERT_EQ(LoadTask(app, dir_, "net.dat"), LoadOutcome::Loaded);
    session.PortOptions = {true, {net->PtyPath("line1")}, {}};
    const RunReport report = session.RunTask();

    EXPECT_EQ(report.Outcome, RunOutcome::Passed);
    const std::string saved = Get("net.dat");
    EXPECT_NE(saved.find("счётчик 101, получено"), std::string::npos) << "the task is saved";
    EXPECT_EQ(ReadLaunchHistory(dir_).size(), 1u);
    EXPECT_FALSE(state.Running);
    if (GetParam().folder_is_a_file) {
        ASSERT_EQ(report.PostRunFailures.size(), 1u);
        EXPECT_NE(saved.find("ОШИБКА ... Не удалось выполнить экспорт таблицы в CSV-файл: "),
                  std::string::npos)
            << saved;
    } else {
        EXPECT_TRUE(report.Ok());
        EXPECT_NE(Get("csv/net.csv").find("Meter"), std::string::npos);
        EXPECT_NE(Get("csv/net.csv").find("101"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Sim, CsvAfterRun,
                         ::testing::Values(CsvCase{"Written", false},
                                           CsvCase{"UnwritableFolder", true}),
                         [](const auto& info) { return info.param.name; });

// Every meter answer comes 3.4 s late (timeouts 1 s). The attempts go: meter (0-1 s), clock
// command (1-2 s), meter again (2-3 s, then given up), command again (3-4 s). The meter's first
// answer arrives at about 3.46 s, while the command's second attempt waits, with the command's
// own answer right behind it. The late meter answer is nobody's: the command neither takes it
// (no TIMEDATE or HOST on the command, no meter line) nor loses its own answer.
constexpr const char* kLateMeter =
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; MAXIDLE=1000; MAXERRORS=10; "
    "SIM_FAULT=late:3400@GET_M_STACK\r\n"
    "\t\tTYPE=PLC_I_METER; ADDR=1\r\n"
    "\t\tTYPE=COMMAND; RUN=GET_TIMEDATE; HOST_SAVE=YES\r\n"
    "INTERFACE\r\n"
    "LOG\r\n";

TEST_F(SimRun, LateMeterAnswerIsNotTakenByTheNextCommand) {
    EXPECT_EQ(RunOnce(kLateMeter).Outcome, RunOutcome::Passed);

    const std::string saved = Get("net.dat");
    const std::size_t command = saved.find("TYPE=COMMAND; RUN=GET_TIMEDATE; HOST_SAVE=YES");
    ASSERT_NE(command, std::string::npos) << saved;
    const std::string command_line = saved.substr(command, saved.find("\r\n", command) - command);
    EXPECT_EQ(command_line, "TYPE=COMMAND; RUN=GET_TIMEDATE; HOST_SAVE=YES");
    EXPECT_NE(saved.find("Концентратор 2F01, показания часов/календаря: "), std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("получено"), std::string::npos) << saved;
}

}  // namespace
}  // namespace zentyl::testing
