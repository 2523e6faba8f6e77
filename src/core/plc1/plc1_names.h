#pragma once
// The PLC-I vocabulary: command names by code and the small tables the request builders and
// the answer handler share.
#include <array>
#include <cstdint>
#include <string_view>

namespace zentyl {

// Name of every PLC-I command code; codes without a command hold "XXX".
const std::array<std::string_view, 256>& PlcICommandNames();
inline std::string_view PlcICommandName(std::uint8_t code) {
    return PlcICommandNames()[code];
}
inline constexpr std::string_view kUnknownCommandName = "XXX";

// MODE keywords of SET_CONFIG, index = mode number.
inline constexpr std::array<std::string_view, 4> ConfigModeNames = {"MAIN", "MASTER(SR)",
                                                                    "SLAVE(SRT)", "SLAVE(SR)"};
// The same modes as the configuration summary shows them.
inline constexpr std::array<std::string_view, 4> ConfigModeTitles = {"MAIN", "MASTER-SR",
                                                                     "SLAVE-SRT", "SLAVE-SR"};
inline constexpr std::array<std::string_view, 2> YesNoTitles = {"Нет", "Да"};
// Index 0 = Monday.
inline constexpr std::array<std::string_view, 7> WeekdayNames = {
    "понедельник", "вторник", "среда", "четверг", "пятница", "суббота", "воскресенье"};
// Line speeds tried by the search; the index is also the speed code of SET_BAUDRATE.
inline constexpr std::array<std::string_view, 3> SearchSpeeds = {"38400", "19200", "9600"};

// Command codes used by more than one file.
enum PlcICode : std::uint8_t {
    kSetConfig = 0x00,
    kSetTimeDate = 0x01,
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
    kSetHexStream = 0x7A,
    kSetClearLp = 0x7B,
    kFormat = 0x7D,
    kSetHexString = 0x7E,
    kSetBootErase = 0x7F,
    kGetConfig = 0x80,
    kGetTimeDate = 0x81,
    kGetLastPacket = 0x82,
    kGetVerInfo = 0x83,
    kGetMStack = 0x85,
    kGetAddr = 0x86,
    kGetLineState = 0x87,
    kGetBaudRate = 0x88,
    kGetBillingDay = 0x89,
    kGetPlcEmpty = 0x8A,
    kGetFp = 0x8B,
};

inline constexpr int kDefaultPlcIAddress = 0x2FFF;
// Meter numbers map into 0x1000..0x1FFF; 0x1FFF addresses every meter.
inline constexpr int kMeterAddressBase = 0x1000;
inline constexpr int kAllMetersAddress = 0x1FFF;

}  // namespace zentyl
