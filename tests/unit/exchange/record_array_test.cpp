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

}  // namespace
}  // namespace zentyl
