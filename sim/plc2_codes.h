#pragma once
// PLC-II command codes as the concentrator knows them. The list repeats the program's own on
// purpose: the simulator is a second reading of the protocol, so a wrong code on one side shows
// up as a failed exchange instead of hiding in a shared table.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zentyl::sim::plc2 {

enum Code : std::uint8_t {
    kSetConfig = 0x00,
    kSetTimeDate = 0x01,
    kSetAddr = 0x06,
    kSetBaudRate = 0x08,
    kSetPassword = 0x0A,
    kSetPtEnable = 0x0B,
    kSetPList = 0x14,
    kSetAddNode = 0x15,
    kSetDelNode = 0x16,
    kSetSlConfig = 0x18,
    kSetSegNum = 0x19,
    kSetSegStatus = 0x1A,
    kSetSegReq = 0x1B,
    kSetClrAllSeg = 0x1D,
    kSetReplaceId = 0x1E,
    kSetParent = 0x1F,
    kCommProtected = 0x40,
    kSetHexStream = 0x7A,
    kSetClearSt = 0x7D,  // FORMAT
    kSetHexString = 0x7E,
    kSetBootErase = 0x7F,
    kGetConfig = 0x80,
    kGetTimeDate = 0x81,
    kGetVerInfo = 0x83,
    kGetAddr = 0x86,
    kGetBaudRate = 0x88,
    kGetNlPage = 0x90,
    kGetPList = 0x94,
    kGetModConfig = 0x97,
    kGetSlConfig = 0x98,
    kGetSegNum = 0x99,
    kGetSegStatus = 0x9A,
    kGetSegReq = 0x9B,
    kGetSegAns = 0x9C,
    kGetParent = 0x9F,
    kSignalPage = 0xA0,  // GET_TIMESLOT
    kGetLogFile = 0xF0,
};

// Segment request types of SET_SEG_REQ.
inline constexpr std::uint8_t kSegMeterRequest = 0x40;
inline constexpr std::uint8_t kSegClockSetting = 0x02;

// The address every PLC-II concentrator is reached at before its own is known.
inline constexpr std::uint16_t kGeneralAddress = 0x3FFF;

// Name of a known code ("GET_SEG_ANS"), or empty.
std::string_view CodeName(std::uint8_t code);
// Code of a name (exact spelling; FORMAT and GET_TIMESLOT are accepted too).
std::optional<std::uint8_t> CodeByName(std::string_view name);

}  // namespace zentyl::sim::plc2
