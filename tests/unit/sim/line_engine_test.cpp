/*
 * Checks a simulated serial line that carries requests to several concentrators and gives out
 * their answers at the pace of the wire. Receive takes bytes with an arrival time and the client's
 * speed, NextDue tells when the next answer byte is ready, and TakeDue appends the bytes due by a
 * given time. Times are nanoseconds chosen by the tests, so expected moments are sums of byte
 * times and configured delays. The device clock is fixed and plays no part in the pacing.
 */
#include "sim/line_engine.h"

#include <gtest/gtest.h>

#include "tests/unit/sim/sim_test_util.h"

namespace zentyl::sim {
namespace {

using test::AnswerWire;
using test::Bytes;
using test::Hex;
using test::Request;
using test::Wire;

const DateTime kNow = DateTime::FromCalendar({2011, 3, 6, 10, 20, 30, 0});

ConcentratorConfig Device(std::uint16_t address, int speed = 38400) {
    ConcentratorConfig c;
    c.address = address;
    c.speed = speed;
    c.meters = {5};
    return c;
}

LineEngine Line(std::vector<ConcentratorConfig> devices) {
    return LineEngine("line1", devices, kNow, [] { return kNow; });
}

void Send(LineEngine& line, std::int64_t at, const Frame& f, int speed = 38400) {
    const auto bytes = Wire(f);
    line.Receive(at, bytes.data(), static_cast<int>(bytes.size()), speed);
}

// Takes out what is due by until and leaves the rest queued, so successive calls with later times
// return successive pieces of an answer.
std::vector<std::uint8_t> Drain(LineEngine& line, std::int64_t until) {
    std::vector<std::uint8_t> out;
    line.TakeDue(until, out);
    return out;
}

// Ten bits at 38400 last 260416.67 ns; the fraction is cut off, not rounded.
TEST(LineEngine, ByteTimesAreTenBitsAtTheLineSpeed) {
    EXPECT_EQ(ByteTimeNs(38400), 260416);
    EXPECT_EQ(ByteTimeNs(19200), 520833);
    EXPECT_EQ(ByteTimeNs(9600), 1041666);
}

TEST(LineEngine, AnswerIsCompleteOnlyAfterTheWireTimeOfRequestAndAnswer) {
    for (const int speed : {38400, 19200, 9600}) {
        LineEngine line = Line({Device(0x2F01, speed)});
        const std::int64_t bt = ByteTimeNs(speed);
        Send(line, 1000, Request(0x2F01, {0x86}), speed);  // 10 bytes
        ASSERT_TRUE(line.NextDue());
        // The request needs 10 byte times to arrive and the answer's first byte one more, which
        // gives 11. The 12-byte answer is therefore complete at 22, and at 21 its last byte is
        // still missing.
        EXPECT_EQ(*line.NextDue(), 1000 + 11 * bt);  // first answer byte has left the wire
        EXPECT_TRUE(Drain(line, 1000 + 11 * bt - 1).empty());
        auto got = Drain(line, 1000 + 21 * bt);
        EXPECT_EQ(got.size(), 11u);
        const auto rest = Drain(line, 1000 + 22 * bt);
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(Hex(got), Hex(AnswerWire(0x2F01, Bytes("86012F")))) << speed;
        EXPECT_FALSE(line.NextDue());
    }
}

TEST(LineEngine, LatenessOfAnswersIsCounted) {
    LineEngine line = Line({Device(0x2F01)});
    Send(line, 0, Request(0x2F01, {0x86}));
    // The answer is complete after 10 + 12 = 22 byte times, so fetching it 5000 ns later counts as
    // exactly that much lateness.
    Drain(line, 22 * ByteTimeNs(38400) + 5000);
    EXPECT_EQ(line.Counters().answer_lateness_ns, 5000);
}

TEST(LineEngine, TraceMasksPasswords) {
    // The first 18 characters show the header and are skipped. Commands 0A and 0B have each
    // password byte replaced by two asterisks; other commands, such as 09, are shown in full.
    EXPECT_EQ(TraceImage(Request(0x2F01, Bytes("0A616263"))).substr(18), "0A******-2F");
    EXPECT_EQ(TraceImage(Request(0x2F01, Bytes("0B61"))).substr(18), "0B**-6B");
    EXPECT_EQ(TraceImage(Request(0x2F01, Bytes("0B"))).substr(18), "0B-0A");
    EXPECT_EQ(TraceImage(Request(0x2F01, Bytes("0915"))).substr(18), "0915-1D");
}

TEST(LineEngine, ClientAtAnotherSpeedIsNotHeard) {
    LineEngine line = Line({Device(0x2F01, 19200)});
    // Three requests of 10 bytes at a speed the device does not use, 0 included, make the 30
    // unheard bytes. They must leave nothing behind that would spoil the correct request after
    // them.
    for (const int wrong : {38400, 9600, 0})
        Send(line, 0, Request(0x2F01, {0x86}), wrong);
    EXPECT_FALSE(line.NextDue());
    EXPECT_EQ(line.Counters().bytes_unheard, 30);
    Send(line, 0, Request(0x2F01, {0x86}), 19200);
    EXPECT_TRUE(line.NextDue());
}

TEST(LineEngine, RequestSplitOverReadsAndNoiseInFrontIsStillServed) {
    LineEngine line = Line({Device(0x2F01)});
    // Nine noise bytes and a 12-byte request are cut after 5 and 15 bytes. The second cut falls
    // inside the request, so the engine has to keep a partial Frame between reads.
    auto bytes = Bytes("A5A5A5A5A5A5A5A5A5");
    const auto request = Wire(Request(0x2F01, Bytes("850500")));
    bytes.insert(bytes.end(), request.begin(), request.end());
    line.Receive(0, bytes.data(), 5, 38400);
    line.Receive(0, bytes.data() + 5, 10, 38400);
    EXPECT_FALSE(line.NextDue());
    line.Receive(0, bytes.data() + 15, static_cast<int>(bytes.size()) - 15, 38400);
    ASSERT_TRUE(line.NextDue());
    // Complete once all 21 bytes have arrived; the answer's first byte a byte time later.
    EXPECT_EQ(*line.NextDue(), 22 * ByteTimeNs(38400));
}

TEST(LineEngine, OnlyTheAddressedConcentratorAnswersAndTheFirstTakesTheGeneralAddress) {
    LineEngine line = Line({Device(0x2F01), Device(0x2F02)});
    Send(line, 0, Request(0x2F02, {0x86}));
    EXPECT_EQ(Hex(Drain(line, 1'000'000'000)), Hex(AnswerWire(0x2F02, Bytes("86022F"))));
    // Both devices could answer the general address, and two answers would collide; the first in
    // the list takes it.
    Send(line, 0, Request(0x2FFF, {0x86}));
    EXPECT_EQ(Hex(Drain(line, 2'000'000'000)), Hex(AnswerWire(0x2F01, Bytes("86012F"))));
    Send(line, 0, Request(0x2F03, {0x86}));
    EXPECT_FALSE(line.NextDue());
    // 0x1005 is meter 5, which both devices list. The command shows up in the state of the first
    // one.
    Send(line, 0, Request(0x1005, Bytes("DC05101A02")));  // to a meter: carried out, no answer
    EXPECT_FALSE(line.NextDue());
    EXPECT_EQ(line.States()[0].meter_commands.size(), 1u);
}

TEST(LineEngine, EachGenerationTakesItsOwnGeneralAddressOnASharedLine) {
    ConcentratorConfig plc2 = Device(0x3F01);
    plc2.generation = Generation::PlcII;
    ConcentratorConfig second = Device(0x3F02);
    second.generation = Generation::PlcII;
    LineEngine line = Line({Device(0x2F01), plc2, second});
    // The first PLC-II device answers although a device of the other generation stands before it
    // in the list.
    Send(line, 0, Request(0x3FFF, {0x86}));
    EXPECT_EQ(Hex(Drain(line, 1'000'000'000)), Hex(AnswerWire(0x3F01, Bytes("86013F"))));
    Send(line, 0, Request(0x2FFF, {0x86}));
    EXPECT_EQ(Hex(Drain(line, 2'000'000'000)), Hex(AnswerWire(0x2F01, Bytes("86012F"))));
    Send(line, 0, Request(0x3F02, {0x99}));
    EXPECT_EQ(Hex(Drain(line, 3'000'000'000)), Hex(AnswerWire(0x3F02, Bytes("9908"))));
    ASSERT_EQ(line.States().size(), 1u);
    ASSERT_EQ(line.Plc2States().size(), 2u);
    EXPECT_EQ(line.Plc2States()[0].sessions, 1);

    // A PLC-II concentrator that owns 3FFF keeps it to itself.
    ConcentratorConfig owner = Device(0x3FFF);
    owner.generation = Generation::PlcII;
    // The owner comes second here, yet plc2 must leave 0x3FFF to it instead of taking it as the
    // general address.
    LineEngine owned = Line({plc2, owner});
    Send(owned, 0, Request(0x3FFF, {0x86}));
    EXPECT_EQ(Hex(Drain(owned, 1'000'000'000)), Hex(AnswerWire(0x3FFF, Bytes("86FF3F"))));
}

TEST(LineEngine, LatencyAndLateAnswersDelayTheAnswerAndHoldBackTheNext) {
    ConcentratorConfig c = Device(0x2F01);
    c.latency_ms = 20;
    // The scope limits the delay to month stack answers, so the probe before and the request after
    // are slowed by the 20 ms latency alone.
    c.faults = ParseFaultList("late:300@85");
    LineEngine line = Line({c});
    const std::int64_t bt = ByteTimeNs(38400);
    Send(line, 0, Request(0x2F01, {0x86}));
    EXPECT_EQ(*line.NextDue(), 11 * bt + 20'000'000);
    Drain(line, 1'000'000'000);
    const std::int64_t t0 = 2'000'000'000;
    Send(line, t0, Request(0x2F01, Bytes("850500")));
    // A 12-byte request and the first answer byte make 13 byte times, then latency and fault add
    // up: 20 + 300 = 320 ms.
    EXPECT_EQ(*line.NextDue(), t0 + 13 * bt + 320'000'000);
    // Arrives before the late answer has begun. Its own answer would be ready sooner, but the line
    // sends answers in the order of the requests.
    Send(line, t0 + 200'000'000, Request(0x2F01, {0x80}));
    const auto stack_size = static_cast<std::int64_t>(3 + 20 * 11 + 9);
    const auto all = Drain(line, t0 + 2'000'000'000);
    EXPECT_EQ(static_cast<std::int64_t>(all.size()), stack_size + 13);
    // The late answer fills the first stack_size bytes; 8 header bytes further on starts the
    // second one's payload.
    EXPECT_EQ(all[stack_size + 8], 0x80);  // the prompt answer came after the late one
}

TEST(LineEngine, VanishingLineStopsHalfwayThroughTheAnswer) {
    ConcentratorConfig c = Device(0x2F01);
    c.faults = ParseFaultList("vanish");
    LineEngine line = Line({c});
    Send(line, 0, Request(0x2F01, {0x80}));
    std::vector<std::uint8_t> out;
    // TakeDue returns true to report that the line is gone. The rest of the answer is dropped, so
    // nothing stays due afterwards.
    EXPECT_TRUE(line.TakeDue(1'000'000'000, out));
    EXPECT_EQ(out.size(), 6u);  // 13-byte answer, half of it
    EXPECT_FALSE(line.NextDue());
}

}  // namespace
}  // namespace zentyl::sim
