#pragma once
// The meters behind PLC-II nodes: what an E-410 or E-440 meter (plain or framed) makes of the
// request bytes a mailbox segment carries, and the answer bytes it gives. The answers have the
// layouts the data table decodes:
//   E-410 energy (27, 84, 32 mm): code, then T1..T4 as 8 BCD digits each (hundredths of kWh)
//   E-410 power (26): code, 4 BCD digits (tens of watts)
//   E-410 clock (21): code, weekday, hour, minute, second, day, month, year (BCD)
//   E-440 energy (05 00 06): six 16-byte blocks, T1..T4 then two unused (FF); a block holds
//     A+, A-, R+, R- as 32-bit readings in Wh (byte order 2 3 0 1: the high word first)
//   E-440 day/month energy (05 C0 0k, 05 BD 0k): one such block, register k (0 = the sum)
//   E-440 power (08 11 00): magnitude in hundredths of a watt, bits 0-5 of byte 0 high, then
//     the low and middle byte; bit 7 of byte 0 is the sign
//   E-440 clock (04 00): second, minute, hour, weekday, day, month, year (BCD), 00
// Framed variants wrap the request and the answer: E-410F behind a 4-byte meter address,
// E-440F behind a 1-byte one, both followed by the CRC-16 (Modbus) of the rest, low byte first.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/platform/date_time.h"
#include "sim/readings.h"

namespace zentyl::sim {

enum class MeterProtocol { E410, E440, E410F, E440F, Unknown };

// "E-410", "E-440", "E-410F", "E-440F"; anything else is Unknown.
MeterProtocol MeterProtocolByName(std::string_view name);
std::string_view MeterProtocolName(MeterProtocol p);
// Platform code of GET_MOD_CONFIG: 1 E-410, 2 E-440, 5 E-410F, 6 E-440F.
std::uint8_t PlatformCode(MeterProtocol p);

enum class MeterCommand {
    EnergyNow,
    EnergyDay,
    EnergyMonth,
    Power,
    Clock,
    RelayOn,
    RelayOff,
    RelayState,
    TariffSchedule,
    DaylightOn,
    DaylightOff,
    ClockSetting,  // the node sets the meter's clock (segment type 02)
};

struct MeterRequest {
    MeterCommand command = MeterCommand::Clock;
    int tariff = 0;                    // E-440 day and month registers: 0 sum, 1..4
    int month = 0;                     // E-410 month readings: 0 = January
    std::vector<std::uint8_t> prefix;  // the meter address of a framed request, echoed back
};

// What the meter makes of a segment's request (type 40: meter bytes; type 02: the node's clock
// setting), or nothing when it does not understand it (then the segment ends in an error).
std::optional<MeterRequest> ParseMeterRequest(MeterProtocol protocol, std::uint8_t type,
                                              const std::vector<std::uint8_t>& bytes);

// The meter as it is when a request runs.
struct MeterMoment {
    std::uint32_t meter = 0;  // the node ID, which also picks the consumption
    const ReadingSource* readings = nullptr;
    DateTime at;          // the instant (the simulator's wall clock)
    DateTime meter_time;  // what the meter's own clock shows then
    bool relay_off = false;
};

std::vector<std::uint8_t> MeterAnswer(MeterProtocol protocol, const MeterRequest& request,
                                      const MeterMoment& m);

// CRC-16 with the Modbus parameters (reflected 8005, start FFFF).
std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t count);

}  // namespace zentyl::sim
