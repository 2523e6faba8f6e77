/*
 * Checks the records in which a meter reports its registers, by decoding them here and comparing
 * them with the register model. Counter() undoes what CounterRecord() packs: two plain bytes plus
 * an addend hidden in an error-correcting code word, modulo 10000. The same decoding then serves
 * the tests of MonthStack() and LastPacket(), which put such records into their fixed orders. The
 * model itself is followed month by month, so that readings stay plausible and never fall.
 */
#include "sim/meter_data.h"

#include <gtest/gtest.h>

#include <bit>

namespace zentyl::sim {
namespace {

const DateTime kNow = DateTime::FromCalendar({2011, 3, 6, 10, 20, 30, 0});

// The program's view of an addend: the data byte of the nearest code word within distance 2.
int DecodeAddend(std::uint16_t word) {
    // A word with up to two flipped bits still gives its data byte. If no code word is that near,
    // the result is 0, which looks the same as a true addend of 0.
    for (int d = 0; d < 256; ++d) {
        if (std::popcount(
                static_cast<unsigned>(word ^ AddendCodeWord(static_cast<std::uint8_t>(d)))) <= 2) {
            return d;
        }
    }
    return 0;
}

int Counter(const MeterRecord& r) {
    // The addend may carry the sum past 9999, so the modulo comes after the addition.
    return (r[1] + 256 * r[2] + DecodeAddend(static_cast<std::uint16_t>(r[3] | (r[4] << 8)))) %
           10000;
}

TEST(MeterData, AddendCodeWordsFollowTheRotatedCheckRule) {
    EXPECT_EQ(AddendCodeWord(0), 0x0000);
    EXPECT_EQ(AddendCodeWord(1), 0xD401);
    EXPECT_EQ(AddendCodeWord(2), 0xA902);
    EXPECT_EQ(AddendCodeWord(0x80), 0x6A80);
    // Code words combine by exclusive or: 0xD401 ^ 0xA902 = 0x7D03. The check byte of each single
    // bit is 0xD4 rotated left by that bit's number, so bit 1 gives 0xA9.
    EXPECT_EQ(AddendCodeWord(3), 0x7D03);
}

TEST(MeterData, CounterRecordsDecodeToTheValueModuloTenThousand) {
    const CalendarTime at{2011, 3, 6, 10, 15, 0, 0};
    for (std::uint32_t value : {0u, 9999u, 10000u, 12345u, 4294967u}) {
        // The salt may change how a value is split between plain bytes and addend, but never what
        // it decodes to: 12345 gives 2345 for all 40 salts.
        for (std::uint32_t salt = 0; salt < 40; ++salt) {
            const MeterRecord r = CounterRecord(kRecordSum, value, at, salt);
            EXPECT_EQ(Counter(r), static_cast<int>(value % 10000)) << value << " salt " << salt;
            EXPECT_EQ(r[0], kRecordSum);
            EXPECT_EQ(r[6], 15);
            EXPECT_EQ(r[7], 10);
            // Day and month are stored counting from 0 and the year from 2000, so 6 March 2011
            // becomes 5, 2, 11.
            EXPECT_EQ(r[8], 5);
            EXPECT_EQ(r[9], 2);
            EXPECT_EQ(r[10], 11);
        }
    }
}

MeterModel Model(int meter) {
    return MeterModel{meter, DefaultConsumption(static_cast<std::uint32_t>(meter)),
                      ConsumptionEpoch(kNow)};
}

// The last minute of the month `months` after March 2011 (negative: before).
DateTime MonthEndAfter(int months) {
    // -5 gives month -2, which the second loop turns into October 2010, so the result is 31
    // October 2010, 23:59.
    int month = 3 + months, year = 2011;
    while (month > 12) {
        month -= 12;
        ++year;
    }
    while (month < 1) {
        month += 12;
        --year;
    }
    CalendarTime next{year, month + 1, 1, 0, 0, 0, 0};
    // The month after December is January of the next year. Taking one minute off the first of the
    // next month saves knowing how long each month is.
    if (next.month > 12) next = {year + 1, 1, 1, 0, 0, 0, 0};
    return DateTime(DateTime::FromCalendar(next).Days() - 1.0 / 1440);
}

// A household: a few hundred kWh a month, the total always the sum of the tariffs, and month-end
// readings that never go down from four months before the start to a year after it.
TEST(MeterData, ReadingsArePlausibleConsistentAndMonotonicForAYear) {
    for (int meter : {0, 1, 5, 101, 299, 65535}) {
        const MeterModel m = Model(meter);
        // This lies before the epoch, so the first month's use is counted from the start readings.
        Registers before = RegistersAt(m.consumption, m.epoch, MonthEndAfter(-5));
        EXPECT_EQ(before.tariff, m.consumption.start) << "before the epoch: the start readings";
        for (int month = -4; month <= 12; ++month) {
            const Registers now = RegistersAt(m.consumption, m.epoch, MonthEndAfter(month));
            EXPECT_EQ(now.total, now.tariff[0] + now.tariff[1] + now.tariff[2] + now.tariff[3]);
            EXPECT_LT(now.total, 10000u) << "a four-digit register must not roll over";
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_GE(now.tariff[k], before.tariff[k]) << meter << " month " << month;
            const std::uint32_t used = now.total - before.total;
            EXPECT_GE(used, 100u) << meter << " month " << month;
            EXPECT_LE(used, 500u) << meter << " month " << month;
            EXPECT_GE(now.tariff[0], now.tariff[1]) << "the day tariff counts most";
            before = now;
        }
    }
}

// What the records carry decodes to the same registers: SUM is never below T1.
TEST(MeterData, RecordsCarryTheRegistersWithTheSumOfTheTariffs) {
    for (int meter : {1, 5, 299}) {
        const auto records = MonthStack(Model(meter), kNow, DateTime(), DateTime());
        ASSERT_EQ(records.size(), 20u);
        for (std::size_t group = 0; group < 4; ++group) {
            int sum = 0;
            // Each group holds T1 to T4 and then SUM, so group 2 has its tariffs at 10 to 13 and
            // its sum at 14. The plain sum can be compared because the total stays under 10000.
            for (std::size_t k = 0; k < 4; ++k)
                sum += Counter(records[group * 5 + k]);
            EXPECT_EQ(Counter(records[group * 5 + 4]), sum) << meter;
            EXPECT_GE(Counter(records[group * 5 + 4]), Counter(records[group * 5]));
        }
    }
}

// Readings a test chooses: no consumption keeps them exactly as given at any time.
TEST(MeterData, ChosenReadingsWithoutConsumptionStayAsGiven) {
    MeterModel m{7, Consumption{{1234, 567, 89, 1}, 0}, ConsumptionEpoch(kNow)};
    for (const MeterRecord& r : LastPacket(m, DateTime(kNow.Days() + 400), DateTime())) {
        // 1234 + 567 + 89 + 1 = 1891. Here SUM, T1 and T4 are pinned to numbers, even 400 days on.
        const int expected = r[0] == kRecordSum  ? 1891
                             : r[0] == kRecordT1 ? 1234
                             : r[0] == kRecordT4 ? 1
                                                 : Counter(r);
        EXPECT_EQ(Counter(r), expected) << int{r[0]};
    }
}

TEST(MeterData, MonthStackHoldsThisMonthThenThreeMonthEnds) {
    const auto records = MonthStack(Model(5), kNow, DateTime(), DateTime());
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
    const MeterModel m = Model(5);
    // The current month shows the registers at the time of the last packet, 10:15, not at
    // 10:20:30.
    EXPECT_EQ(Counter(records[4]),
              static_cast<int>(RegistersAt(m.consumption, m.epoch, LastPacketTime(kNow)).total));
}

TEST(MeterData, ClearedRecordsAreLeftOut) {
    // The first clearing time removes the five records of the current month and the second the
    // fifteen of the three month ends.
    EXPECT_EQ(MonthStack(Model(5), kNow, kNow, DateTime()).size(), 15u);
    EXPECT_EQ(MonthStack(Model(5), kNow, DateTime(), kNow).size(), 5u);
    EXPECT_TRUE(LastPacket(Model(5), kNow, kNow).empty());
}

TEST(MeterData, LastPacketStartsWithTheSumAndEndsWithSerialAndStatus) {
    const auto records = LastPacket(Model(7), kNow, DateTime());
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0][0], kRecordSum);
    EXPECT_EQ(records[1][0], kRecordT1);
    EXPECT_EQ(records[5][0], kRecordSerial);
    // The serial number is stored low byte first and is 30000000 plus the meter number.
    EXPECT_EQ(records[5][1] | (records[5][2] << 8) | (records[5][3] << 16) | (records[5][4] << 24),
              30000007);
    EXPECT_EQ(records[6][0], kRecordStatus);
}

}  // namespace
}  // namespace zentyl::sim
