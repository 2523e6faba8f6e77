/*
 * Computes simulated meter registers from a start reading, a monthly consumption and the time
 * since an epoch, keeping no state between calls. DefaultConsumption derives a profile from the
 * meter number, and ChosenConsumption overrides parts of it. RegistersAt and TariffWhAt both put
 * the profile through UsedSince, so their kWh and Wh readings agree as long as they are given the
 * same epoch.
 */
#include "sim/consumption.h"

#include <cmath>

namespace zentyl::sim {
namespace {

constexpr long long kMinutesPerMonth = 43830;  // 30.4375 days, a month on average

// Whole minutes from the epoch to t, 0 before it.
long long MinutesSince(DateTime epoch, DateTime t) {
    const double days = (t - epoch).Days();
    // The small addend keeps a whole minute that floating point left just short, such as
    // 59.9999999, from being floored to 59.
    return days > 0 ? static_cast<long long>(std::floor(days * 1440.0 + 1e-6)) : 0;
}

// What a tariff has counted since the epoch, in `unit`s of a kWh (1 or 1000), rounded down.
long long UsedSince(const Consumption& c, std::size_t k, long long minutes, long long unit) {
    // Dividing once, at the end, drops no fractions on the way: 300 kWh a month at 55% over 43830
    // minutes gives 165 kWh.
    return static_cast<long long>(c.kwh_per_month) * unit * kTariffSharePercent[k] * minutes /
           (100 * kMinutesPerMonth);
}

}  // namespace

Consumption ChosenConsumption(std::uint32_t meter, const MeterKeys& keys,
                              std::optional<std::uint32_t> kwh_per_month) {
    Consumption c = DefaultConsumption(meter);
    if (keys.kwh_per_month) {
        c.kwh_per_month = *keys.kwh_per_month;
    } else if (kwh_per_month) {
        c.kwh_per_month = *kwh_per_month;
    }
    // Replaces all four start registers together; a reading of zeros counts as given.
    if (keys.reading) c.start = *keys.reading;
    return c;
}

Consumption DefaultConsumption(std::uint32_t meter) {
    Consumption c;
    c.kwh_per_month = 150 + meter * 37 % 301;
    const std::uint32_t start_total = 200 + meter * 113 % 1800;
    std::uint32_t given = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        c.start[k] = start_total * kTariffSharePercent[k] / 100;
        given += c.start[k];
    }
    // The last tariff takes what rounding left over, so the four add up to start_total: meter 10
    // has 1330, split into 731, 399, 133 and 67.
    c.start[3] = start_total - given;
    return c;
}

DateTime ConsumptionEpoch(DateTime started) {
    const CalendarTime s = started.ToCalendar();
    int year = s.year;
    // A start in February 2025 gives month -2, which the loop turns into October 2024.
    int month = s.month - 4;
    while (month < 1) {
        month += 12;
        --year;
    }
    return DateTime::FromCalendar({year, month, 1, 0, 0, 0, 0});
}

Registers RegistersAt(const Consumption& consumption, DateTime epoch, DateTime t) {
    const long long minutes = MinutesSince(epoch, t);
    Registers r;
    for (std::size_t k = 0; k < 4; ++k) {
        r.tariff[k] = consumption.start[k] +
                      static_cast<std::uint32_t>(UsedSince(consumption, k, minutes, 1));
        r.total += r.tariff[k];
    }
    return r;
}

std::uint64_t TariffWhAt(const Consumption& consumption, DateTime epoch, int tariff, DateTime t) {
    if (tariff < 0 || tariff > 3) return 0;
    const auto k = static_cast<std::size_t>(tariff);
    // Widened to 64 bits before the multiplication, which would wrap in 32 bits above 4,294,967
    // kWh.
    return std::uint64_t{consumption.start[k]} * 1000 +
           static_cast<std::uint64_t>(UsedSince(consumption, k, MinutesSince(epoch, t), 1000));
}

}  // namespace zentyl::sim
