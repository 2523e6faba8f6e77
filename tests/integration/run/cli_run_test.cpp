// zentyl-cli run as a user starts it: a child process against zentyl-sim, stopped by a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "core/model/file_io.h"
#include "core/model/launch_history.h"
#include "sim/sim_process.h"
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

class CliRun : public TempDirTest {
  protected:
    std::string Task(const char* name) { return (dir_ / name).string(); }
};

struct CliCase {
    const char* name;
    std::vector<const char*> tasks;  // "ro.dat" is read-only, "missing.dat" does not exist
    int exit_code;
    int histories;  // tasks that got a launch-history line
};

class CliRunCodes : public CliRun, public ::testing::WithParamInterface<CliCase> {};

TEST_P(CliRunCodes, ExitCodeTellsTheOutcome) {
    const CliCase& c = GetParam();
    Put("net.dat", kQuickNetwork);
    std::filesystem::create_directory(dir_ / "ro");
    Put("ro/ro.dat", kQuickNetwork);
    MakeReadOnly(dir_ / "ro" / "ro.dat");
    sim::SimProcess sim(ZENTYL_SIM_EXE, {Task("net.dat")});

    std::vector<std::string> argv = {ZENTYL_CLI, "run", "--ports", sim.PtyPath("line1")};
    for (const char* t : c.tasks) {
        argv.push_back(std::string(t) == "ro.dat" ? (dir_ / "ro" / "ro.dat").string() : Task(t));
    }
    const ProgramResult r = RunProgram(argv, dir_);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(ReadLaunchHistory(dir_).size(), static_cast<std::size_t>(c.histories)) << r.err;
    EXPECT_TRUE(ReadLaunchHistory(dir_ / "ro").empty()) << "a read-only task is not run";
    EXPECT_EQ(Get("ro/ro.dat"), kQuickNetwork);
    if (c.histories > 0) {
        EXPECT_NE(r.out.find("Концентратор 2FFF, счётчик 101, получено"), std::string::npos)
            << "the protocol is printed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliRunCodes,
    ::testing::Values(CliCase{"AllPassed", {"net.dat"}, 0, 1},
                      CliCase{"MissingTaskAfterAPassedOne", {"net.dat", "missing.dat"}, 1, 1},
                      CliCase{"ReadOnlyTaskIsLoadedNotRun", {"ro.dat", "net.dat"}, 1, 1}),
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
