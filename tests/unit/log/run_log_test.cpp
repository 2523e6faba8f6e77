/*
 * Checks the run log's text lines, its message, warning and error counters, the closing summary,
 * the silence timer and the observer callbacks. A table of cases runs small scripts against a
 * fresh log and compares every line and counter, and separate tests cover what needs a moving
 * clock or many messages. The time comes from a virtual clock and the byte totals from a shared
 * ByteCounters, so the prefixes are exact. Much depends on the order of calls, since the log
 * remembers its last text and number.
 */
#include "core/log/run_log.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/virtual_clock.h"

namespace zentyl {
namespace {

// The log is built from references to clock and bytes, so both must be declared before it.
struct LogFixture {
    testing::VirtualClock clock;
    ByteCounters bytes;
    RunLog log{clock, bytes};
};

// A script and the state expected after it; lines is the complete log, not an excerpt.
struct LogCase {
    const char* name;
    std::function<void(LogFixture&)> act;
    std::vector<std::string> lines;
    int messages, warnings, errors;
};

class RunLogCases : public ::testing::TestWithParam<LogCase> {};

TEST_P(RunLogCases, WritesTheLinesAndCounts) {
    const LogCase& c = GetParam();
    LogFixture f;
    // Each script starts from a cleared log, with numbering from 1.
    f.log.ClearLog();
    c.act(f);
    EXPECT_EQ(f.log.Lines(), c.lines);
    EXPECT_EQ(f.log.MessageCount(), c.messages);
    EXPECT_EQ(f.log.WarningCount(), c.warnings);
    EXPECT_EQ(f.log.ErrorCount(), c.errors);
}

// These must stand above kLogCases, which copies them while the globals of this file are
// initialized in order.
const std::string P1 = "00001: i/o 000000:000000 (09:05:07): ";
const std::string P2 = "00002: i/o 000000:000000 (09:05:07): ";

const LogCase kLogCases[] = {
    {"PrefixCarriesNumberBytesAndTime",
     [](LogFixture& f) {
         for (int i = 0; i < 11; ++i)
             f.log.LogMessage("x", LogInfo);
         // The prefix shows received before sent, each padded to six digits: 300 and 45 become
         // 000300:000045.
         f.bytes.TotalReceived = 300;
         f.bytes.TotalSent = 45;
         f.log.ClearLog();
         for (int i = 0; i < 11; ++i)
             f.log.LogMessage("x", LogInfo);
         f.log.ClearLog();
         // A raw line gets no prefix and uses up no number, so 13 lines go with 12 messages. The
         // two earlier batches are gone, and ClearLog has restarted the numbering.
         f.log.AddLogLine("raw");
         for (int i = 0; i < 11; ++i)
             f.log.LogMessage("x", LogInfo);
         f.log.LogMessage("twelfth", LogInfo);
     },
     {"raw", "00001: i/o 000300:000045 (09:05:07): x", "00002: i/o 000300:000045 (09:05:07): x",
      "00003: i/o 000300:000045 (09:05:07): x", "00004: i/o 000300:000045 (09:05:07): x",
      "00005: i/o 000300:000045 (09:05:07): x", "00006: i/o 000300:000045 (09:05:07): x",
      "00007: i/o 000300:000045 (09:05:07): x", "00008: i/o 000300:000045 (09:05:07): x",
      "00009: i/o 000300:000045 (09:05:07): x", "00010: i/o 000300:000045 (09:05:07): x",
      "00011: i/o 000300:000045 (09:05:07): x", "00012: i/o 000300:000045 (09:05:07): twelfth"},
     12,
     0,
     0},
    {"BlankTwiceWritesOneLineWithThePreviousNumber",
     [](LogFixture& f) {
         // A single space is a spacer line: it repeats the number of the message before it and is
         // not counted. The second one is dropped because the last text was already blank.
         f.log.LogMessage("a", LogInfo);
         f.log.LogMessage(" ", LogInfo);
         f.log.LogMessage(" ", LogInfo);
     },
     {P1 + "a", P1 + " "},
     1,
     0,
     0},
    {"TwoLineErrorCountsTwice",
     [](LogFixture& f) { f.log.LogMessage("A\r\nB", LogError); },
     {P1 + "ОШИБКА ... A", P2 + "ОШИБКА ... B"},
     2,
     0,
     2},
    {"ThreeLineWarningCountsThreeAndDropsEmptyLines",
     [](LogFixture& f) { f.log.LogMessage("A\n\nB\rC", LogWarning); },
     {P1 + "ПРЕДУПРЕЖДЕНИЕ ... A", P2 + "ПРЕДУПРЕЖДЕНИЕ ... B",
      "00003: i/o 000000:000000 (09:05:07): ПРЕДУПРЕЖДЕНИЕ ... C"},
     3,
     3,
     0},
    {"EmptyTextWritesNothingButLetsTheNextBlankThrough",
     [](LogFixture& f) {
         // Before the first message a spacer carries number 0. The empty text writes no line but
         // replaces the remembered text, so the next spacer is not taken for a repeat.
         f.log.LogMessage(" ", LogInfo);
         f.log.LogMessage("", LogInfo);
         f.log.LogMessage(" ", LogInfo);
     },
     {"00000: i/o 000000:000000 (09:05:07):  ", "00000: i/o 000000:000000 (09:05:07):  "},
     0,
     0,
     0},
    {"ClearLogKeepsTheLastTextSoABlankStaysSuppressed",
     [](LogFixture& f) {
         // ClearLog removes the first spacer but not the memory of it, so the second is suppressed
         // and the log stays empty.
         f.log.LogMessage(" ", LogInfo);
         f.log.ClearLog();
         f.log.LogMessage(" ", LogInfo);
     },
     {},
     0,
     0,
     0},
    {"SetLinesShowsStoredProtocolWithCountersAtZero",
     [](LogFixture& f) {
         // Stored lines are shown as they are and are not counted as messages.
         f.log.SetLines({"stored 1", "stored 2"});
     },
     {"stored 1", "stored 2"},
     0,
     0,
     0},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunLogCases, ::testing::ValuesIn(kLogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Five digits are a minimum width, not a limit. Index 99998 holds message 99999 because the log
// starts empty.
TEST(RunLog, MessageNumberBeyondFiveDigitsIsWrittenInFull) {
    LogFixture f;
    for (int i = 0; i < 100000; ++i)
        f.log.LogMessage("x", LogInfo);
    EXPECT_EQ(f.log.Lines().back().substr(0, 8), "100000: ");
    EXPECT_EQ(f.log.Lines()[99998].substr(0, 7), "99999: ");
}

TEST(RunLog, SummaryCountsItsDurationLinesButNotItsCountLines) {
    LogFixture f;
    f.log.ClearLog();
    const DateTime start = f.clock.Now();
    f.log.LogMessage("w", LogWarning);
    // The duration is shown as a time of day, without whole days: 25 hours read 1:00:00, and the
    // clock moves from 09:05 to 10:05.
    f.clock.Advance(25LL * 3600 * 1000);  // a run of 25 hours
    std::string synopsis = "\tPassed";
    f.log.LogRunSummary(start, DateTime::FromMilliseconds(90000), synopsis);
    const auto& l = f.log.Lines();
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[1], "00001: i/o 000000:000000 (10:05:07):  ");
    EXPECT_EQ(l[2], "00002: i/o 000000:000000 (10:05:07): Общая продолжительность: 1:00:00");
    EXPECT_EQ(l[3],
              "00003: i/o 000000:000000 (10:05:07): Продолжительность GSM-соединений: 0:01:30");
    // The total is 3: the warning and the two duration lines. The count lines take numbers 4 to 6
    // in their prefixes but are not part of the total they report.
    EXPECT_EQ(l[4], "00004: i/o 000000:000000 (10:05:07): Сообщений: 3");
    EXPECT_EQ(l[5], "00005: i/o 000000:000000 (10:05:07): Предупреждений: 1");
    EXPECT_EQ(l[6], "00006: i/o 000000:000000 (10:05:07): Ошибок: 0");
    // Both durations are appended to the caller's text, each behind a tab.
    EXPECT_EQ(synopsis, "\tPassed\t1:00:00\t0:01:30");
    EXPECT_FALSE(f.log.TimerRunning());
}

TEST(RunLog, SummaryWithoutGsmHasNoGsmLine) {
    LogFixture f;
    f.log.ClearLog();
    const DateTime start = f.clock.Now();
    f.clock.Advance(7000);
    std::string synopsis;
    // A zero GSM time drops both the line and the second column of the synopsis. What remains is a
    // spacer, the duration and three counts.
    f.log.LogRunSummary(start, DateTime(), synopsis);
    EXPECT_EQ(synopsis, "\t0:00:07");
    EXPECT_EQ(f.log.Lines().size(), 5u);
}

TEST(RunLog, TimerShowsTheSilenceSinceTheLastMessage) {
    LogFixture f;
    f.log.ClearLog();
    EXPECT_TRUE(f.log.TimerRunning());
    f.clock.Advance(7000);
    EXPECT_EQ(f.log.TimerText(), "Таймер: 0:00:07");
    f.log.LogMessage("x", LogInfo);
    // The clock has not moved since the message, so the silence is measured from zero again.
    EXPECT_EQ(f.log.TimerText(), "Таймер: 0:00:00");
}

TEST(RunLog, ObserversSeeEveryLineAndEveryReplacement) {
    LogFixture f;
    std::vector<std::string> seen;
    int cleared = 0;
    f.log.OnLine = [&](const std::string& line) { seen.push_back(line); };
    f.log.OnCleared = [&] { ++cleared; };
    f.log.ClearLog();
    f.log.LogMessage("a\nb", LogInfo);
    f.log.AddLogLine("raw");
    f.log.SetLines({"s"});
    // Two lines from the split message and the raw one. SetLines reports its replacement through
    // OnCleared, together with ClearLog twice in all, and does not pass its lines to OnLine.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(cleared, 2);
}

}  // namespace
}  // namespace zentyl
