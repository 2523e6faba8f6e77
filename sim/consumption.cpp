#include "sim/consumption.h"

#include <cmath>

namespace zentyl::sim {
namespace {

constexpr long long kMinutesPerMonth = 43830;  // 30.4375 days, a month on average

}  // namespace

Consumption DefaultConsumption(std::uint32_t meter) {
    Consumption c;
    c.kwh_per_month = 150 + meter * 37 % 301;
    const std::uint32_t start_total = 200 + meter * 113 % 1800;
    std::uint32_t given = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        c.start[k] = start_total * kTariffSharePercent[k] / 100;
        given += c.start[k];
    }
    c.start[3] = start_total - given;
    return c;
}

DateTime ConsumptionEpoch(DateTime started) {
    const CalendarTime s = started.ToCalendar();
    int year = s.year;
    int month = s.month - 4;
    while (month < 1) {
        month += 12;
        --year;
    }
    return DateTime::FromCalendar({year, month, 1, 0, 0, 0, 0});
}

Registers RegistersAt(const Consumption& consumption, DateTime epoch, DateTime t) {
    const double days = (t - epoch).Days();
    const long long minutes =
        days > 0 ? static_cast<long long>(std::floor(days * 1440.0 + 1e-6)) : 0;
    Registers r;
    for (std::size_t k = 0; k < 4; ++k) {
        const long long used = static_cast<long long>(consumption.kwh_per_month) *
                               kTariffSharePercent[k] * minutes / (100 * kMinutesPerMonth);
        r.tariff[k] = consumption.start[k] + static_cast<std::uint32_t>(used);
        r.total += r.tariff[k];
    }
    return r;
}

}  // namespace zentyl::sim
