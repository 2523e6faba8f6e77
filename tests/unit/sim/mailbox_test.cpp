/*
 * Runs one node's mailbox through simulated time: a request is loaded into a segment, a status
 * byte sets how often it repeats, and Status() and Answer() are then asked at later instants. Time
 * moves only through the DateTime passed to each call, so a test covers days or months without
 * waiting. The checks cover when a segment runs, which reading it returns, how failed tries are
 * counted, and what outlasts clearing or resizing the mailbox.
 */
#include "sim/mailbox.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/device_time.h"
#include "tests/unit/sim/sim_test_util.h"

namespace zentyl::sim {
namespace {

using test::Bytes;
using test::Hex;

// Tuesday 2024-03-05 14:10:00.
const DateTime kLoaded = DateTime::FromCalendar({2024, 3, 5, 14, 10, 0, 0});

// DateTime counts in days, so seconds are divided by 86400.
DateTime Plus(DateTime t, double seconds) {
    return DateTime(t.Days() + seconds / 86400.0);
}

// With the defaults the node answers without delay, so a segment has its answer at the instant it
// is loaded.
NodeConfig Node(MeterProtocol protocol, int delay_ms = 0, bool silent = false) {
    NodeConfig n;
    n.id = 0x0012A0B1;
    n.protocol = protocol;
    n.delay_ms = delay_ms;
    n.silent = silent;
    return n;
}

// The E-440 reading the table decodes: b2 + 256 b3 + 65536 b0 + 16777216 b1.
std::uint32_t Reading440(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at + 2] | b[at + 3] << 8 | b[at] << 16 | static_cast<std::uint32_t>(b[at + 1]) << 24;
}

// One digit sits in each half of the byte: 0x59 gives 5 * 10 + 9 = 59.
int FromBcd(std::uint8_t b) {
    return (b >> 4) * 10 + (b & 15);
}

TEST(Mailbox, DailySegmentAnswersWithTheDayStartReadingOfItsLatestRun) {
    NodeMailbox box(Node(MeterProtocol::E440), 4, kLoaded);
    ASSERT_TRUE(box.Load(1, 0x40, Bytes("05C001"), kLoaded));  // T1 at the start of the day
    ASSERT_TRUE(box.SetStatus(1, 0x60, kLoaded));              // periodic, every day
    const ReadingSource& readings = DefaultReadings();
    DateTime previous_at;
    std::uint32_t previous = 0;
    // Steps of 5 hours reach every hour of the day within five days, as 5 and 24 share no factor.
    // Among them is 00:10, when today's run may still be to come and yesterday's answer has to
    // stand.
    for (double hours = 0; hours < 24 * 40; hours += 5) {
        const DateTime now = Plus(kLoaded, hours * 3600);
        const auto answer = box.Answer(1, now, readings, 0);
        ASSERT_TRUE(answer) << hours;
        ASSERT_EQ(answer->bytes.size(), 16u);
        EXPECT_LE(answer->at, now);
        EXPECT_GE(answer->at, previous_at);
        // During the first day the answer can still be that of the run at loading, 14:10, which is
        // not in the first hour.
        if (hours >= 24) {
            // It ran in the first hour of today (or of yesterday, if today's run is not due).
            const CalendarTime at = answer->at.ToCalendar();
            EXPECT_EQ(at.hour, 0) << hours;
            EXPECT_LT(now.Days() - std::floor(answer->at.Days()), 2.0);
        }
        const std::uint32_t value = Reading440(answer->bytes, 0);
        // The reading belongs to midnight of the day the segment ran, not to the minute of the
        // run, so the time is cut to whole days. The cast drops fractions of a Wh.
        const double expected =
            readings.EnergyWh(0x0012A0B1, 0, DateTime(std::floor(answer->at.Days())));
        EXPECT_EQ(value, static_cast<std::uint32_t>(expected)) << hours;
        EXPECT_GE(value, previous) << "readings never fall";
        previous = value;
        previous_at = answer->at;
    }
}

TEST(Mailbox, SingleSegmentAnswersOnceAfterTheNodesDelay) {
    NodeMailbox box(Node(MeterProtocol::E410, 10'000), 4, kLoaded);
    ASSERT_TRUE(box.Load(0, 0x40, Bytes("27"), kLoaded));
    const ReadingSource& readings = DefaultReadings();
    const struct {
        double seconds;
        std::uint8_t status;
        bool answered;
    } steps[] = {
        {0, kSegPending, false},
        {9.5, kSegTransaction, false},  // every transaction takes at least 1.2 s
        {10, kSegOk | kStatusAnswerReady, true},
        {86400 * 3, kSegOk | kStatusAnswerReady, true},
    };
    // One mailbox goes through all steps, so their times must rise. The last step, three days on,
    // shows that status 0x00 means no second run.
    for (const auto& step : steps) {
        const DateTime now = Plus(kLoaded, step.seconds);
        EXPECT_EQ(box.Status(0, now).status, step.status) << step.seconds;
        const auto answer = box.Answer(0, now, readings, 0);
        EXPECT_EQ(answer.has_value(), step.answered) << step.seconds;
        if (answer) {
            EXPECT_EQ(answer->at, Plus(kLoaded, 10)) << "a single run stays put";
        }
    }
}

TEST(Mailbox, PeriodsRunAtTheStartOfTheHourWeekAndMonth) {
    const struct {
        std::uint8_t status;
        CalendarTime now;
        CalendarTime period_start;
    } cases[] = {
        {0x20, {2024, 3, 20, 17, 45, 0, 0}, {2024, 3, 20, 17, 0, 0, 0}},
        {0xA0, {2024, 3, 20, 17, 45, 0, 0}, {2024, 3, 18, 0, 0, 0, 0}},  // Monday
        {0xE0, {2024, 4, 20, 17, 45, 0, 0}, {2024, 4, 1, 0, 0, 0, 0}},
        {0xE0, {2024, 3, 20, 17, 45, 0, 0}, {2024, 3, 5, 14, 10, 0, 0}},  // no new month yet
        {0x00, {2024, 3, 20, 17, 45, 0, 0}, {2024, 3, 5, 14, 10, 0, 0}},  // single: when loaded
    };
    // Each case gets a new mailbox loaded on 5 March, so no run carries over. The upper bits of
    // the status choose the period: 0x20 hour, 0xA0 week, 0xE0 month, 0x00 a single run.
    for (const auto& c : cases) {
        NodeMailbox box(Node(MeterProtocol::E410), 4, kLoaded);
        box.Load(2, 0x40, Bytes("21"), kLoaded);
        box.SetStatus(2, c.status, kLoaded);
        const auto answer = box.Answer(2, DateTime::FromCalendar(c.now), DefaultReadings(), 0);
        ASSERT_TRUE(answer);
        // The difference in days times 1440 gives minutes. It may not be negative, since a run
        // never comes before its period starts.
        const double after = (answer->at - DateTime::FromCalendar(c.period_start)).Days() * 1440;
        EXPECT_GE(after, 0) << int(c.status);
        EXPECT_LT(after, 32) << int(c.status) << ": a few minutes into the period";
    }
}

TEST(Mailbox, SilentNodeCountsOneFailedTryAMinute) {
    NodeMailbox box(Node(MeterProtocol::E410, 0, true), 4, kLoaded);
    box.Load(0, 0x40, Bytes("27"), kLoaded);
    box.SetStatus(0, 0x60, kLoaded);
    // Tries fall at 0, 60, 120 and 180 s, so 210 s after loading there are four.
    SegmentReport r = box.Status(0, Plus(kLoaded, 210));
    EXPECT_EQ(r.status, 0x60 | (kSegRetry1 + 3));  // R4.ERROR
    EXPECT_EQ(r.errors, 4);
    r = box.Status(0, Plus(kLoaded, 3600));
    // After an hour there are 61 tries, at minutes 0 to 60. The error count keeps rising, while
    // the retry code in the low four bits stops at 15.
    EXPECT_EQ(r.status, 0x60 | 15);  // R8+.ERROR
    EXPECT_EQ(r.errors, 61);
    EXPECT_FALSE(box.Answer(0, Plus(kLoaded, 3600), DefaultReadings(), 0));
}

TEST(Mailbox, RelayCommandsAndClockSettingChangeTheMeterForGood) {
    NodeMailbox box(Node(MeterProtocol::E410), 4, kLoaded);
    const ReadingSource& readings = DefaultReadings();
    // Loads the relay query anew and reads its answer one second later. The times passed must keep
    // rising through the test, because the commands between the calls change the same meter.
    auto relay_at = [&](double minutes) {
        const DateTime t = Plus(kLoaded, minutes * 60);
        box.Load(0, 0x40, Bytes("6D"), t);
        return Hex(box.Answer(0, Plus(t, 1), readings, 0)->bytes);
    };
    EXPECT_EQ(relay_at(0), "6D00");
    // Nobody reads the answer of this switch command. It works because it has run by the time the
    // relay is next queried.
    box.Load(1, 0x40, Bytes("71AA"), Plus(kLoaded, 60));
    EXPECT_EQ(relay_at(2), "6DAA");
    // Clearing drops the segments only. The relay state belongs to the meter, so the next query
    // still gives AA.
    box.Clear(Plus(kLoaded, 180));  // the meter keeps its relay off
    EXPECT_EQ(relay_at(4), "6DAA");
    box.Load(1, 0x40, Bytes("7100"), Plus(kLoaded, 300));
    EXPECT_EQ(relay_at(6), "6D00");

    // The clock: before setting, the meter's own drift; right after, within a second.
    auto meter_drift = [&](double minutes) {
        const DateTime t = Plus(kLoaded, minutes * 60);
        box.Load(2, 0x40, Bytes("21"), t);
        const auto a = box.Answer(2, Plus(t, 1), readings, 0);
        const auto& b = a->bytes;
        // The bytes after the command are weekday, hour, minute, second, day, month and year in
        // BCD: 21 07 10 20 42 06 03 11 is 10:20:42 on 2011-03-06. The weekday is not used.
        const auto meter = ValidDate(2000 + FromBcd(b[7]), FromBcd(b[6]), FromBcd(b[5]),
                                     FromBcd(b[2]), FromBcd(b[3]), FromBcd(b[4]));
        return (*meter - a->at).Days() * 86400;
    };
    const double before = meter_drift(10);
    // Type 0x02 with four zero bytes carries no time of its own; the meter takes over the time at
    // which the segment runs.
    box.Load(3, 0x02, Bytes("00000000"), Plus(kLoaded, 11 * 60));
    EXPECT_EQ(Hex(box.Answer(3, Plus(kLoaded, 11 * 60 + 1), readings, 0)->bytes), "00");
    const double after = meter_drift(12);
    EXPECT_NE(std::lround(before), 0) << "this meter's clock was off by a few seconds at least";
    // The meter tells whole seconds only, so a part of a second remains even straight after
    // setting.
    EXPECT_LT(std::abs(after), 1.0);
}

TEST(Mailbox, ConcentratorClockStampsTheAnswers) {
    NodeMailbox box(Node(MeterProtocol::E440), 4, kLoaded);
    box.Load(0, 0x40, Bytes("081100"), kLoaded);
    const double offset = 2.0 / 24;  // the concentrator's clock is two hours ahead
    // The offset is in days and is added to the stamp of the answer, here 2 / 24 for two hours.
    const auto answer = box.Answer(0, kLoaded, DefaultReadings(), offset);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at, DateTime(kLoaded.Days() + offset));
}

TEST(Mailbox, PreloadedSegmentsHaveAnswersFromTheStart) {
    NodeConfig n = Node(MeterProtocol::E410);
    n.preload = {{0, 0x40, {0x27}, 0x60}, {5, 0x40, {0x27}, 0x00}};  // 5: beyond the mailbox
    NodeMailbox box(n, 4, kLoaded);
    const auto answer = box.Answer(0, kLoaded, DefaultReadings(), 0);
    ASSERT_TRUE(answer);
    // The preloaded daily segment counts as having run before the mailbox was made, at most a day
    // earlier, so an answer is there at once.
    EXPECT_LT(answer->at, kLoaded);
    EXPECT_GT(answer->at, Plus(kLoaded, -86400));
    EXPECT_EQ(box.Status(0, kLoaded).status, 0x60 | kStatusAnswerReady | kSegOk);
}

TEST(Mailbox, ResizingDropsTheSegmentsBeyond) {
    NodeMailbox box(Node(MeterProtocol::E410), 4, kLoaded);
    EXPECT_TRUE(box.Load(3, 0x40, Bytes("27"), kLoaded));
    // Four segments are numbered 0 to 3, so 4 and -1 are refused.
    EXPECT_FALSE(box.Load(4, 0x40, Bytes("27"), kLoaded));
    EXPECT_FALSE(box.SetStatus(-1, 0x60, kLoaded));
    box.Resize(2, kLoaded);
    EXPECT_EQ(box.SegmentCount(), 2);
    // Growing again must not bring back what segment 3 held before the mailbox shrank to two.
    box.Resize(4, kLoaded);
    EXPECT_EQ(box.Status(3, kLoaded).status, kSegEmpty);
}

}  // namespace
}  // namespace zentyl::sim
