// The zentyl-sim program as a child process: ready line, links, stopping, refusing bad input.
#include "sim/sim_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "tests/integration/sim/pty_client.h"
#include "tests/unit/sim/sim_test_util.h"

namespace zentyl::sim {
namespace {

using test::AnswerWire;
using test::Bytes;
using test::Hex;
using test::PtyClient;
using test::Request;
using test::Wire;

// The program of this build, wherever the tests are run from.
std::filesystem::path SimExe() {
    return ZENTYL_SIM_EXE;
}

class SimProcessTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name together keep test processes running side by side, and
        // the tests within one, out of each other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("zentyl-sim-process-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes the object lines between the OBJECTS and INTERFACE markers and returns the file's
    // path. The name is fixed, so a second call in the same test replaces the first task while the
    // path stays the same.
    std::string Task(const std::string& objects) {
        const auto path = dir_ / "task.dat";
        // The temporary stream closes at the end of this statement, so the whole task is written
        // before the simulator opens it. Binary mode keeps each CRLF as given.
        std::ofstream(path, std::ios::binary) << "OBJECTS\r\n" << objects << "INTERFACE\r\n";
        return path.string();
    }

    std::filesystem::path dir_;
};

TEST_F(SimProcessTest, ReportsReadyServesAndStopsWhenStdinCloses) {
    const std::string task = Task(
        "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01\r\n"
        "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F02; SIM_LINE=second\r\n");
    const auto links = dir_ / "links";
    SimProcess sim(SimExe(), {"--link", links.string(), "--empty-line", "spare", task});
    // The object without SIM_LINE lands on line1, SIM_LINE names the next line, and --empty-line
    // adds one with no object. ASSERT, since the indexes below need all three entries.
    ASSERT_EQ(sim.Lines().size(), 3u);
    EXPECT_EQ(sim.Lines()[0].first, "line1");
    EXPECT_EQ(sim.Lines()[1].first, "second");
    EXPECT_EQ(sim.Lines()[2].first, "spare");
    EXPECT_EQ(std::filesystem::read_symlink(links / "second").string(), sim.PtyPath("second"));
    {
        PtyClient port((links / "second").string(), 38400);
        ASSERT_TRUE(port.Write(Wire(Request(0x2F02, {0x86}))));
        // The frame is 8 header bytes, the payload and one checksum byte, so a payload of 3 makes
        // 12. The payload repeats code 86 and gives address 2F02 low byte first.
        EXPECT_EQ(Hex(port.Read(12)), Hex(AnswerWire(0x2F02, Bytes("86022F"))));
    }
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(links / "second"));
}

TEST_F(SimProcessTest, OptionsOverrideTheTask) {
    const std::string task = Task("\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01\r\n");
    SimProcess sim(SimExe(), {"--speed", "9600", "--fault", "unknown_code@80", task});
    PtyClient port(sim.PtyPath("line1"), 9600);
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x80}))));
    EXPECT_EQ(Hex(port.Read(13)), Hex(AnswerWire(0x2F01, Bytes("55100000"))));
}

TEST_F(SimProcessTest, SimulatedClockStartsWhereTold) {
    SimProcess sim(SimExe(), {"--clock", "2011-03-06 10:20:30",
                              Task("\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01\r\n")});
    PtyClient port(sim.PtyPath("line1"), 38400);
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x81}))));
    const auto got = port.Read(17);
    // The payload starts at byte 8 with the code and the seconds are at 9, so byte 10 is the
    // minute: 14 hex is 20, then 0A is hour 10. Weekday, day and month count from zero: Sunday is
    // 06, the 6th is 05, March is 02.
    ASSERT_EQ(got.size(), 17u);
    // Seconds may have moved on; minute, hour, weekday (Sunday), day, month and year not.
    EXPECT_EQ(Hex({got.begin() + 10, got.begin() + 16}), "140A0605020B");
}

TEST_F(SimProcessTest, PlcIIMailboxesLoadedBeforeTheStartAnswerAtOnce) {
    const std::string task = Task(
        "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; SIM_PRELOAD=YES; SIM_LINE=plc2\r\n"
        "\t\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-410\r\n"
        "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY; REQ=27\r\n"
        "\t\t\tTYPE=SEGMENT; RUN=GET_TIMEDATE; PERIOD=DAY\r\n");
    SimProcess sim(SimExe(), {"--clock", "2024-03-05 14:10:00", task});
    PtyClient port(sim.PtyPath("plc2"), 38400);
    ASSERT_TRUE(port.Write(Wire(Request(0x3FFF, {0x86}))));
    EXPECT_EQ(Hex(port.Read(12)), Hex(AnswerWire(0x3F01, Bytes("86013F"))));
    // After code 9C comes mailbox 0012A0B1, low byte first, then the segment's index: 00 here, 01
    // in the second request.
    ASSERT_TRUE(port.Write(Wire(Request(0x3F01, Bytes("9CB1A0120000")))));
    // Thirteen payload bytes, at 8 to 20, precede the 17 bytes of segment data, so the data opens
    // at 21 with the REQ value 27. The second answer has the 13 bytes alone.
    const auto got = port.Read(9 + 13 + 17);
    ASSERT_EQ(got.size(), 9u + 13 + 17) << Hex(got);
    // Answered in the first hour of 5 March 2024 by its daily run: hour 0, day 4, month 2.
    EXPECT_EQ(Hex({got.begin() + 16, got.begin() + 21}), "0004021873") << Hex(got);
    EXPECT_EQ(got[21], 0x27);
    ASSERT_TRUE(port.Write(Wire(Request(0x3F01, Bytes("9CB1A0120001")))));
    EXPECT_EQ(port.Read(9 + 13).size(), 9u + 13) << "a segment without REQ was never loaded";
}

TEST(SimExecutable, IsFoundFromTheBuildTree) {
    EXPECT_TRUE(std::filesystem::is_regular_file(DefaultSimExecutable())) << DefaultSimExecutable();
}

TEST_F(SimProcessTest, StopsOnSigterm) {
    SimProcess sim(SimExe(), {"--ignore-stdin", Task("\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01\r\n")});
    ASSERT_EQ(kill(sim.Pid(), SIGTERM), 0);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST_F(SimProcessTest, BadTaskOrOptionIsRefusedWithoutReadyLine) {
    // Both tasks share task.dat, so the faulty one has to be tried before the next Task call
    // overwrites it.
    const std::string bad = Task("\tTYPE=PLC_I_CONCENTRATOR; SIM_FAULT=thunder\r\n");
    EXPECT_THROW(SimProcess(SimExe(), {bad}), std::runtime_error);
    const std::string good = Task("\tTYPE=PLC_I_CONCENTRATOR\r\n");
    for (const char* option : {"--speed", "--latency", "--clock", "--bogus"}) {
        EXPECT_THROW(SimProcess(SimExe(), {option, "x", good}), std::runtime_error) << option;
    }
    EXPECT_THROW(SimProcess(SimExe(), {(dir_ / "missing.dat").string()}), std::runtime_error);
}

TEST(SimReadyLine, IsParsedIntoNamesAndPaths) {
    std::vector<std::pair<std::string, std::string>> lines;
    ASSERT_TRUE(ParseReadyLine("ready line1=/dev/pts/3 b=/dev/pts/4", lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], (std::pair<std::string, std::string>{"b", "/dev/pts/4"}));
    EXPECT_FALSE(ParseReadyLine("starting", lines));
    EXPECT_FALSE(ParseReadyLine("ready =x", lines));
}

}  // namespace
}  // namespace zentyl::sim
