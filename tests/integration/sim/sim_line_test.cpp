// The simulator over real pseudo-terminals: answers byte for byte, speed, line survival.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "sim/meter_data.h"
#include "sim/sim_network.h"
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

// Meter data depends on the time, so the simulator and the expected answers must both use this one
// instant.
const DateTime kNow = DateTime::FromCalendar({2011, 3, 6, 10, 20, 30, 0});

SimOptions FixedClock() {
    SimOptions o;
    o.wall = [] { return kNow; };
    return o;
}

// Gives two lines: the first concentrator names none and lands on "line1", the second gets its own
// line "slow" at 9600. The speed test relies on that separation.
constexpr const char* kTask =
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=5\r\n"
    "\t\tADDR=6\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F02; SIM_LINE=slow; SIM_SPEED=9600\r\n"
    "INTERFACE\r\n";

// Builds the expected answer from the simulator's own meter model, so a match proves framing and
// transport, not the consumption figures. The payload is 85, the meter number, a zero and then the
// records. The number is cut to one byte, so this works for meters up to 255.
std::vector<std::uint8_t> StackAnswer(int meter) {
    std::vector<std::uint8_t> p = {0x85, static_cast<std::uint8_t>(meter), 0x00};
    const MeterModel model{meter, DefaultConsumption(static_cast<std::uint32_t>(meter)),
                           ConsumptionEpoch(kNow)};
    for (const MeterRecord& r : MonthStack(model, kNow, DateTime(), DateTime())) {
        p.insert(p.end(), r.begin(), r.end());
    }
    return AnswerWire(0x2F01, p);
}

TEST(SimLine, ProbeAndMeterDataAnswerByteForByteAtTheRightSpeed) {
    auto net = SimNetwork::StartFromTaskText(kTask, FixedClock());
    ASSERT_EQ(net->Lines().size(), 2u);
    EXPECT_EQ(net->Lines()[0].name, "line1");
    EXPECT_EQ(net->Lines()[1].name, "slow");
    PtyClient port(net->PtyPath("line1"), 38400);
    ASSERT_TRUE(port.IsOpen());

    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x86}))));
    // The probe answer carries the concentrator's address low byte first: 2F01 comes as 01 2F
    // after the code 86.
    EXPECT_EQ(Hex(port.Read(12)), Hex(AnswerWire(0x2F01, Bytes("86012F"))));

    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, Bytes("850500")))));
    const auto expected = StackAnswer(5);
    EXPECT_EQ(Hex(port.Read(expected.size())), Hex(expected));

    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, Bytes("850900")))));  // not a meter of it
    // For meter 9, which the task lacks, the answer is the bare code 85: one payload byte plus 9
    // of framing makes 10.
    EXPECT_EQ(Hex(port.Read(10)), Hex(AnswerWire(0x2F01, Bytes("85"))));
    // One probe was sent and one session is counted; the two data requests did not open others.
    EXPECT_EQ(net->States("line1")[0].sessions, 1);
}

TEST(SimLine, ClientAtAWrongSpeedIsNotAnswered) {
    auto net = SimNetwork::StartFromTaskText(kTask, FixedClock());
    // The speed is sampled when the simulator reads: let it read before the speed changes.
    auto wait_received = [&](int count) {
        // The wait ends quietly at the deadline as well. A simulator that never reads is then
        // caught by the counter checks at the end of the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (net->Counters("slow").bytes_received < count &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    int sent = 0;
    // Each client closes at the end of its round and the next one sets another speed on the same
    // terminal. Bytes still unread at that moment would be judged by the wrong speed, hence the
    // wait inside the loop.
    for (const int wrong_speed : {38400, 19200}) {
        PtyClient wrong(net->PtyPath("slow"), wrong_speed);
        ASSERT_TRUE(wrong.Write(Wire(Request(0x2F02, {0x86}))));
        // A probe frame is 8 header bytes, 1 payload byte and 1 checksum, so 10. The counter is
        // never reset, so the rounds wait for 10 and then 20.
        wait_received(sent += 10);
    }
    PtyClient right(net->PtyPath("slow"), 9600);
    // Asks for 80, not 86, so that this answer can't be confused with one to the earlier probes,
    // and so that no session is opened by the client at the right speed.
    ASSERT_TRUE(right.Write(Wire(Request(0x2F02, {0x80}))));
    // Answers leave in order, so had the probes been heard their answers would come first.
    EXPECT_EQ(Hex(right.Read(13)), Hex(AnswerWire(0x2F02, Bytes("80100000"))));
    const LineCounters counters = net->Counters("slow");
    // Both wrong-speed probes, 2 x 10 bytes, were received but not heard.
    EXPECT_EQ(counters.bytes_unheard, 20);
    EXPECT_EQ(counters.frames_answered, 1);
    EXPECT_EQ(net->States("slow")[0].sessions, 0);
}

// The client is destroyed at the end of each round, which hangs up the terminal. The simulator has
// to outlive that under the same path, and each new probe counts as a further session.
TEST(SimLine, LineSurvivesTheClientClosingAndReopeningIt) {
    auto net = SimNetwork::StartFromTaskText(kTask, FixedClock());
    for (int round = 0; round < 3; ++round) {
        PtyClient port(net->PtyPath("line1"), 38400);
        ASSERT_TRUE(port.IsOpen()) << round;
        ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x86}))));
        EXPECT_EQ(port.Read(12).size(), 12u) << round;
    }
    EXPECT_EQ(net->States("line1")[0].sessions, 3);
}

TEST(SimLine, StopRemovesTerminalsAndLinks) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("zentyl-sim-links-" + std::to_string(getpid()));
    SimOptions options = FixedClock();
    options.link_dir = dir;
    auto net = SimNetwork::StartFromTaskText(kTask, options);
    const std::string path = net->PtyPath("line1");
    EXPECT_EQ(std::filesystem::read_symlink(dir / "line1").string(), path);
    {
        // Talks through the link, not the terminal path, to show that the link itself is usable.
        // The block closes this client before Stop is called.
        PtyClient port((dir / "line1").string(), 38400);
        ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x86}))));
        EXPECT_EQ(port.Read(12).size(), 12u);
    }
    // Stop is called while the network object still exists, so the checks below see its own
    // cleanup and not that of the destructor.
    net->Stop();
    EXPECT_FALSE(std::filesystem::exists(dir / "line1"));
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove_all(dir);
}

TEST(SimLine, DemoTaskIsServedAsItIs) {
    const std::filesystem::path demo =
        std::filesystem::path(ZENTYL_SOURCE_ROOT) / "examples/demo.dat";
    if (!std::filesystem::exists(demo)) GTEST_SKIP() << "no " << demo;
    auto net = SimNetwork::StartFromTaskFile(demo, FixedClock());
    ASSERT_EQ(net->Lines().size(), 1u);
    PtyClient port(net->PtyPath("line1"), 38400);
    ASSERT_TRUE(port.Write(Wire(Request(0x2FFF, {0x86}))));
    EXPECT_EQ(Hex(port.Read(12)), Hex(AnswerWire(0x2FFF, Bytes("86FF2F"))));
    for (const int meter : {101, 102, 103, 104}) {
        ASSERT_TRUE(port.Write(Wire(Request(0x2FFF, {0x85, static_cast<std::uint8_t>(meter), 0}))));
        // 9 bytes of framing, 3 of code and meter number, and 220 of records: 232 in all. The
        // meter number is the second payload byte, so it stands at index 8 + 1 = 9.
        const auto got = port.Read(9 + 3 + 20 * 11);
        ASSERT_EQ(got.size(), 9u + 3 + 20 * 11) << meter;
        EXPECT_EQ(got[9], meter);
    }
}

// A bad text and a missing file both end in ConfigError, so a caller has one type to catch for
// either way of starting.
TEST(SimLine, BadDescriptionsAreRefusedBeforeAnyTerminalIsMade) {
    EXPECT_THROW(
        SimNetwork::StartFromTaskText("OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR; SIM_SPEED=1\r\n"),
        ConfigError);
    EXPECT_THROW(SimNetwork::StartFromTaskFile("/nonexistent/task.dat"), ConfigError);
}

}  // namespace
}  // namespace zentyl::sim
