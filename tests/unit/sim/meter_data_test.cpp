#include "sim/meter_data.h"

#include <gtest/gtest.h>

#include <bit>

namespace zentyl::sim {
namespace {

const DateTime kNow = DateTime::FromCalendar({2011, 3, 6, 10, 20, 30, 0});

// The program's view of an addend: the data byte of the nearest code word within distance 2.
int DecodeAddend(std::uint16_t word) {
    for (int d = 0; d < 256; ++d) {
        if (std::popcount(
                static_cast<unsigned>(word ^ AddendCodeWord(static_cast<std::uint8_t>(d)))) <= 2) {
            return d;
        }
    }
    return 0;
}

int Counter(const MeterRecord& r) {
    return (r[1] + 256 * r[2] + DecodeAddend(static_cast<std::uint16_t>(r[3] | (r[4] << 8)))) %
           10000;
}

TEST(MeterData, AddendCodeWordsFollowTheRotatedCheckRule) {
    EXPECT_EQ(AddendCodeWord(0), 0x0000);
    EXPECT_EQ(AddendCodeWord(1), 0xD401);
    EXPECT_EQ(AddendCodeWord(2), 0xA902);
    EXPECT_EQ(AddendCodeWord(0x80), 0x6A80);
    EXPECT_EQ(AddendCodeWord(3), 0x7D03);
}

TEST(MeterData, CounterRecordsDecodeToTheValueModuloTenThousand) {
    const CalendarTime at{2011, 3, 6, 10, 15, 0, 0};
    for (std::uint32_t value : {0u, 9999u, 10000u, 12345u, 4294967u}) {
        for (std::uint32_t salt = 0; salt < 40; ++salt) {
            const MeterRecord r = CounterRecord(kRecordSum, value, at, salt);
            EXPECT_EQ(Counter(r), static_cast<int>(value % 10000)) << value << " salt " << salt;
            EXPECT_EQ(r[0], kRecordSum);
            EXPECT_EQ(r[6], 15);
            EXPECT_EQ(r[7], 10);
            EXPECT_EQ(r[8], 5);
            EXPECT_EQ(r[9], 2);
            EXPECT_EQ(r[10], 11);
        }
    }
}

TEST(MeterData, ReadingsGrowWithTimeAndSessions) {
    const DateTime later(kNow.Days() + 1.0 / 24);
    for (int meter : {0, 1, 5, 299, 65535}) {
        for (int tariff = 0; tariff < 5; ++tariff) {
            EXPECT_GT(MeterValue(meter, tariff, later, 0), MeterValue(meter, tariff, kNow, 0));
            EXPECT_GT(MeterValue(meter, tariff, kNow, 1), MeterValue(meter, tariff, kNow, 0));
        }
        std::uint32_t sum = 0;
        for (int tariff = 0; tariff < 4; ++tariff)
            sum += MeterValue(meter, tariff, kNow, 2);
        EXPECT_EQ(MeterValue(meter, 4, kNow, 2), sum);
    }
}

TEST(MeterData, MonthStackHoldsThisMonthThenThreeMonthEnds) {
    const auto records = MonthStack(5, kNow, 0, DateTime(), DateTime());
    ASSERT_EQ(records.size(), 20u);
    const int expected_month[] = {2, 1, 0, 11};  // month - 1: March, February, January, December
    const int expected_day[] = {5, 27, 30, 30};  // day - 1: 6th (packet), 28th, 31st, 31st
    for (int m = 0; m < 4; ++m) {
        for (int k = 0; k < 5; ++k) {
            const MeterRecord& r = records[static_cast<std::size_t>(m * 5 + k)];
            EXPECT_EQ(r[0], k < 4 ? k : kRecordSum);
            EXPECT_EQ(r[9], expected_month[m]) << m;
            EXPECT_EQ(r[8], expected_day[m]) << m;
            EXPECT_EQ(r[10], m == 3 ? 10 : 11);
        }
    }
    EXPECT_EQ(records[0][7], 10);  // packet at 10:15
    EXPECT_EQ(records[0][6], 15);
    EXPECT_EQ(records[5][7], 23);  // month ends at 23:59
    EXPECT_EQ(records[5][6], 59);
    EXPECT_EQ(Counter(records[4]),
              static_cast<int>(MeterValue(5, 4, LastPacketTime(kNow), 0) % 10000));
}

TEST(MeterData, ClearedRecordsAreLeftOut) {
    EXPECT_EQ(MonthStack(5, kNow, 0, kNow, DateTime()).size(), 15u);
    EXPECT_EQ(MonthStack(5, kNow, 0, DateTime(), kNow).size(), 5u);
    EXPECT_TRUE(LastPacket(5, kNow, 0, kNow).empty());
}

TEST(MeterData, LastPacketStartsWithTheSumAndEndsWithSerialAndStatus) {
    const auto records = LastPacket(7, kNow, 0, DateTime());
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0][0], kRecordSum);
    EXPECT_EQ(records[1][0], kRecordT1);
    EXPECT_EQ(records[5][0], kRecordSerial);
    EXPECT_EQ(records[5][1] | (records[5][2] << 8) | (records[5][3] << 16) | (records[5][4] << 24),
              30000007);
    EXPECT_EQ(records[6][0], kRecordStatus);
}

}  // namespace
}  // namespace zentyl::sim
