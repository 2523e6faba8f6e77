#pragma once
// Where the meters behind PLC-II nodes take their readings from. The mailbox code asks only
// this interface, so the consumption model can change without touching the meter answers.
#include <cstdint>
#include <map>

#include "core/platform/date_time.h"
#include "sim/consumption.h"

namespace zentyl::sim {

class ReadingSource {
  public:
    virtual ~ReadingSource() = default;
    // Active energy counted by tariff register 0..3 (T1..T4) of a meter up to the instant t,
    // in watt-hours. Never decreases as t grows.
    virtual double EnergyWh(std::uint32_t meter, int tariff, DateTime t) const = 0;
    // Active power drawn at t, in watts (never negative).
    virtual double PowerW(std::uint32_t meter, DateTime t) const = 0;
};

// A household: a few kWh a day on a daily curve with a morning and an evening peak, more at the
// weekend; T1 counts the peak hours (07-10, 17-21), T2 the night (23-07), T3 the rest, T4 none.
class HouseholdReadings : public ReadingSource {
  public:
    double EnergyWh(std::uint32_t meter, int tariff, DateTime t) const override;
    double PowerW(std::uint32_t meter, DateTime t) const override;
};

// The meters of the household model the PLC-I meters follow too (consumption.h): each meter
// counts its Consumption from the epoch on, so its tariffs and total agree with a PLC-I meter
// of the same number and keys. A simulated PLC-II concentrator reads its nodes' meters here.
class ConsumptionReadings : public ReadingSource {
  public:
    // `chosen`: meters whose consumption the task chose (SIM_ keys); the others follow
    // DefaultConsumption.
    explicit ConsumptionReadings(DateTime epoch, std::map<std::uint32_t, Consumption> chosen = {});
    double EnergyWh(std::uint32_t meter, int tariff, DateTime t) const override;
    // The meter's mean power over a month, varying from minute to minute.
    double PowerW(std::uint32_t meter, DateTime t) const override;

  private:
    const Consumption& Of(std::uint32_t meter, Consumption& scratch) const;

    DateTime epoch_;
    std::map<std::uint32_t, Consumption> chosen_;
};

// A household on a daily curve, independent of any start instant (for tests of the mailbox
// timing that need readings without a simulator around them).
const ReadingSource& DefaultReadings();

// The tariff register 0..2 that counts hour 0..23 of the day.
int TariffOfHour(int hour);
// A well-spread hash of a number, to give each meter and node its own character.
std::uint32_t Mix32(std::uint32_t x);

}  // namespace zentyl::sim
