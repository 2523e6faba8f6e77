/*
 * Exercises RunConveyor in plain mode against a scripted line: a test queues requests, lets the
 * fake line answer, fail or stay silent, then checks what was written, handled, logged and
 * counted. Requests move from the pending queue to the active one as the pool allows, and from
 * there to their handler, back for a resend, or out. Time is virtual and an idle pass takes 10 ms,
 * so the expected times are exact. The fixture's error limit of 3 holds unless a test changes it.
 */
#include <gtest/gtest.h>

#include "tests/unit/exchange/conveyor_fixture.h"

namespace zentyl::testing {
namespace {

// Both texts are searched for inside the logged lines, so they have to match the conveyor's
// wording exactly.
constexpr char kTimedOut[] = "Время ожидания ответа истекло.";
constexpr char kDropped[] = "Запрос удалён из очереди.";

// The body runs before the queues are checked for work, so even an empty run costs one 10 ms pass.
TEST_F(ConveyorTest, EmptyQueueMakesExactlyOnePass) {
    int passes = 0;
    on_pass = [&] { ++passes; };
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(clock.MonotonicMs(), 10);
}

// With a pool of 1 the next request waits until the previous one is answered, so the active queue
// is never seen above one. Each frame is 10 bytes on the wire, in both directions.
TEST_F(ConveyorTest, PoolOneRoundTripsInOrder) {
    AnswerEveryRequest(5);
    for (std::uint8_t c : {0x10, 0x11, 0x12})
        Enqueue(c);
    int most_active = 0;
    on_pass = [&] { most_active = std::max(most_active, conveyor.ActiveQueue().Count()); };
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(handled, (std::vector<std::uint8_t>{0x10, 0x11, 0x12}));
    EXPECT_EQ(most_active, 1);
    EXPECT_EQ(conveyor.ErrorCount, 0);
    EXPECT_EQ(counters.TotalSent, 3 * 10);
    EXPECT_EQ(counters.TotalReceived, 3 * 10);
    EXPECT_EQ(session.LastReceive, clock.MonotonicMs());
    EXPECT_LT(clock.MonotonicMs(), 100);  // answers are taken as they arrive, not per poll
}

// The errors come in the order 0x10, 0x11, 0x10. The third one uses up the second attempt of 0x10,
// so its removal is logged, and it also reaches the limit of 3, which ends the run before 0x11 is
// sent again.
TEST_F(ConveyorTest, SilentConcentratorHitsTheErrorLimitWithOneResend) {
    Enqueue(0x10);
    Enqueue(0x11);
    EXPECT_THROW(conveyor.RunConveyor(1, 1), ETooManyErrors);
    EXPECT_EQ(LinesContaining(kTimedOut), 3);
    EXPECT_EQ(LinesContaining(kDropped), 1);  // the third timeout was the first's second
    // the first request's resend queues behind the request still pending
    EXPECT_EQ(SentCommands(), (std::vector<std::uint8_t>{0x10, 0x11, 0x10}));
    EXPECT_EQ(conveyor.ErrorCount, 3);
}

// The limit of 10 keeps the two timeouts from ending the run, so it returns normally once both
// attempts are used and the queue is empty.
TEST_F(ConveyorTest, SecondTimeoutDropsTheRequest) {
    conveyor.MaxErrors = 10;
    Enqueue(0x10);
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(SentCommands(), (std::vector<std::uint8_t>{0x10, 0x10}));
    EXPECT_EQ(LinesContaining(kTimedOut), 2);
    EXPECT_EQ(LinesContaining(kDropped), 1);
    EXPECT_TRUE(conveyor.PendingQueue().Empty());
}

struct TimeoutCase {
    std::int64_t timeout;
    std::int64_t expires_at;  // sent at once, then passes every 10 ms
};

void PrintTo(const TimeoutCase& c, std::ostream* os) {
    *os << c.timeout << " ms";
}

class ConveyorTimeout : public ConveyorTest, public ::testing::WithParamInterface<TimeoutCase> {};

// A request expires when its age is greater than the timeout, not equal to it. At 200 ms a timeout
// of 199 has passed, while one of 200 has to wait for the pass at 210. Even a timeout of 0 lasts
// until 10.
TEST_P(ConveyorTimeout, ExpiresOnlyWhenStrictlyLonger) {
    conveyor.MaxErrors = 1;
    Enqueue(0x10, GetParam().timeout);
    std::int64_t expired_at = -1;
    // This replaces the fixture's log hook, so lines stays empty and LinesContaining is of no use
    // here. Only the first timeout is kept.
    log.OnLine = [&](const std::string& line) {
        if (expired_at < 0 && line.find(kTimedOut) != std::string::npos)
            expired_at = clock.MonotonicMs();
    };
    EXPECT_THROW(conveyor.RunConveyor(1, 1), ETooManyErrors);
    EXPECT_EQ(expired_at, GetParam().expires_at);
}

INSTANTIATE_TEST_SUITE_P(Timeouts, ConveyorTimeout,
                         ::testing::Values(TimeoutCase{190, 200}, TimeoutCase{199, 200},
                                           TimeoutCase{200, 210}, TimeoutCase{0, 10}),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in test names,
                             // so the text from PrintTo with its space cannot be used.
                             return "Timeout" + std::to_string(info.param.timeout) + "ms";
                         });

// For a request that expects no answer, the timeout is the normal end: it is logged as OK, costs
// no error and leaves the second attempt unused.
TEST_F(ConveyorTest, NoAnswerRequestIsNeitherAnErrorNorResent) {
    Enqueue(0x86, 50, false);
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(conveyor.ErrorCount, 0);
    EXPECT_EQ(port.Line.Writes.size(), 1u);
    ASSERT_EQ(LinesContaining("NoAnswer"), 1);
    const std::string image = FrameImage(BuildFrame(kOwnAddress, kConcentrator, 0x86));
    EXPECT_EQ(LinesContaining("Запрос типа 'NoAnswer' '" + image + "', нет ответа, OK."), 1);
}

// Both requests expire in the same pass and go back to the pending queue last one first, so the
// second round sends 0x11 before 0x10.
TEST_F(ConveyorTest, TimeoutsOfOnePassReturnInReverseOrder) {
    conveyor.MaxErrors = 10;
    Enqueue(0x10);
    Enqueue(0x11);
    conveyor.RunConveyor(2, 2);
    EXPECT_EQ(SentCommands(), (std::vector<std::uint8_t>{0x10, 0x11, 0x11, 0x10}));
    EXPECT_EQ(LinesContaining(kDropped), 2);
}

// The limit is reached when the error count equals it, so 0 errors already meet a limit of 0, even
// though the concentrator answers at once.
TEST_F(ConveyorTest, ZeroErrorLimitEndsTheFirstPass) {
    conveyor.MaxErrors = 0;
    AnswerEveryRequest();
    Enqueue(0x10);
    EXPECT_THROW(conveyor.RunConveyor(1, 1), ETooManyErrors);
}

// The first number is the pool at the start, the second the pool once it has widened. An initial
// pool of -1 admits nothing in the first pass and then gives way to the later pool without waiting
// for an answer. A pool of 0 also holds back the first pass, but afterwards one request at a time
// is let through.
struct PoolCase {
    const char* name;
    int initial, later;
    int first_pass_sends;  // requests written in the first pass
    int most_in_flight;
};

void PrintTo(const PoolCase& c, std::ostream* os) {
    *os << c.name;
}

class ConveyorPool : public ConveyorTest, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(ConveyorPool, AdmitsUpToThePool) {
    const PoolCase& c = GetParam();
    AnswerEveryRequest(35);  // answers take a few passes, so the pool fills
    for (std::uint8_t i = 0; i < 12; ++i)
        Enqueue(static_cast<std::uint8_t>(0x20 + i));
    int passes = 0, first_pass_sends = -1, most_active = 0;
    on_pass = [&] {
        // At the second call of the hook the second pass has not sent anything yet, so the writes
        // counted here are those of the first pass.
        if (++passes == 2) first_pass_sends = static_cast<int>(port.Line.Writes.size());
        most_active = std::max(most_active, conveyor.ActiveQueue().Count());
    };
    conveyor.RunConveyor(c.initial, c.later);
    EXPECT_EQ(handled.size(), 12u);
    EXPECT_EQ(conveyor.ErrorCount, 0);
    EXPECT_EQ(first_pass_sends, c.first_pass_sends);
    EXPECT_EQ(most_active, c.most_in_flight);
}

INSTANTIATE_TEST_SUITE_P(Pools, ConveyorPool,
                         ::testing::Values(PoolCase{"OneByOne", 1, 1, 1, 1},
                                           PoolCase{"ThreeThenSix", 3, 6, 3, 6},
                                           PoolCase{"MinusOneWaitsOnePass", -1, 4, 0, 4},
                                           PoolCase{"LargerThanTheQueue", 50, 50, 12, 12},
                                           // a pool that could never admit would spin until Stop
                                           PoolCase{"ZeroLaterPoolStillAdmits", -1, 0, 0, 1},
                                           PoolCase{"ZeroInitialPoolStillAdmits", 0, 0, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// With pools of 3 and 6 the fourth good answer opens the wider pool. GoodAnswerCount is raised by
// the fixture's Handle, so a handler that did not count its answers would leave the pool narrow.
TEST_F(ConveyorTest, PoolWidensOnlyAfterMoreAnswersThanTheInitialPool) {
    AnswerEveryRequest(35);
    for (std::uint8_t i = 0; i < 12; ++i)
        Enqueue(static_cast<std::uint8_t>(0x20 + i));
    bool wide_too_early = false;
    on_pass = [&] {
        if (conveyor.GoodAnswerCount <= 3 && conveyor.ActiveQueue().Count() > 3)
            wide_too_early = true;
    };
    conveyor.RunConveyor(3, 6);
    EXPECT_FALSE(wide_too_early);
}

// The handler queues 0x42 while the conveyor is running, so the run may end only after looking at
// the queue again behind the handler. The follow-up has the ordinary handler, which stops the
// chain there.
TEST_F(ConveyorTest, HandlerFollowUpRunsInTheSameCall) {
    AnswerEveryRequest();
    conveyor.EnqueueRequest(
        nullptr,
        [this](RequestRecord& r) {
            Handle(r);
            Enqueue(0x42);
        },
        BuildFrame(kOwnAddress, kConcentrator, 0x41), 200, true);
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(handled, (std::vector<std::uint8_t>{0x41, 0x42}));
}

TEST_F(ConveyorTest, BadChecksumAnswerIsDroppedAndTheRequestRetried) {
    conveyor.MaxErrors = 10;
    port.Line.Responder = [this](const Bytes& written) {
        Bytes answer = WireBytes(BuildFrame(kConcentrator, kOwnAddress, written[8]));
        // The write is already recorded when the responder runs, so a size of 1 means the first
        // request. Only its answer gets a flipped bit; the resend gets a good one.
        if (port.Line.Writes.size() == 1) answer.back() ^= 0x01;
        port.Line.Deliver(answer);
    };
    Enqueue(0x10);
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(handled, (std::vector<std::uint8_t>{0x10}));
    EXPECT_EQ(conveyor.ErrorCount, 1);
    EXPECT_EQ(port.Line.Writes.size(), 2u);
}

// The flag set at 50 ms takes effect in that same pass, before the clock moves on, although the
// request could wait for 30000 ms.
TEST_F(ConveyorTest, StopEndsTheRunWithinOnePass) {
    Enqueue(0x10, 30000);
    on_pass = [&] {
        if (clock.MonotonicMs() >= 50) stop = true;
    };
    EXPECT_THROW(conveyor.RunConveyor(1, 1), ECancelledByUser);
    EXPECT_EQ(clock.MonotonicMs(), 50);
}

// With timeouts of 30000 ms the limit cannot be reached by waiting, so ending before 1000 ms shows
// that the loss itself stops the exchange. It is reported once, not once per remaining request,
// and the port is left closed.
TEST_F(ConveyorTest, VanishingPortEndsTheExchangeWithAReport) {
    AnswerEveryRequest();
    for (std::uint8_t c : {0x10, 0x11, 0x12})
        Enqueue(c, 30000);
    port.Line.FailAfter(25);  // dies inside the second answer
    EXPECT_THROW(conveyor.RunConveyor(1, 1), ETooManyErrors);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(handled, (std::vector<std::uint8_t>{0x10}));
    EXPECT_EQ(LinesContaining("Связь с устройством потеряна"), 1);
    EXPECT_LT(clock.MonotonicMs(), 1000);
}

TEST_F(ConveyorTest, TcpCarriesTheExchangeWhenNoSerialPortIsOpen) {
    port.Close();
    ASSERT_TRUE(tcp.Connect("127.0.0.1", 4001, 1000));
    tcp.Line.Responder = [this](const Bytes& written) {
        tcp.Line.Deliver(WireBytes(BuildFrame(kConcentrator, kOwnAddress, written[8])));
    };
    Enqueue(0x10);
    Enqueue(0x11);
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(handled, (std::vector<std::uint8_t>{0x10, 0x11}));
    EXPECT_EQ(counters.TotalReceived, 20);
}

// A request is aged even when there is no line to write it to. Its two attempts give the two
// errors that end the run, with nothing sent or counted as sent.
TEST_F(ConveyorTest, NoChannelOpenLetsRequestsTimeOut) {
    port.Close();
    conveyor.MaxErrors = 2;
    Enqueue(0x10);
    EXPECT_THROW(conveyor.RunConveyor(1, 1), ETooManyErrors);
    EXPECT_EQ(counters.TotalSent, 0);
    EXPECT_TRUE(port.Line.Writes.empty());
}

// Each value is set to something other than its reset state first, so the checks can tell cleared
// from untouched. Input is purged because old bytes could be read as answers to new requests;
// output is left alone, and the sequence goes on.
TEST_F(ConveyorTest, ResetEmptiesQueuesAndInputButKeepsSequenceAndTotals) {
    Enqueue(0x10);
    counters.TotalSent = 77;
    conveyor.ErrorCount = 2;
    conveyor.GoodAnswerCount = 5;
    port.Line.Deliver({1, 2, 3});
    const std::uint16_t sequence = session.Sequence;
    conveyor.ResetConveyor();
    EXPECT_TRUE(conveyor.PendingQueue().Empty());
    EXPECT_EQ(conveyor.ErrorCount, 0);
    EXPECT_EQ(conveyor.GoodAnswerCount, 0);
    EXPECT_EQ(port.InputPurges, 1);
    EXPECT_EQ(port.OutputPurges, 0);
    EXPECT_FALSE(port.Line.Readable());
    EXPECT_EQ(session.Sequence, sequence);
    EXPECT_EQ(counters.TotalSent, 77);
}

// The Frame is stored kFrameOffsetInArea bytes into the area, and the bytes before it stay zero in
// plain mode; an envelope, when there is one, starts at the beginning of the area. The sequence is
// counted even without a gate, here from 0xFFFF to 0.
TEST_F(ConveyorTest, EnqueueKeepsTheFrameImageAndCountsTheSequence) {
    session.Sequence = 0xFFFF;
    Enqueue(0x86);
    const RequestRecord& r = conveyor.PendingQueue()[0];
    EXPECT_EQ(r.Attempts, 2);
    EXPECT_FALSE(r.SentAt.has_value());
    EXPECT_EQ(r.FrameImage, FrameImage(BuildFrame(kOwnAddress, kConcentrator, 0x86)));
    EXPECT_EQ(r.Match, &MatchFrame);
    for (int i = 0; i < kFrameOffsetInArea; ++i)
        EXPECT_EQ(r.frame[i], 0);
    EXPECT_EQ(session.Sequence, 0);  // wraps at 16 bits
}

}  // namespace
}  // namespace zentyl::testing

namespace zentyl::testing {
namespace {

// The TCP counterpart of the vanishing port: the line breaks after the first answer has been
// handled and before the second is complete. The long timeouts again rule out ordinary expiry, and
// the client must end up closed with a single report.
TEST_F(ConveyorTest, ClosedTcpPeerEndsTheExchangeWithAReport) {
    port.Close();
    ASSERT_TRUE(tcp.Connect("127.0.0.1", 4001, 1000));
    tcp.Line.Responder = [this](const Bytes& written) {
        tcp.Line.Deliver(WireBytes(BuildFrame(kConcentrator, kOwnAddress, written[8])));
    };
    for (std::uint8_t c : {0x10, 0x11, 0x12})
        Enqueue(c, 30000);
    tcp.Line.FailAfter(30);
    EXPECT_THROW(conveyor.RunConveyor(1, 1), ETooManyErrors);
    EXPECT_FALSE(tcp.IsOpen());
    EXPECT_EQ(handled, (std::vector<std::uint8_t>{0x10}));
    EXPECT_EQ(LinesContaining("Связь с устройством потеряна"), 1);
}

}  // namespace
}  // namespace zentyl::testing
