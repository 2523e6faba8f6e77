#pragma once
// Protocol texts of the PLC-I answers that carry more than a short confirmation. p is the
// answer payload (p[0] = answer code) of length l, q the request payload; a is the request's
// receiver address shown as four hex digits.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentyl {

std::string Hex4(int value);

// Text a device sends, as the protocol shows it: Windows-1251 bytes converted, control bytes
// shown as "." so a device cannot start protocol lines of its own.
std::string DeviceText(const std::uint8_t* bytes, int count);

// "%0.4X" of the address and the rest of the line; the prefix every concentrator line starts with.
std::string ConcentratorPrefix(int a);

std::vector<std::string> ConfigLines(int a, const std::uint8_t* p);
// The clock of a GET_TIMEDATE answer (second, minute, hour, weekday, day - 1, month - 1,
// year - 2000 in p[1..7]) as "time, date", or empty when no such date or time exists.
std::string ClockText(const std::uint8_t* p);
// The weekday name of a clock answer (0 = Monday); a number beyond the table as it came.
std::string WeekdayText(int weekday);
// GET_TIMEDATE (with_weekday) and GET_RESTARTTIMEDATE answers of 8 bytes.
std::string ClockLine(int a, const std::uint8_t* p, bool with_weekday);
std::vector<std::string> LineStateLines(int a, const std::uint8_t* p);
std::string MemoryDumpLine(int a, const std::uint8_t* p, int l, const std::uint8_t* q);
std::string BaudRateLine(const std::uint8_t* p);

}  // namespace zentyl
