// The traffic trace and its replay: a field run with a fault is traced, zentyl-sim plays the
// trace back as the device, and a second run against it reads the same results and meets the
// same error. Password bytes never reach the trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "sim/sim_process.h"
#include "tests/integration/cli/cli_copy.h"
#include "tests/integration/faults/child_program.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNetwork =
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; MAXIDLE=150; CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=101\r\n\t\tADDR=102\r\n\t\tADDR=103\r\n"
    "\t\tTYPE=COMMAND; RUN=SET_PASSWORD; PASSWORD=12345678\r\n"
    "INTERFACE\r\nLOG\r\n";

// The lines of the task's objects that carry data.
std::string DataLines(const std::string& task) {
    std::string out;
    static const std::regex data("BINDATA=[0-9A-F]+");
    for (auto it = std::sregex_iterator(task.begin(), task.end(), data);
         it != std::sregex_iterator(); ++it) {
        out += it->str() + "\n";
    }
    return out;
}

std::string Errors(const std::string& protocol) {
    std::string out;
    for (std::size_t at = protocol.find("ОШИБКА"); at != std::string::npos;
         at = protocol.find("ОШИБКА", at + 1)) {
        out += protocol.substr(at, protocol.find('\n', at) - at) + "\n";
    }
    return out;
}

class TraceReplay : public TempDirTest {};

TEST_F(TraceReplay, ReplayedTraceGivesTheFieldRunAgain) {
    Put("field.dat", kNetwork);
    Put("desk.dat", kNetwork);
    std::string field_out;
    {
        sim::SimProcess sim(ZENTYL_SIM_EXE,
                            {(dir_ / "field.dat").string(), "--fault", "bad_sum/3"});
        ChildProgram cli({ZENTYL_CLI_EXE, "run", "--trace", "--ports", sim.PtyPath("line1"),
                          (dir_ / "field.dat").string()});
        EXPECT_EQ(cli.Wait(), 3) << cli.Out() << cli.Err();
        field_out = cli.Out();
    }
    const std::string trace = SlurpFile(dir_ / "field.trace");
    ASSERT_FALSE(trace.empty()) << "the trace lies beside the task file";
    // Every record: stamp, milliseconds, channel, direction, bytes; both directions present.
    static const std::regex record(
        "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\t\\d+\\t[^\\t]+\\t[<>]\\t"
        "(?:[0-9A-F]{2}|\\*\\*)(?: (?:[0-9A-F]{2}|\\*\\*))*\\r");
    int sent = 0, received = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = trace.substr(start, end - start);
        if (line[0] == '#') continue;
        EXPECT_TRUE(std::regex_match(line, record)) << line;
        sent += line.find("\t>\t") != std::string::npos;
        received += line.find("\t<\t") != std::string::npos;
    }
    EXPECT_GT(sent, 4);
    EXPECT_GT(received, 4);
    // SET_PASSWORD (0A) with its 8 bytes: the password and the checksum are hidden.
    EXPECT_NE(trace.find("0A ** ** ** ** ** ** ** ** **"), std::string::npos);
    EXPECT_EQ(trace.find("31 32 33 34 35 36 37 38"), std::string::npos);
    EXPECT_EQ(trace.find("12 34 56 78"), std::string::npos);

    sim::SimProcess replay(ZENTYL_SIM_EXE, {"--replay", (dir_ / "field.trace").string()});
    ChildProgram cli(
        {ZENTYL_CLI_EXE, "run", "--ports", replay.PtyPath("line1"), (dir_ / "desk.dat").string()});
    EXPECT_EQ(cli.Wait(), 3) << cli.Out() << cli.Err();
    EXPECT_EQ(Errors(cli.Out()), Errors(field_out));
    EXPECT_NE(Errors(field_out), "");
    const std::string field = SlurpFile(dir_ / "field.dat"), desk = SlurpFile(dir_ / "desk.dat");
    EXPECT_EQ(DataLines(desk), DataLines(field));
    EXPECT_NE(DataLines(field), "");
    EXPECT_FALSE(fs::exists(dir_ / "desk.trace")) << "no trace unless asked for";
}

// The settings file beside the program turns the trace on for every run.
TEST_F(TraceReplay, SettingsFileTurnsTheTraceOn) {
    Put("net.dat", kNetwork);
    fs::create_directories(dir_ / "bin");
    const fs::path cli_copy = CopyCliInto(ZENTYL_CLI_EXE, dir_ / "bin");
    Put("bin/Zentyl.ini", "[Trace]\r\nENABLED=YES\r\n");
    sim::SimProcess sim(ZENTYL_SIM_EXE, {(dir_ / "net.dat").string()});
    ChildProgram cli(
        {cli_copy.string(), "run", "--ports", sim.PtyPath("line1"), (dir_ / "net.dat").string()});
    EXPECT_EQ(cli.Wait(), 0) << cli.Out() << cli.Err();
    const std::string trace = SlurpFile(dir_ / "net.trace");
    EXPECT_EQ(trace.rfind("# Zentyl ", 0), 0u) << trace.substr(0, 200);
    EXPECT_NE(trace.find("\t>\t"), std::string::npos);
}

}  // namespace
}  // namespace zentyl::testing
