/*
 * Builds meter records from the consumption model and a given time instead of storing any.
 * MonthStack and LastPacket choose the moments to report and leave out those not later than a
 * given limit; AppendCounters then reads the registers for such a moment and CounterRecord packs
 * each value with its check bits and time stamp.
 */
#include "sim/meter_data.h"

#include <algorithm>

namespace zentyl::sim {
namespace {

constexpr std::array<std::uint8_t, 5> kCounterTypes = {kRecordT1, kRecordT2, kRecordT3, kRecordT4,
                                                       kRecordSum};

std::uint8_t RotateLeft(std::uint8_t v, int k) {
    return static_cast<std::uint8_t>((v << k) | (v >> (8 - k)));
}

// Day and month are stored from zero and the year from 2000: 15 March 2024, 08:30 becomes 30, 8,
// 14, 2, 24.
void WriteStamp(MeterRecord& r, const CalendarTime& at) {
    r[6] = static_cast<std::uint8_t>(at.minute);
    r[7] = static_cast<std::uint8_t>(at.hour);
    r[8] = static_cast<std::uint8_t>(at.day - 1);
    r[9] = static_cast<std::uint8_t>(at.month - 1);
    r[10] = static_cast<std::uint8_t>(std::clamp(at.year - 2000, 0, 255));
}

DateTime MinuteOf(const CalendarTime& c) {
    CalendarTime m = c;
    m.second = 0;
    m.millisecond = 0;
    return DateTime::FromCalendar(m);
}

// The last minute (23:59) of the month `back` months before the month of c.
CalendarTime MonthEnd(const CalendarTime& c, int back) {
    int year = c.year;
    int month = c.month - back;
    // Going back past January borrows from the year: February 2024 with back 3 gives month -1,
    // which becomes November 2023.
    while (month < 1) {
        month += 12;
        --year;
    }
    // The day before the first of the next month.
    CalendarTime next{year, month, 1, 0, 0, 0, 0};
    if (++next.month > 12) {
        next.month = 1;
        ++next.year;
    }
    CalendarTime end = DateTime(DateTime::FromCalendar(next).Days() - 1.0).ToCalendar();
    end.hour = 23;
    end.minute = 59;
    end.second = 0;
    end.millisecond = 0;
    return end;
}

void AppendCounters(std::vector<MeterRecord>& out, const MeterModel& meter,
                    const CalendarTime& at) {
    // One snapshot serves all five records, so the tariffs and the total belong to the same
    // minute.
    const Registers r = RegistersAt(meter.consumption, meter.epoch, MinuteOf(at));
    for (int tariff = 0; tariff < 5; ++tariff) {
        const auto k = static_cast<std::size_t>(tariff);
        // The salt depends only on meter, tariff, day and hour, so asking again yields identical
        // records.
        const auto salt =
            static_cast<std::uint32_t>(meter.number * 31 + tariff * 7 + at.day + at.hour);
        out.push_back(
            CounterRecord(kCounterTypes[k], tariff < 4 ? r.tariff[k] : r.total, at, salt));
    }
}

}  // namespace

// Each set data bit adds its own rotation of 0xD4 to the check byte by XOR. For 0x03 that is 0xD4
// ^ 0xA9 = 0x7D, giving the word 0x7D03.
std::uint16_t AddendCodeWord(std::uint8_t data) {
    std::uint8_t check = 0;
    for (int k = 0; k < 8; ++k) {
        if (data & (1 << k)) check ^= RotateLeft(0xD4, k);
    }
    return static_cast<std::uint16_t>(data | (check << 8));
}

MeterRecord CounterRecord(std::uint8_t type, std::uint32_t value, const CalendarTime& at,
                          std::uint32_t salt) {
    MeterRecord r{};
    // The last four digits are split into base and addend, which sum to them modulo 10000. Value
    // 12345 with salt 7 gives addend 92 and base 2253, together 2345. Adding 10000 before
    // subtracting avoids an unsigned wrap: value 5 with addend 92 gives base 9913.
    const auto addend = static_cast<std::uint8_t>((value * 13 + salt) % 100);
    const auto base = static_cast<std::uint16_t>((value % 10000 + 10000 - addend) % 10000);
    std::uint16_t word = AddendCodeWord(addend);
    // A salt divisible by four flips one bit of the code word, so the record carries a single-bit
    // error; salt 20 flips bit 5.
    if (salt % 4 == 0) word ^= static_cast<std::uint16_t>(1u << (salt / 4 % 16));
    r[0] = type;
    r[1] = static_cast<std::uint8_t>(base & 0xFF);
    r[2] = static_cast<std::uint8_t>(base >> 8);
    r[3] = static_cast<std::uint8_t>(word & 0xFF);
    r[4] = static_cast<std::uint8_t>(word >> 8);
    r[5] = static_cast<std::uint8_t>(salt % 4);
    WriteStamp(r, at);
    return r;
}

MeterRecord CommandStateRecord(std::uint8_t state, std::uint8_t code, const CalendarTime& at) {
    MeterRecord r{};
    r[0] = kRecordCommandState;
    r[1] = state;
    r[2] = code;
    WriteStamp(r, at);
    return r;
}

DateTime LastPacketTime(DateTime now) {
    CalendarTime c = now.ToCalendar();
    // Rounds down to the quarter hour: 10:44:59 becomes 10:30:00.
    c.minute -= c.minute % 15;
    c.second = 0;
    c.millisecond = 0;
    return DateTime::FromCalendar(c);
}

std::vector<MeterRecord> MonthStack(const MeterModel& meter, DateTime now,
                                    DateTime latest_kept_after, DateTime months_kept_after) {
    std::vector<MeterRecord> out;
    const DateTime packet = LastPacketTime(now);
    const CalendarTime packet_at = packet.ToCalendar();
    // The latest packet and the month ends have separate limits, so either can be missing without
    // the other. With nothing left out the result is 20 records, newest moment first.
    if (packet > latest_kept_after) AppendCounters(out, meter, packet_at);
    for (int back = 1; back <= 3; ++back) {
        const CalendarTime end = MonthEnd(packet_at, back);
        if (MinuteOf(end) > months_kept_after) AppendCounters(out, meter, end);
    }
    return out;
}

std::vector<MeterRecord> LastPacket(const MeterModel& meter, DateTime now, DateTime kept_after) {
    std::vector<MeterRecord> out;
    const DateTime packet = LastPacketTime(now);
    // A packet exactly at the limit counts as gone.
    if (!(packet > kept_after)) return out;
    const CalendarTime at = packet.ToCalendar();
    AppendCounters(out, meter, at);
    // Relies on AppendCounters having added exactly five records with the sum at index 4.
    std::rotate(out.begin(), out.begin() + 4, out.end());  // SUM first
    MeterRecord serial{};
    serial[0] = kRecordSerial;
    const std::uint32_t number = 30000000u + static_cast<std::uint32_t>(meter.number);
    // Low byte first: meter number 5 becomes 30000005, stored as 85 C3 C9 01 in hex.
    for (int i = 0; i < 4; ++i)
        serial[1 + i] = static_cast<std::uint8_t>(number >> (8 * i));
    WriteStamp(serial, at);
    out.push_back(serial);
    MeterRecord status{};
    status[0] = kRecordStatus;
    status[3] = static_cast<std::uint8_t>(meter.number % 3 == 0 ? 1 : 0);
    WriteStamp(status, at);
    out.push_back(status);
    return out;
}

}  // namespace zentyl::sim
