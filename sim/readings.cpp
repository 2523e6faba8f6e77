#include "sim/readings.h"

#include <array>
#include <cmath>
#include <utility>

namespace zentyl::sim {
namespace {

// Share of a day's energy used in each hour (sums to 1).
constexpr std::array<double, 24> kHourShare = {
    0.020, 0.016, 0.014, 0.013, 0.013, 0.016, 0.030, 0.052, 0.060, 0.048, 0.038, 0.036,
    0.038, 0.036, 0.034, 0.036, 0.044, 0.060, 0.072, 0.076, 0.070, 0.060, 0.044, 0.028};
// Weekday factors in hundredths, 0 = Monday; they sum to 700, so a week is seven plain days.
// Whole numbers keep the sums exact: a register must not dip by a rounding at midnight.
constexpr std::array<int, 7> kDayFactor = {94, 93, 94, 95, 98, 112, 114};
// Consumption is counted from this day on (2015-01-01, a Thursday); before it the registers
// hold their initial readings.
constexpr double kOrigin = 42005.0;
constexpr int kOriginWeekday = 3;

// kWh a meter uses on an ordinary day: 4 to 24.
double DailyKwh(std::uint32_t meter) {
    return 4.0 + static_cast<double>(Mix32(meter) % 2001) / 100.0;
}

// The share of a day's energy that falls into `tariff` before hour fraction h (0..24).
double ShareBefore(int tariff, double h) {
    double share = 0;
    for (int hour = 0; hour < 24 && hour < h; ++hour) {
        if (TariffOfHour(hour) != tariff) continue;
        share += kHourShare[static_cast<std::size_t>(hour)] * std::min(1.0, h - hour);
    }
    return share;
}

double DayTotal(int tariff) {
    return ShareBefore(tariff, 24.0);
}

}  // namespace

std::uint32_t Mix32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

const ReadingSource& DefaultReadings() {
    static const HouseholdReadings household;
    return household;
}

int TariffOfHour(int hour) {
    if (hour >= 23 || hour < 7) return 1;
    if ((hour >= 7 && hour < 10) || (hour >= 17 && hour < 21)) return 0;
    return 2;
}

double HouseholdReadings::EnergyWh(std::uint32_t meter, int tariff, DateTime t) const {
    if (tariff < 0 || tariff > 3) return 0;
    const double initial = static_cast<double>(
        Mix32(meter * 4u + static_cast<std::uint32_t>(tariff)) % (tariff == 3 ? 1 : 8'000'000));
    if (tariff == 3) return initial;
    const double days = t.Days() - kOrigin;
    if (days <= 0) return initial;
    const double whole = std::floor(days);
    const auto day_count = static_cast<long long>(whole);
    const long long weeks = day_count / 7;
    long long factors = weeks * 700;  // hundredths of ordinary days before today
    for (long long d = weeks * 7; d < day_count; ++d)
        factors += kDayFactor[static_cast<std::size_t>((d + kOriginWeekday) % 7)];
    const int today = kDayFactor[static_cast<std::size_t>((day_count + kOriginWeekday) % 7)];
    // The share of today's energy in this tariff so far, 0..1 (exactly 1 at midnight).
    const double part = ShareBefore(tariff, (days - whole) * 24.0) / DayTotal(tariff);
    const double per_tariff_day = DailyKwh(meter) * 1000.0 * DayTotal(tariff) / 100.0;
    return initial + per_tariff_day * (static_cast<double>(factors) + today * part);
}

double HouseholdReadings::PowerW(std::uint32_t meter, DateTime t) const {
    const double days = t.Days();
    const double whole = std::floor(days);
    const int hour = std::min(23, static_cast<int>((days - whole) * 24.0));
    const auto day = static_cast<long long>(whole);
    const double factor = kDayFactor[static_cast<std::size_t>(((day + 5) % 7 + 7) % 7)] / 100.0;
    // The hour's mean power, with a wobble from minute to minute as appliances switch.
    const double mean =
        DailyKwh(meter) * 1000.0 * kHourShare[static_cast<std::size_t>(hour)] * factor;
    const auto minute = static_cast<std::uint32_t>(std::floor(days * 1440.0));
    const double wobble =
        0.75 + static_cast<double>(Mix32(meter ^ (minute * 2654435761u)) % 501) / 1000.0;
    return mean * wobble;
}

ConsumptionReadings::ConsumptionReadings(DateTime epoch,
                                         std::map<std::uint32_t, Consumption> chosen)
    : epoch_(epoch), chosen_(std::move(chosen)) {}

const Consumption& ConsumptionReadings::Of(std::uint32_t meter, Consumption& scratch) const {
    if (const auto it = chosen_.find(meter); it != chosen_.end()) return it->second;
    scratch = DefaultConsumption(meter);
    return scratch;
}

double ConsumptionReadings::EnergyWh(std::uint32_t meter, int tariff, DateTime t) const {
    Consumption scratch;
    return static_cast<double>(TariffWhAt(Of(meter, scratch), epoch_, tariff, t));
}

double ConsumptionReadings::PowerW(std::uint32_t meter, DateTime t) const {
    Consumption scratch;
    constexpr double kHoursPerMonth = 730.5;
    const double mean = Of(meter, scratch).kwh_per_month * 1000.0 / kHoursPerMonth;
    const auto minute = static_cast<std::uint32_t>(std::floor(t.Days() * 1440.0));
    const double wobble =
        0.75 + static_cast<double>(Mix32(meter ^ (minute * 2654435761u)) % 501) / 1000.0;
    return mean * wobble;
}

}  // namespace zentyl::sim
