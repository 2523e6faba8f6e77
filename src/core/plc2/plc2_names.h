#pragma once
// The PLC-II vocabulary: command names by code, the command codes, the segment state and node
// platform names the answers are shown with.
#include <array>
#include <cstdint>
#include <string_view>

namespace zentyl {

// Name of every PLC-II command code; codes without a command hold "XXX".
const std::array<std::string_view, 256>& PlcIICommandNames();
inline std::string_view PlcIICommandName(std::uint8_t code) {
    return PlcIICommandNames()[code];
}

// State of a mailbox segment (low four bits of its status byte).
inline constexpr std::array<std::string_view, 16> SegmentStateNames = {
    "EMPTY",    "PENDING",  "TRANSACTION", "OK",       "ERROR",    "T.ERROR",
    "???",      "???",      "R1.ERROR",    "R2.ERROR", "R3.ERROR", "R4.ERROR",
    "R5.ERROR", "R6.ERROR", "R7.ERROR",    "R8+.ERROR"};

// Platform of a node as its configuration answer names it; unknown codes give "XXX".
std::string_view PlatformName(std::uint8_t code);

inline constexpr int kDefaultPlcIIAddress = 0x3FFF;

namespace plc2 {

enum Code : std::uint8_t {
    kSetConfig = 0x00,
    kSetTimeDate = 0x01,
    kSetAddr = 0x06,
    kSetBaudRate = 0x08,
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
    kSetClearSt = 0x7D,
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
    kSignalPage = 0xA0,
    kGetLogFile = 0xF0,
};

}  // namespace plc2
}  // namespace zentyl
