/*
 * Runs the conveyor in gate mode, where each request frame travels inside an Envelope and answers
 * are paired by sequence number and gate port. The fixture sets the session up with first sequence
 * 0x1234 and limits wide enough not to interfere, and the tests script the gate's answers at given
 * virtual times. They cover pairing, late and empty answers, a query to the gate itself, and the
 * two session limits that end a connection.
 */
#include <gtest/gtest.h>

#include "tests/unit/exchange/conveyor_fixture.h"

namespace zentyl::testing {
namespace {

// The gate answers with an Envelope carrying the concentrator's answer Frame.
class GateConveyorTest : public ConveyorTest {
  protected:
    GateConveyorTest() {
        session.GateMode = true;
        session.GatePort = GatePortRs485;
        session.Sequence = 0x1234;
        session.MaxTime = 600000;
        session.MaxIdle = 60000;
        // Raised from the base fixture's 3 so that tests with timeouts can finish normally; a test
        // about the error limit lowers it again.
        conveyor.MaxErrors = 10;
    }
    static Bytes GateAnswer(std::uint16_t sequence, std::uint8_t port, std::uint8_t command) {
        return WireBytes(
            WrapFrame(BuildFrame(kConcentrator, kOwnAddress, command), sequence, port));
    }
    // The length field is 0, so just the header bytes go on the wire and no Frame follows them.
    static Bytes EmptyGateAnswer(std::uint16_t sequence, std::uint8_t port) {
        Envelope e;
        WriteEnvelopeHeader(e, sequence, 0, port);
        SealEnvelope(e);
        return Bytes(e.bytes.begin(), e.bytes.begin() + HeaderLength);
    }
    void Handle(RequestRecord& r) override {
        // an empty gate answer carries no Frame: record it as 0
        handled.push_back(ReadLe16(&r.answer[5]) == 0 ? 0 : r.answer[kFrameOffsetInArea + 8]);
        ++conveyor.GoodAnswerCount;
    }
};

// With a limit of 1 the first timeout ends the run. The request has one attempt left by then, so
// it is still held in one of the two queues.
TEST_F(GateConveyorTest, RequestsTravelInEnvelopes) {
    Enqueue(0x86);
    conveyor.MaxErrors = 1;
    EXPECT_THROW(conveyor.RunConveyor(1, 1), ETooManyErrors);
    ASSERT_GE(port.Line.Writes.size(), 1u);
    const Envelope expected =
        WrapFrame(BuildFrame(kOwnAddress, kConcentrator, 0x86), 0x1234, GatePortRs485);
    EXPECT_EQ(port.Line.Writes[0], WireBytes(expected));
    EXPECT_EQ(session.Sequence, 0x1235);
    // the log image is that of the carried Frame
    EXPECT_EQ(conveyor.PendingQueue().Count() + conveyor.ActiveQueue().Count(), 1);
}

// Requests 0x10, 0x11 and 0x12 get sequences 0x1234, 0x1235 and 0x1236, and the pool of 3 lets
// them all be in flight. Sequence 0x1234 on the CAN port must not complete 0x10, and neither stray
// answer counts as an error. The empty answer completes 0x11, recorded as 0.
TEST_F(GateConveyorTest, AnswersPairBySequenceInAnyOrder) {
    for (std::uint8_t c : {0x10, 0x11, 0x12})
        Enqueue(c);
    // all three in flight; the gate answers the last one first, with an answer for another port
    // and a stranger sequence in between
    port.Line.DeliverAt(30, GateAnswer(0x1236, GatePortRs485, 0x12));
    port.Line.DeliverAt(30, GateAnswer(0x1234, GatePortCan, 0x77));
    port.Line.DeliverAt(30, GateAnswer(0x9999, GatePortRs485, 0x66));
    port.Line.DeliverAt(40, GateAnswer(0x1234, GatePortRs485, 0x10));
    port.Line.DeliverAt(50, EmptyGateAnswer(0x1235, GatePortRs485));
    conveyor.RunConveyor(3, 3);
    EXPECT_EQ(handled, (std::vector<std::uint8_t>{0x12, 0x10, 0}));
    EXPECT_EQ(conveyor.ErrorCount, 0);
}

TEST_F(GateConveyorTest, AnswerAfterItsRequestWasDroppedIsDiscarded) {
    Enqueue(0x10, 30);          // sent at 10 and 60, dropped at 100
    Enqueue(0x11, 200, false);  // keeps the run going until 220
    port.Line.DeliverAt(150, GateAnswer(0x1234, GatePortRs485, 0x10));
    conveyor.RunConveyor(2, 2);
    EXPECT_TRUE(handled.empty());
    // The late answer's 19 bytes still count as received, although no request claims them and
    // nothing stays in the buffer.
    EXPECT_EQ(counters.TotalReceived, 19);
    EXPECT_EQ(conveyor.Received().Count(), 0);
    EXPECT_TRUE(conveyor.AnswerQueue().Empty());
}

// The record is built by hand and given to AddRequest, so the test draws the sequence number
// itself. The envelope is copied to the very start of the frame area, and FrameImage stays unset,
// which is why the log line shows empty quotes.
TEST_F(GateConveyorTest, GateOwnQueryIsANoAnswerRequestWithAnEmptyImage) {
    RequestRecord query;
    Envelope envelope;
    envelope.Carried()[0] = 0x80;
    WriteEnvelopeHeader(envelope, session.Sequence++, 1, GatePortSystem);
    SealEnvelope(envelope);
    std::copy(envelope.bytes.begin(), envelope.bytes.end(), query.frame.begin());
    query.Attempts = 1;
    query.Timeout = 100;
    query.ExpectAnswer = false;
    query.Match = MatchEnvelope;
    conveyor.AddRequest(query);
    conveyor.RunConveyor(1, 1);
    ASSERT_EQ(port.Line.Writes.size(), 1u);
    EXPECT_EQ(port.Line.Writes[0], WireBytes(envelope));
    EXPECT_EQ(LinesContaining("Запрос типа 'NoAnswer' '', нет ответа, OK."), 1);
    EXPECT_EQ(conveyor.ErrorCount, 0);
}

struct LimitCase {
    const char* name;
    std::int64_t max_time, max_idle;
    bool global;  // which one fires
    std::int64_t at;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class GateSessionLimit : public GateConveyorTest,
                         public ::testing::WithParamInterface<LimitCase> {};

// The request's own timeout of 100000 ms stays out of the way. Both limits are strict: with passes
// every 10 ms a limit of 100 still holds at 100 and fires at 110. When both are exceeded in the
// same pass, the global one is reported.
TEST_P(GateSessionLimit, EndsTheConnection) {
    const LimitCase& c = GetParam();
    session.MaxTime = c.max_time;
    session.MaxIdle = c.max_idle;
    Enqueue(0x10, 100000);
    if (c.global)
        EXPECT_THROW(conveyor.RunConveyor(1, 1), ECancelledByGlobalTimeout);
    else
        EXPECT_THROW(conveyor.RunConveyor(1, 1), ECancelledByLocalTimeout);
    EXPECT_EQ(clock.MonotonicMs(), c.at);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, GateSessionLimit,
    ::testing::Values(LimitCase{"MaxTimeStrictlyExceeded", 100, 1000, true, 110},
                      LimitCase{"MaxIdleStrictlyExceeded", 1000, 100, false, 110},
                      LimitCase{"GlobalCheckedFirst", 100, 100, true, 110}),
    [](const auto& info) { return std::string(info.param.name); });

// A noise byte every 50 ms restarts the 100 ms idle limit even though it belongs to no answer. The
// real answer at 420 comes 20 ms after the last one and must still be found behind the eight stray
// bytes.
TEST_F(GateConveyorTest, ReceivedBytesKeepTheIdleLimitAway) {
    session.MaxIdle = 100;
    Enqueue(0x10, 100000, true);
    for (std::int64_t t = 50; t <= 400; t += 50)
        port.Line.DeliverAt(t, {0x00});  // line noise
    port.Line.DeliverAt(420, GateAnswer(0x1234, GatePortRs485, 0x10));
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(handled, (std::vector<std::uint8_t>{0x10}));
}

}  // namespace
}  // namespace zentyl::testing
