/*
 * Checks two sources of simulated readings: HouseholdReadings, built without arguments, and
 * ConsumptionReadings, built from an epoch and per-meter choices. The tests sample them along
 * simulated time and compare a tariff's watt-hours with the previous sample, with another hour of
 * the day, or with what RegistersAt gives for the same moment. Tariffs are indexed from 0, so
 * index 0 is printed as T1 and index 3 as T4.
 */
#include "sim/readings.h"

#include <gtest/gtest.h>

namespace zentyl::sim {
namespace {

const DateTime kStart = DateTime::FromCalendar({2024, 1, 1, 0, 0, 0, 0});

TEST(Readings, RegistersNeverFallAndGrowAtAHouseholdsPace) {
    const HouseholdReadings readings;
    for (const std::uint32_t meter : {0x0012A0B1u, 7u, 0xFFFFFFFFu}) {
        // Starting from zero makes the first sample prove that no register begins below zero.
        double previous[4] = {};
        // A day is not a multiple of 37 minutes, so the sampled times shift from day to day.
        // 527040 / 37 gives 14244 steps, just short of the 366 days of the leap year 2024.
        for (int step = 0; step <= 366 * 24 * 60 / 37; ++step) {
            const DateTime t(kStart.Days() + step * 37.0 / 1440);
            for (int k = 0; k < 4; ++k) {
                const double v = readings.EnergyWh(meter, k, t);
                ASSERT_GE(v, previous[k]) << meter << " T" << k + 1 << " step " << step;
                previous[k] = v;
            }
        }
        const DateTime end(kStart.Days() + 366);
        double used = 0;
        for (int k = 0; k < 4; ++k)
            used += readings.EnergyWh(meter, k, end) - readings.EnergyWh(meter, k, kStart);
        EXPECT_GT(used / 366, 3'500.0) << meter << ": Wh a day";
        EXPECT_LT(used / 366, 25'000.0) << meter;
        EXPECT_EQ(readings.EnergyWh(meter, 3, end), readings.EnergyWh(meter, 3, kStart))
            << "T4 counts nothing";
    }
}

TEST(Readings, TariffsFollowTheHourOfTheDay) {
    const HouseholdReadings readings;
    const std::uint32_t meter = 42;
    auto gained = [&](int tariff, int hour) {
        // For hour 18 this is 10.75 days after the start, 11 January at 18:00, and the window ends
        // at 19:00.
        const DateTime from(kStart.Days() + 10 + hour / 24.0);
        const DateTime to(from.Days() + 1 / 24.0);
        return readings.EnergyWh(meter, tariff, to) - readings.EnergyWh(meter, tariff, from);
    };
    EXPECT_GT(gained(0, 18), 0);  // evening peak
    EXPECT_EQ(gained(1, 18), 0);
    EXPECT_GT(gained(1, 3), 0);  // night
    EXPECT_EQ(gained(0, 3), 0);
    EXPECT_GT(gained(2, 13), 0);  // half-peak
    EXPECT_GT(gained(0, 18), gained(1, 3)) << "more at the evening peak than at night";
}

TEST(Readings, PowerIsPlausible) {
    const HouseholdReadings readings;
    for (int minute = 0; minute < 7 * 1440; minute += 13) {
        const double w = readings.PowerW(0x0012A0B1, DateTime(kStart.Days() + minute / 1440.0));
        EXPECT_GT(w, 10) << minute;
        EXPECT_LT(w, 5000) << minute;
    }
}

// The PLC-II meters count what a PLC-I meter of the same number and keys counts, in finer
// steps: whole kWh of the readings are the PLC-I registers, and they never fall.
TEST(ConsumptionReadings, AgreeWithThePlcIRegistersAndNeverFall) {
    const DateTime epoch = ConsumptionEpoch(kStart);
    Consumption chosen;
    chosen.start = {1234, 567, 89, 1};
    chosen.kwh_per_month = 300;
    // Only 0012A0C0 has an entry; the other three meters must count as DefaultConsumption says, so
    // the loop picks c in the same way.
    const ConsumptionReadings readings(epoch, {{0x0012A0C0u, chosen}});
    for (const std::uint32_t meter : {0x0012A0B1u, 7u, 0xFFFFFFFFu, 0x0012A0C0u}) {
        const Consumption c = meter == 0x0012A0C0u ? chosen : DefaultConsumption(meter);
        double previous[4] = {};
        for (int step = 0; step <= 366 * 24 * 60 / 97; ++step) {
            const DateTime t(epoch.Days() + step * 97.0 / 1440);
            const Registers r = RegistersAt(c, epoch, t);
            for (int k = 0; k < 4; ++k) {
                const double wh = readings.EnergyWh(meter, k, t);
                ASSERT_GE(wh, previous[k]) << meter << " T" << k + 1 << " step " << step;
                // The cast drops the fraction: 1234900 Wh must match a register of 1234, not 1235.
                ASSERT_EQ(static_cast<std::uint32_t>(wh / 1000), r.tariff[k])
                    << meter << " T" << k + 1 << " step " << step;
                previous[k] = wh;
            }
        }
    }
    EXPECT_EQ(readings.EnergyWh(0x0012A0C0u, 0, epoch), 1'234'000);
    // A day before the epoch T4 already shows its full start value, 1 kWh or 1000 Wh.
    EXPECT_EQ(readings.EnergyWh(0x0012A0C0u, 3, DateTime(epoch.Days() - 1)), 1'000);
    for (int minute = 0; minute < 7 * 1440; minute += 13) {
        const double w = readings.PowerW(0x0012A0B1, DateTime(kStart.Days() + minute / 1440.0));
        EXPECT_GT(w, 10) << minute;
        EXPECT_LT(w, 5000) << minute;
    }
}

TEST(Readings, BeforeCountingBeganTheRegistersHoldTheirFirstReadings) {
    const HouseholdReadings readings;
    const DateTime early = DateTime::FromCalendar({2010, 6, 1, 12, 0, 0, 0});
    const DateTime earlier = DateTime::FromCalendar({2009, 6, 1, 12, 0, 0, 0});
    EXPECT_EQ(readings.EnergyWh(5, 0, early), readings.EnergyWh(5, 0, earlier));
    // Index 7 lies beyond the four tariffs and must read as zero, not fail.
    EXPECT_EQ(readings.EnergyWh(5, 7, early), 0);
}

}  // namespace
}  // namespace zentyl::sim
