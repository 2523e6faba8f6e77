#pragma once
// PLC-I command codes as the concentrator knows them.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zentyl::sim {

enum PlcICode : std::uint8_t {
    kSetConfig = 0x00,
    kSetTimeDate = 0x01,
    kSetRtcPpm = 0x04,
    kSetAddr = 0x06,
    kSetFtdmy = 0x07,
    kSetBaudRate = 0x08,
    kSetBillingDay = 0x09,
    kSetPassword = 0x0A,
    kSetPtEnable = 0x0B,
    kSetPlcComm = 0x0C,
    kCommProtected = 0x40,
    kGetRestartTimeDate = 0x75,
    kSetHotReset = 0x76,
    kGetMem = 0x77,
    kSetClearDevFile = 0x78,
    kSetSramTest = 0x79,
    kSetHexStream = 0x7A,
    kSetClearLp = 0x7B,
    kSetDFlags = 0x7C,
    kSetClearSt = 0x7D,  // FORMAT
    kSetHexString = 0x7E,
    kSetBootErase = 0x7F,
    kGetConfig = 0x80,
    kGetTimeDate = 0x81,
    kGetLastPacket = 0x82,
    kGetVerInfo = 0x83,
    kGetRtcPpm = 0x84,
    kGetMStack = 0x85,
    kGetAddr = 0x86,
    kGetLineState = 0x87,
    kGetBaudRate = 0x88,
    kGetBillingDay = 0x89,
    kGetPlcEmpty = 0x8A,
    kGetFp = 0x8B,
    kGetMbStatus = 0x91,
};

// Meter commands carried by SET_PLCCOMM or sent to a meter address.
enum MeterCode : std::uint8_t {
    kMeterLongHeader = 0xD8,
    kMeterLongData = 0xD9,
    kMeterDefMode = 0xDB,
    kMeterShort = 0xDC,
};

// An answer code no PLC-I command uses.
inline constexpr std::uint8_t kUnusedCode = 0x55;

// The general address every PLC-I concentrator is reached at before its own is known.
inline constexpr std::uint16_t kGeneralAddress = 0x2FFF;
inline constexpr std::uint16_t kAllMeters = 0x1FFF;
inline bool IsMeterAddress(std::uint16_t a) {
    return (a >> 12) == 1;
}

// Name of a known code ("GET_M_STACK"), or empty.
std::string_view PlcICodeName(std::uint8_t code);
// Code of a name (exact spelling; FORMAT is accepted for 0x7D).
std::optional<std::uint8_t> PlcICodeByName(std::string_view name);

}  // namespace zentyl::sim
