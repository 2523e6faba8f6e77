#pragma once
// Clock fields as both concentrator generations send and take them:
//   second, minute, hour, weekday (0 = Monday), day - 1, month - 1, year - 2000.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/platform/date_time.h"

namespace zentyl::sim {

// 0 = Monday.
int Weekday(DateTime t);
// The instant of these calendar fields, or nothing for an impossible date (31 April, month 13).
std::optional<DateTime> ValidDate(int year, int month, int day, int hour, int minute, int second);
// `code` followed by the seven clock bytes of t.
std::vector<std::uint8_t> ClockPayload(std::uint8_t code, DateTime t);
// The instant the seven clock bytes at `fields` describe (a SET_TIMEDATE request), if valid.
std::optional<DateTime> ClockFromFields(const std::uint8_t* fields);
// Speed code of GET_BAUDRATE / SET_BAUDRATE: 0 38400, 1 19200, 2 9600.
int SpeedCode(int speed);
// The speed of a code, or nothing for a code above 2.
std::optional<int> SpeedOfCode(std::uint8_t code);

}  // namespace zentyl::sim
