// zentyl-cli run as a user starts it: a child process against zentyl-sim, stopped by a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/model/file_io.h"
#include "core/model/launch_history.h"
#include "sim/sim_process.h"
#include "tests/integration/cli/cli_copy.h"
#include "tests/integration/cli/run_program.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl::testing {
namespace {

// Ten meters answering slowly, so that a run lasts long enough to be stopped half-way.
constexpr const char* kSlowNetwork =
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; MAXIDLE=3000; SIM_LATENCY=400; "
    "CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=1\r\n\t\tADDR=2\r\n\t\tADDR=3\r\n\t\tADDR=4\r\n\t\tADDR=5\r\n"
    "\t\tADDR=6\r\n\t\tADDR=7\r\n\t\tADDR=8\r\n\t\tADDR=9\r\n\t\tADDR=10\r\n"
    "INTERFACE\r\n"
    "LOG\r\n";

constexpr const char* kQuickNetwork =
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=101\r\n"
    "INTERFACE\r\n"
    "LOG\r\n";

// Two meters and a table of decoded, computed and plain columns.
constexpr const char* kTableNetwork =
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=101\r\n"
    "\t\tADDR=102\r\n"
    "INTERFACE\r\n"
    "\tTYPE=TABLE\r\n"
    "\t\tTYPE=COLUMN; TITLE=N; VALUE=PROPERTY; FILTER=ADDR\r\n"
    "\t\tTYPE=COLUMN; TITLE=T1; VALUE=BINDATA; FILTER=T1; M=0\r\n"
    "\t\tTYPE=COLUMN; TITLE=SUM; VALUE=BINDATA; FILTER=SUM; M=-1\r\n"
    "\t\tTYPE=COLUMN; TITLE=x2; VALUE=CALC; FILTER=C*2\r\n"
    "LOG\r\n";

class CliRun : public TempDirTest {
  protected:
    std::string Task(const char* name) { return (dir_ / name).string(); }

    // Runs `task` against the simulator with zentyl-cli and the CSV export on (into csv/), then
    // prints the table of the saved task; returns the CSV file's text.
    std::string RunWithCsvExport(const char* task, ProgramResult& table) {
        sim::SimProcess sim(ZENTYL_SIM_EXE, {Task(task)});
        // Zentyl.ini lives beside the program: a copy of zentyl-cli in the test folder reads
        // the settings written there.
        std::filesystem::create_directories(dir_ / "bin");
        std::filesystem::create_directories(dir_ / "csv");
        const auto cli = CopyCliInto(ZENTYL_CLI, dir_ / "bin");
        Put("bin/Zentyl.ini", "[AutoExportCSV]\r\nFOLDER=" + (dir_ / "csv").string() + "\r\n");
        const ProgramResult run =
            RunProgram({cli.string(), "run", "--ports", sim.PtyPath("line1"), Task(task)}, dir_);
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        table = RunProgram({cli.string(), "table", Task(task)}, dir_);
        EXPECT_EQ(table.exit_code, 0) << table.err;
        const std::string name = std::filesystem::path(task).stem().string();
        return Get("csv/" + name + ".csv");
    }
};

// The rows of a table text that belong to meters (the two header rows dropped).
std::vector<std::string> MeterRows(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string row = text.substr(start, end - start);
        if (row.rfind("10", 0) == 0) rows.push_back(row);
    }
    return rows;
}

// The automatic CSV export of a headless run decodes its cells exactly as the table command
// does when it loads the saved task afterwards.
TEST_F(CliRun, AutoExportHoldsTheMeterRowsTheTableCommandShows) {
    Put("net.dat", kTableNetwork);
    ProgramResult table;
    const std::string csv = RunWithCsvExport("net.dat", table);
    const std::vector<std::string> exported = MeterRows(csv), shown = MeterRows(table.out);
    ASSERT_EQ(exported.size(), 2u) << csv;
    EXPECT_EQ(exported, shown);
    for (const std::string& row : exported) {
        // Address, then stamp and value of T1 and SUM, then the computed column: no cell empty.
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 5) << row;
        EXPECT_EQ(row.find("\t\t"), std::string::npos) << row;
        EXPECT_EQ(row.find("----"), std::string::npos) << row;
    }
}

// The simulator's meters hold readings the test chooses (and use nothing), so the readings that
// reach the table and the CSV after a run are known to the digit.
constexpr const char* kChosenReadings =
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; CHILD.TYPE=PLC_I_METER; CHILD.SIM_CONSUMPTION=0\r\n"
    "\t\tADDR=101; SIM_READING=1234,567,89,1\r\n"
    "\t\tADDR=102; SIM_READING=4021,3900,0,77\r\n"
    "INTERFACE\r\n"
    "\tTYPE=TABLE\r\n"
    "\t\tTYPE=COLUMN; TITLE=N; VALUE=PROPERTY; FILTER=ADDR\r\n"
    "\t\tTYPE=COLUMN; TITLE=T1; VALUE=BINDATA; FILTER=T1; M=0\r\n"
    "\t\tTYPE=COLUMN; TITLE=T2; VALUE=BINDATA; FILTER=T2; M=0\r\n"
    "\t\tTYPE=COLUMN; TITLE=T3; VALUE=BINDATA; FILTER=T3; M=0\r\n"
    "\t\tTYPE=COLUMN; TITLE=T4; VALUE=BINDATA; FILTER=T4; M=0\r\n"
    "\t\tTYPE=COLUMN; TITLE=SUM; VALUE=BINDATA; FILTER=SUM; M=0\r\n"
    "\t\tTYPE=COLUMN; TITLE=SUM-1; VALUE=BINDATA; FILTER=SUM; M=-1\r\n"
    "LOG\r\n";

// The value halves of a meter row: the address, then every second field.
std::vector<std::string> Values(const std::string& row) {
    std::vector<std::string> fields, values;
    std::size_t start = 0;
    for (std::size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(row.substr(start, tab - start));
    fields.push_back(row.substr(start));
    for (std::size_t i = 0; i < fields.size(); i += 2)
        values.push_back(fields[i]);
    return values;
}

TEST_F(CliRun, ReadingsChosenInTheSimulatorReachTheTableAndTheCsv) {
    Put("chosen.dat", kChosenReadings);
    ProgramResult table;
    const std::string csv = RunWithCsvExport("chosen.dat", table);
    const std::vector<std::vector<std::string>> expected = {
        {"101", "1234", "0567", "0089", "0001", "1891", "1891"},
        {"102", "4021", "3900", "0000", "0077", "7998", "7998"}};
    for (const std::string* text : {&csv, static_cast<const std::string*>(&table.out)}) {
        const std::vector<std::string> rows = MeterRows(*text);
        ASSERT_EQ(rows.size(), 2u) << *text;
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(Values(rows[i]), expected[i]) << rows[i];
    }
}

// zentyl-cli links no Qt: `run` opens the Qt module from the program's own folder. Without a
// loadable module there, a run says so and ends before it touches the task; reading a task
// needs no module at all.
enum class ModuleBeside { Copied, Missing, NotALibrary, Foreign };

struct ModuleCase {
    const char* name;
    ModuleBeside module;
    int exit_code;
    const char* error;  // nullptr: the run reads the meters
};

class CliQtModule : public CliRun, public ::testing::WithParamInterface<ModuleCase> {};

TEST_P(CliQtModule, RunOpensTheModuleBesideTheProgramOrSaysItCannot) {
    const ModuleCase& c = GetParam();
    Put("net.dat", kQuickNetwork);
    std::filesystem::create_directories(dir_ / "bin");
    const auto cli = dir_ / "bin" / "zentyl-cli";
    std::filesystem::copy_file(ZENTYL_CLI, cli);
    if (c.module == ModuleBeside::Copied)
        std::filesystem::copy_file(
            std::filesystem::path(ZENTYL_CLI).parent_path() / cli::kQtModuleName,
            dir_ / "bin" / cli::kQtModuleName);
    if (c.module == ModuleBeside::Foreign)
        std::filesystem::copy_file(FOREIGN_MODULE, dir_ / "bin" / cli::kQtModuleName);
    if (c.module == ModuleBeside::NotALibrary)
        Put(std::string("bin/") + cli::kQtModuleName, "not a library\n");
    sim::SimProcess sim(ZENTYL_SIM_EXE, {Task("net.dat")});

    const ProgramResult run =
        RunProgram({cli.string(), "run", "--ports", sim.PtyPath("line1"), Task("net.dat")}, dir_);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    if (c.error != nullptr) {
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Get("net.dat"), kQuickNetwork) << "the task is not touched";
        EXPECT_TRUE(ReadLaunchHistory(dir_).empty());
    } else {
        EXPECT_NE(run.out.find("Концентратор 2FFF, счётчик 101, получено"), std::string::npos)
            << run.out;
    }
    const ProgramResult inventory = RunProgram({cli.string(), "inventory", Task("net.dat")}, dir_);
    EXPECT_EQ(inventory.exit_code, 0) << inventory.err;
    EXPECT_NE(inventory.out.find("Обнаружено различных объектов"), std::string::npos)
        << inventory.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliQtModule,
    ::testing::Values(
        ModuleCase{"ModuleBesideTheProgram", ModuleBeside::Copied, 0, nullptr},
        ModuleCase{"NoModuleBesideTheProgram", ModuleBeside::Missing, 1,
                   "zentyl-cli run: Не найден модуль связи zentyl-cli-qt.so рядом с программой.\n"},
        ModuleCase{"ModuleThatIsNoLibrary", ModuleBeside::NotALibrary, 1,
                   "zentyl-cli run: Не загружается модуль связи zentyl-cli-qt.so рядом с "
                   "программой: "},
        ModuleCase{"ModuleOfAnotherKind", ModuleBeside::Foreign, 1,
                   "zentyl-cli run: Не подходит модуль связи zentyl-cli-qt.so рядом с программой: "
                   "он от другой сборки программы.\n"}),
    [](const auto& info) { return info.param.name; });

struct CliCase {
    const char* name;
    std::vector<const char*> tasks;  // "ro.dat" is read-only, "missing.dat" does not exist
    int exit_code;
    int histories;              // tasks that got a launch-history line
    bool missing_port = false;  // --ports names a device that is not there
};

class CliRunCodes : public CliRun, public ::testing::WithParamInterface<CliCase> {};

TEST_P(CliRunCodes, ExitCodeTellsTheOutcome) {
    const CliCase& c = GetParam();
    Put("net.dat", kQuickNetwork);
    std::filesystem::create_directory(dir_ / "ro");
    Put("ro/ro.dat", kQuickNetwork);
    MakeReadOnly(dir_ / "ro" / "ro.dat");
    sim::SimProcess sim(ZENTYL_SIM_EXE, {Task("net.dat")});

    const std::string port = c.missing_port ? (dir_ / "ttyGONE").string() : sim.PtyPath("line1");
    std::vector<std::string> argv = {ZENTYL_CLI, "run", "--ports", port};
    for (const char* t : c.tasks) {
        argv.push_back(std::string(t) == "ro.dat" ? (dir_ / "ro" / "ro.dat").string() : Task(t));
    }
    const ProgramResult r = RunProgram(argv, dir_);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(ReadLaunchHistory(dir_).size(), static_cast<std::size_t>(c.histories)) << r.err;
    EXPECT_TRUE(ReadLaunchHistory(dir_ / "ro").empty()) << "a read-only task is not run";
    EXPECT_EQ(Get("ro/ro.dat"), kQuickNetwork);
    if (c.histories > 0 && !c.missing_port) {
        EXPECT_NE(r.out.find("Концентратор 2FFF, счётчик 101, получено"), std::string::npos)
            << "the protocol is printed";
    }
    if (c.missing_port) {
        EXPECT_NE(r.out.find("ОШИБКА ... "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("получено"), std::string::npos) << "nothing was read";
        EXPECT_NE(r.err.find("net.dat: Passed"), std::string::npos) << "the outcome text stays";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliRunCodes,
    ::testing::Values(CliCase{"AllPassed", {"net.dat"}, 0, 1},
                      CliCase{"MissingTaskAfterAPassedOne", {"net.dat", "missing.dat"}, 1, 1},
                      CliCase{"ReadOnlyTaskIsLoadedNotRun", {"ro.dat", "net.dat"}, 1, 1},
                      CliCase{"NothingFoundPassesWithErrors", {"net.dat"}, 3, 1, true}),
    [](const auto& info) { return info.param.name; });

std::string Slurp(const std::filesystem::path& p) {
    const auto bytes = ReadFileBytes(p);
    return bytes ? *bytes : std::string();
}

class CliRunStop : public CliRun, public ::testing::WithParamInterface<int> {};

TEST_P(CliRunStop, EndsWithUserStopExitCodeTwoAndASavedTask) {
    Put("slow.dat", kSlowNetwork);
    Put("next.dat", kQuickNetwork);
    sim::SimProcess sim(ZENTYL_SIM_EXE, {Task("slow.dat")});

    const auto out_path = dir_ / "out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> args = {
        ZENTYL_CLI, "run", "--ports", sim.PtyPath("line1"), Task("slow.dat"), Task("next.dat")};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Wait for the first meter's answer, then stop it as Ctrl+C (or a service manager) does.
    bool under_way = false;
    for (int i = 0; i < 600 && !under_way; ++i) {
        under_way = Slurp(out_path).find("счётчик 1, получено") != std::string::npos;
        if (!under_way) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(under_way) << Slurp(out_path);
    kill(pid, GetParam());
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);

    const std::string saved = Get("slow.dat");
    EXPECT_NE(saved.find("Выполнение задания прервано пользователем."), std::string::npos);
    EXPECT_NE(saved.find("счётчик 1, получено"), std::string::npos)
        << "what was gathered before the stop is saved";
    const auto history = ReadLaunchHistory(dir_);
    ASSERT_EQ(history.size(), 1u) << "the next task is not started after a stop";
    EXPECT_NE(history[0].find("\tslow.dat\tUser Stop\t"), std::string::npos) << history[0];
}

INSTANTIATE_TEST_SUITE_P(Cli, CliRunStop, ::testing::Values(SIGINT, SIGTERM), [](const auto& info) {
    return std::string(info.param == SIGINT ? "CtrlC" : "Sigterm");
});

}  // namespace
}  // namespace zentyl::testing
