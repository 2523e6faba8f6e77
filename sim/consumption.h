#pragma once
// What a simulated household meter has counted: four tariff registers (T1..T4) that start at a
// reading and grow with a monthly consumption shared out over the tariffs, and the total, which
// is always their sum. The registers never go down. The PLC-I meters report them in their
// records; any simulated device that answers with meter readings takes them from here.
#include <array>
#include <cstdint>
#include <optional>

#include "core/platform/date_time.h"

namespace zentyl::sim {

struct Consumption {
    std::array<std::uint32_t, 4> start{};  // T1..T4 at the epoch, whole kWh
    std::uint32_t kwh_per_month = 0;       // on average over the month
};

// Shares of the monthly consumption per tariff, in percent: T1 day, T2 night, T3 and T4 the
// peaks.
inline constexpr std::array<std::uint32_t, 4> kTariffSharePercent = {55, 30, 10, 5};

// A plausible household that varies with the meter's number: 150..450 kWh a month, registers
// starting between 200 and 2000 kWh in total, so the total stays below 10,000 for well over a
// year and a four-digit register does not roll over in that time.
Consumption DefaultConsumption(std::uint32_t meter);

// The SIM_ keys of one meter or mailbox object: what its meter counts.
struct MeterKeys {
    std::optional<std::uint32_t> kwh_per_month;           // SIM_CONSUMPTION
    std::optional<std::array<std::uint32_t, 4>> reading;  // SIM_READING: T1..T4 at the epoch
};

// The default of `meter` changed by its own keys; `kwh_per_month` (its concentrator's
// SIM_CONSUMPTION) applies where the meter gives none.
Consumption ChosenConsumption(std::uint32_t meter, const MeterKeys& keys,
                              std::optional<std::uint32_t> kwh_per_month = std::nullopt);

// The instant the registers hold their start readings: midnight of the first day of the fourth
// month before the simulator's start, so the month-end readings a meter keeps already grow.
DateTime ConsumptionEpoch(DateTime started);

struct Registers {
    std::array<std::uint32_t, 4> tariff{};  // T1..T4, whole kWh
    std::uint32_t total = 0;                // T1 + T2 + T3 + T4
};

// The registers at `t`; before the epoch they hold the start readings.
Registers RegistersAt(const Consumption& consumption, DateTime epoch, DateTime t);
// Tariff register 0..3 at `t` in watt-hours: the finer count behind RegistersAt (whose
// registers are these divided by 1000, rounded down). Never decreases as t grows.
std::uint64_t TariffWhAt(const Consumption& consumption, DateTime epoch, int tariff, DateTime t);

}  // namespace zentyl::sim
