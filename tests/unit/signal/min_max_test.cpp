/*
 * Checks that MinMaxReduce turns samples into columns of lowest and highest value, sharing
 * boundary samples and staying inside the span it is given.
 */
#include "core/signal/min_max.h"

#include <gtest/gtest.h>

#include <vector>

namespace zentyl::testing {
namespace {

struct ReduceCase {
    const char* name;
    std::vector<int> samples;
    int factor;
    int count;
    std::vector<ColumnRange> columns;
};

class MinMaxCases : public ::testing::TestWithParam<ReduceCase> {};

// Column i spans samples i * factor to (i + 1) * factor inclusive, cut at the last sample. With
// factor 2 and {0, 10, 100, 110, 50, 60}, column 1 sees 100, 110 and 50 and gives {50, 110}.
TEST_P(MinMaxCases, GivesTheColumns) {
    const ReduceCase& c = GetParam();
    EXPECT_EQ(MinMaxReduce(c.samples, c.factor, c.count), c.columns);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MinMaxCases,
    ::testing::Values(
        ReduceCase{"OneSamplePerColumnIsACopy", {5, 1, 9}, 1, 3, {{5, 5}, {1, 1}, {9, 9}}},
        // Each column also takes the first sample of the next one, so neighbours touch.
        ReduceCase{"ColumnsShareTheirBoundarySample",
                   {0, 10, 100, 110, 50, 60},
                   2,
                   3,
                   {{0, 100}, {50, 110}, {50, 60}}},
        ReduceCase{"LastColumnStopsAtTheLastSample", {3, 4, 5, 6}, 2, 2, {{3, 5}, {5, 6}}},
        ReduceCase{"NoColumnsBeyondTheSamples", {1, 2, 3}, 2, 5, {{1, 3}, {3, 3}}},
        ReduceCase{"NothingToReduce", {}, 2, 4, {}},
        ReduceCase{"NoColumnsAsked", {1, 2}, 1, 0, {}}),
    [](const auto& info) { return info.param.name; });

TEST(MinMaxReduce, NeverReadsPastTheLastSample) {
    // The capture is the first 1024 values; what lies behind it must not show.
    std::vector<int> memory(1025, 2047);
    memory[1024] = 9999;
    memory[1023] = 100;
    const std::span<const int> capture(memory.data(), 1024);
    for (const auto& [factor, count] : {std::pair{2, 512}, std::pair{8, 128}}) {
        // The last column starts at sample 1022 for factor 2 and at 1016 for factor 8. Both would
        // share sample 1024, so a 9999 in the maximum betrays a read past the span.
        const auto columns = MinMaxReduce(capture, factor, count);
        ASSERT_EQ(columns.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(columns.back(), (ColumnRange{100, 2047})) << factor;
    }
}

}  // namespace
}  // namespace zentyl::testing
