/*
 * These tests feed old and fresh reading lines to MergeReadings and compare the whole returned
 * list, so order counts as much as content. A line is a prefix, a timestamp and a value; lines are
 * grouped by prefix and come back newest first within a group. Thinning, duplicate handling and
 * carrying the overflow count forward are each pinned by a separate test.
 */
#include "core/plc1/merge_readings.h"

#include <gtest/gtest.h>

namespace zentyl {
namespace {

using Lines = std::vector<std::string>;

struct OverflowCase {
    const char* name;
    const char* new_value;
    const char* expected;
};

class MergeOverflowTest : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(MergeOverflowTest, NewerLineTakesOverTheOverflowCount) {
    const OverflowCase& c = GetParam();
    const Lines merged = MergeReadings({"SUM-2011.02.28-2359=00019990"},
                                       {std::string("SUM-2011.03.31-2359=") + c.new_value});
    const Lines expected = {std::string("SUM-2011.03.31-2359=") + c.expected,
                            "SUM-2011.02.28-2359=00019990"};
    EXPECT_EQ(merged, expected);
}

// The old reading is always 00019990: high part 1, low part 9990. A new 0015 lies far below 9990,
// so the high part becomes 2 (00020015); 9995 is not below it, so the 1 is carried over
// (00019995). The small drop to 9900 leaves the new value as received.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeOverflowTest,
    ::testing::Values(OverflowCase{"LowPartDroppedFarMeansOneMoreWrap", "00000015", "00020015"},
                      OverflowCase{"SmallDropIsACorrectionNotAWrap", "00009900", "00009900"},
                      OverflowCase{"LowPartNotSmallerKeepsOldHighPart", "00009995", "00019995"},
                      OverflowCase{"GrowingCounterUnchanged", "00020000", "00020000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MergeReadings, KeepsSixNewestThenOnePerMonth) {
    const Lines old_lines = {"SUM-2011.01.10-0000=00000100", "SUM-2011.01.20-0000=00000200",
                             "SUM-2011.02.10-0000=00000300", "SUM-2011.02.20-0000=00000400"};
    const Lines new_lines = {"SUM-2011.03.01-0000=00000500", "SUM-2011.03.10-0000=00000600",
                             "SUM-2011.03.20-0000=00000700", "SUM-2011.03.30-0000=00000800"};
    // The six newest reach back to 2011.02.10; of them one line per month stays.
    const Lines expected = {"SUM-2011.03.30-0000=00000800", "SUM-2011.02.20-0000=00000400"};
    // January is absent although it is a month of its own, because the cut to six comes before the
    // choice of one line per month.
    EXPECT_EQ(MergeReadings(old_lines, new_lines), expected);
}

TEST(MergeReadings, GroupsByPrefixInFixedOrder) {
    const Lines merged = MergeReadings({"T2-2011.03.01-0000=00000002", "HOT_A-2011.03.01-0000=3"},
                                       {"T1-2011.03.01-0000=00000001", "SUM-2011.03.01-0000=9"});
    // A line alone in its group is kept as written.
    const Lines expected = {"SUM-2011.03.01-0000=9", "T1-2011.03.01-0000=00000001",
                            "T2-2011.03.01-0000=00000002", "HOT_A-2011.03.01-0000=3"};
    EXPECT_EQ(merged, expected);
}

TEST(MergeReadings, DuplicateNameKeepsLargerValueAndFreshLineOnTie) {
    EXPECT_EQ(MergeReadings({"T1-2011.03.01-0000=00000050"}, {"T1-2011.03.01-0000=00000040"}),
              Lines{"T1-2011.03.01-0000=00000050"});
    EXPECT_EQ(MergeReadings({"T1-2011.03.01-0000=0040"}, {"T1-2011.03.01-0000=00000040"}),
              Lines{"T1-2011.03.01-0000=00000040"});
}

TEST(MergeReadings, UnreadableValuesCountAsZero) {
    const Lines merged =
        MergeReadings({"T3-2011.02.01-0000=garbage"}, {"T3-2011.03.01-0000=99999999999999999999"});
    // A number of twenty digits reads as zero just like text does. The newer line is rewritten
    // with eight digits, while the oldest keeps its text. The extra parentheses stop the macro
    // from splitting the braced list at its comma.
    EXPECT_EQ(merged, (Lines{"T3-2011.03.01-0000=00000000", "T3-2011.02.01-0000=garbage"}));
}

}  // namespace
}  // namespace zentyl
