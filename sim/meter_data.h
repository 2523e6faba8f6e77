#pragma once
// Readings the simulated meters report, as the 11-byte records of the GET_M_STACK and
// GET_LASTPACKET answers:
//   0 type, 1..2 base (LE), 3 addend data byte, 4 addend check byte, 5 number in parentheses,
//   6 minute, 7 hour, 8 day - 1, 9 month - 1, 10 year - 2000.
// A counter reads (base + addend) mod 10000, the addend travelling as a word of the (16,8)
// code the program decodes. The values are the registers of the meter's consumption model
// (consumption.h): they grow with the simulated clock, and the total is the sum of the tariffs.
#include <array>
#include <cstdint>
#include <vector>

#include "core/platform/date_time.h"
#include "sim/consumption.h"

namespace zentyl::sim {

using MeterRecord = std::array<std::uint8_t, 11>;

enum RecordType : std::uint8_t {
    kRecordT1 = 0,
    kRecordT2 = 1,
    kRecordT3 = 2,
    kRecordT4 = 3,
    kRecordSum = 15,
    kRecordSerial = 72,
    kRecordStatus = 73,
    kRecordCommandState = 218,
};

// The code word of an addend byte: the byte itself low, its check byte high.
std::uint16_t AddendCodeWord(std::uint8_t data);

// One simulated meter: its number (also its serial number's end) and what it counts.
struct MeterModel {
    int number = 0;
    Consumption consumption;
    DateTime epoch;  // when the registers held consumption.start
};

// A counter record of the given value; `salt` varies the addend and, now and then, flips one
// bit of its code word (which the decoder corrects) as a real line would.
MeterRecord CounterRecord(std::uint8_t type, std::uint32_t value, const CalendarTime& at,
                          std::uint32_t salt);
MeterRecord CommandStateRecord(std::uint8_t state, std::uint8_t code, const CalendarTime& at);

// The time of the meter's latest packet: now, rounded down to a quarter of an hour.
DateTime LastPacketTime(DateTime now);

// Records kept at least until the instant `kept_after` (older ones have been cleared).
// Month stack: the latest readings of this month, then the month-end readings of the three
// months before, newest first, five records (T1..T4, SUM) each.
std::vector<MeterRecord> MonthStack(const MeterModel& meter, DateTime now,
                                    DateTime latest_kept_after, DateTime months_kept_after);
// Last packet: SUM, T1..T4, serial number and status, all stamped with the packet time.
std::vector<MeterRecord> LastPacket(const MeterModel& meter, DateTime now, DateTime kept_after);

}  // namespace zentyl::sim
