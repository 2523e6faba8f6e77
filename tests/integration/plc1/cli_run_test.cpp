// zentyl-cli run as an operator starts it: a task file on disk, the simulated network's
// terminal named with --ports, the protocol on standard output, the task saved afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/codepage.h"
#include "sim/sim_network.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

fs::path CliPath() {
    return ZENTYL_CLI_EXE;
}

// The exit code stays -1 when the pipe could not be made or the child was ended by a signal, so a
// crash never passes for a real exit code.
struct CliResult {
    int exit_code = -1;
    std::string out;
};

// Runs zentyl-cli with the arguments; on_output sees the output gathered so far and may act on
// the child (its pid is given).
CliResult RunCli(const std::vector<std::string>& args,
                 const std::function<void(const std::string&, pid_t)>& on_output = {}) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    // Only standard output goes into the pipe. The child's standard error stays that of the test
    // program, so messages sent there do not reach the result.
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<std::string> all = {CliPath().string()};
        all.insert(all.end(), args.begin(), args.end());
        // The pointers lead into the strings of the vector above, so that vector must not change
        // or go away before execv. execv also needs the closing null pointer to find the end of
        // the list.
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers and stream
        // flushes that the child inherited from the test program by fork.
        _exit(127);
    }
    // The parent must give up its own writing end. While any copy of it is open, read never
    // reports the end of the output and the loop below would hang.
    close(fds[1]);
    CliResult result;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        result.out.append(buf, static_cast<std::size_t>(n));
        // The callback gets the whole output so far and not just the new piece, so a phrase split
        // between two reads is still found.
        if (on_output) on_output(result.out, pid);
    }
    close(fds[0]);
    int status = 0;
    // The child is waited for only after its output has been read to the end. Waiting first could
    // block both sides once the pipe is full.
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Gives each test a directory named after the process id, so test programs running at the same
// time do not share files. The tests of one process use the same path in turn, and each removes it
// at its end.
class CliRunTest : public ::testing::Test {
  protected:
    CliRunTest() : dir_(fs::temp_directory_path() / ("plc1_cli_" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
    }
    ~CliRunTest() override { fs::remove_all(dir_); }

    fs::path WriteTask(const std::string& name, const std::string& objects) {
        const fs::path path = dir_ / name;
        // The temporary stream is destroyed at the end of this statement, so the file is written
        // and closed before its path is returned.
        std::ofstream(path, std::ios::binary) << "OBJECTS\r\n" << objects << "INTERFACE\r\nLOG\r\n";
        return path;
    }
    // Saved tasks are in code page 1251, while the Cyrillic literals in the checks are UTF-8, so
    // the text is converted before searching.
    static std::string ReadUtf8(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return Cp1251ToUtf8(s.str());
    }

    fs::path dir_;
};

TEST_F(CliRunTest, RunsEachTaskPrintsTheProtocolAndSavesIt) {
    const std::string objects =
        "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01\r\n"
        "\t\tTYPE=PLC_I_METER; ADDR=4\r\n"
        "\t\tTYPE=COMMAND; RUN=GET_BILLINGDAY\r\n";
    auto net = sim::SimNetwork::StartFromTaskText("OBJECTS\r\n" + objects);
    const fs::path first = WriteTask("first.dat", objects);
    // The simulated network has only 2F01, so the search for 2F05 in this second task must fail
    // while the first task succeeds.
    const fs::path second = WriteTask("second.dat", "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F05\r\n");
    const std::string pty = net->PtyPath("line1");
    const CliResult r =
        RunCli({"run", "--ports", "/dev/zentyl-none," + pty, first.string(), second.string()});
    // Both runs passed, but the second one's concentrator was not found: a script must see that.
    EXPECT_EQ(r.exit_code, 3) << r.out;
    EXPECT_NE(r.out.find("обнаружены следующие COM-порты: /dev/zentyl-none, " + pty + "."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Концентратор 2F01, счётчик 4, получено"), std::string::npos);
    EXPECT_NE(r.out.find("Расчётный день: 1."), std::string::npos);
    EXPECT_NE(r.out.find("Концентратор 2F05 не обнаружен."), std::string::npos);
    const std::string saved = ReadUtf8(first);
    EXPECT_NE(saved.find("\t\tTYPE=PLC_I_METER; ADDR=4; TIMEDATE="), std::string::npos) << saved;
    // The stored bytes begin with 85 and then the meter number, low byte first: meter 4 gives 04
    // 00.
    EXPECT_NE(saved.find("; BINDATA=850400"), std::string::npos);
    EXPECT_NE(saved.find("Расчётный день: 1."), std::string::npos);  // in the LOG section
}

TEST_F(CliRunTest, InterruptStopsTheRunWithCodeTwoAndSavesTheTask) {
    std::string objects = "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; SIM_METERS=1-100\r\n";
    for (int m = 1; m <= 100; ++m)
        objects += "\t\tTYPE=PLC_I_METER; ADDR=" + std::to_string(m) + "\r\n";
    auto net = sim::SimNetwork::StartFromTaskText("OBJECTS\r\n" + objects);
    const fs::path task = WriteTask("stop.dat", objects);
    bool sent = false;
    const CliResult r = RunCli({"run", "--ports=" + net->PtyPath("line1"), task.string()},
                               [&](const std::string& out, pid_t pid) {
                                   // The output only grows, so once the phrase has appeared it is
                                   // found on every later call. The flag keeps the signal to a
                                   // single one.
                                   if (!sent && out.find("счётчик 3,") != std::string::npos) {
                                       kill(pid, SIGINT);
                                       sent = true;
                                   }
                               });
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find("ПРЕДУПРЕЖДЕНИЕ ... Выполнение задания прервано пользователем."),
              std::string::npos);
    const std::string saved = ReadUtf8(task);
    // Meter 3 was reported before the signal, so its data must be in the file. Meter 100 is far
    // behind it and must have no time stamp.
    EXPECT_NE(saved.find("ADDR=3; TIMEDATE="), std::string::npos);
    EXPECT_NE(saved.find("Выполнение задания прервано пользователем."), std::string::npos);
    EXPECT_EQ(saved.find("ADDR=100; TIMEDATE="), std::string::npos);
}

TEST_F(CliRunTest, UsageErrorsAndUnreadableTasks) {
    // A missing task name, a missing port list and an unknown option all give 2. A task file that
    // cannot be read gives 1, although the command line itself is correct.
    EXPECT_EQ(RunCli({"run"}).exit_code, 2);
    EXPECT_EQ(RunCli({"run", "--ports"}).exit_code, 2);
    EXPECT_EQ(RunCli({"run", "--bogus", "x.dat"}).exit_code, 2);
    EXPECT_EQ(
        RunCli({"run", "--ports", "/dev/zentyl-none", (dir_ / "missing.dat").string()}).exit_code,
        1);
    const CliResult help = RunCli({"run", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--ports LIST"), std::string::npos);
}

}  // namespace
}  // namespace zentyl::testing
