/*
 * Checks the capacity steps of TRecordArray, its tolerance of bad indexes and the order of its
 * records when it is used as a queue. Capacity doubles when a record no longer fits and halves
 * once twice the count fits into it, but stays at 256 or more.
 */
#include "core/exchange/record_array.h"

#include <gtest/gtest.h>

namespace zentyl {
namespace {

TEST(TRecordArray, GrowsByDoublingAndShrinksByHalving) {
    TRecordArray<int> array;
    EXPECT_EQ(array.Capacity(), 256);
    for (int i = 0; i < 257; ++i)
        array.Add(i);
    EXPECT_EQ(array.Capacity(), 512);
    while (array.Count() > 257)
        array.Delete(0);
    EXPECT_EQ(array.Capacity(), 512);
    array.Delete(0);  // 256 records: 2 x 256 <= 512
    EXPECT_EQ(array.Capacity(), 256);
    array.Delete(0);
    EXPECT_EQ(array.Capacity(), 256);  // never below 256
    for (int i = 0; i < 600; ++i)
        array.Add(i);
    // The 855 records have pushed the capacity well above 256; Clear brings it back in one step.
    array.Clear();
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Capacity(), 256);
}

TEST(TRecordArray, OutOfRangeIndexesDoNothing) {
    TRecordArray<int> array;
    array.Add(10);
    array.Add(20);
    int value = -1;
    EXPECT_FALSE(array.Get(2, value));
    EXPECT_FALSE(array.Get(-1, value));
    // A failed Get leaves the caller's variable untouched.
    EXPECT_EQ(value, -1);
    array.Put(5, 99);
    array.Delete(-1);
    array.Delete(2);
    EXPECT_EQ(array.Count(), 2);
    array.Put(1, 21);
    array.Delete(0);
    ASSERT_TRUE(array.Get(0, value));
    EXPECT_EQ(value, 21);
}

// A queue worked from the front while it grows at the back (thousands of follow-up requests)
// keeps its order, and a record deleted from the middle still closes the gap.
TEST(TRecordArray, FrontDeletesKeepTheOrder) {
    TRecordArray<int> array;
    int next = 0, expected = 0;
    for (int round = 0; round < 5000; ++round) {
        // Two records in and one out per round, so the array grows by one while its front keeps
        // moving.
        array.Add(next++);
        array.Add(next++);
        ASSERT_EQ(array[0], expected);
        array.Delete(0);
        ++expected;
    }
    EXPECT_EQ(array.Count(), 5000);
    // Capacity follows the records still held, not the 10000 added: 5000 need more than 4096, and
    // 2 x 5000 is above 8192, so nothing shrinks.
    EXPECT_EQ(array.Capacity(), 8192);
    array.Delete(1);
    array.Put(0, -1);
    int value = 0;
    ASSERT_TRUE(array.Get(1, value));
    // The front is 5000 and its neighbour 5001 was deleted, so 5002 has moved up to index 1.
    EXPECT_EQ(value, expected + 2);
    EXPECT_EQ(array[0], -1);
    array.At(2) = -3;
    while (array.Count() > 3)
        array.Delete(array.Count() - 1);
    // Deleting from the back passes several halvings, and the record must survive each move.
    EXPECT_EQ(array[2], -3);
    while (!array.Empty())
        array.Delete(0);
    EXPECT_EQ(array.Capacity(), 256);
    array.Add(7);
    EXPECT_EQ(array[0], 7);
    EXPECT_EQ(array.Count(), 1);
}

}  // namespace
}  // namespace zentyl
