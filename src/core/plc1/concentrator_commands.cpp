/*
 * Turns the RUN key of a concentrator command into one frame and queues it. The two firmware names
 * go to the firmware builder first; for the others MakeRequest chooses code, payload and receiver,
 * and BuildConcentratorCommand writes them into a frame in a fixed order: header, payload, seal. A
 * RUN that MakeRequest does not know gives false and queues nothing. Building can also change the
 * command node, since SET_CONFIG writes a corrected NETSIZE back to it.
 */
#include <cmath>
#include <stdexcept>

#include "core/exchange/conveyor.h"
#include "core/model/codepage.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc1/firmware.h"
#include "core/plc1/plc1_names.h"
#include "core/plc1/requests.h"

namespace zentyl {
namespace {

std::uint8_t Low(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t High(int v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Filled by MakeRequest and read once by BuildConcentratorCommand. Empty data means a frame that
// carries only the command byte; the receiver is kept here because GET_ADDR replaces the
// concentrator's own address.
struct Request {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> data;  // payload after the code byte
    std::uint16_t receiver = 0;
};

std::vector<std::uint8_t> ConfigData(TNode& command) {
    int netsize = command.GetPropInt("NETSIZE", 16);
    // The size goes out as a multiple of 16, rounded up, and the node keeps the rounded value so
    // that it agrees with what is sent: 20 becomes (1 + 1) * 16 = 32.
    if (netsize % 16 != 0) {
        netsize = (netsize / 16 + 1) * 16;
        command.SetPropInt("NETSIZE", netsize);
    }
    int flags = 0;
    if (command.GetPropBool("TRANSPARENT", false)) flags |= 0x01;
    const std::string mode = command.GetProp("MODE", "MAIN");
    for (std::size_t m = 0; m < ConfigModeNames.size(); ++m) {
        // The position of the mode in ConfigModeNames is placed from bit 2 upwards, so position 2
        // adds 0x08. A name that is not in the list adds nothing, the same as position 0.
        if (mode == ConfigModeNames[m]) flags |= static_cast<int>(m) * 4;
    }
    if (command.GetPropBool("DLS", false)) flags |= 0x10;
    if (command.GetPropBool("STOP", false)) flags |= 0x20;
    return {Low(netsize), High(netsize), Low(flags)};
}

// The code is the position of the speed in SearchSpeeds, so the order of that list is part of the
// protocol. A speed that is not listed gives 0xFF.
std::uint8_t SpeedCode(const std::string& speed) {
    for (std::size_t i = 0; i < SearchSpeeds.size(); ++i) {
        if (EqualsNoCase(speed, SearchSpeeds[i])) return static_cast<std::uint8_t>(i);
    }
    return 0xFF;
}

// The request a RUN names, or false when RUN is no concentrator command. Throws
// std::invalid_argument for a password too long for one frame.
bool MakeRequest(PlcIContext& ctx, TNode& holder, std::uint16_t address, Request& r) {
    const std::string run = holder.GetProp("RUN", "");
    r.receiver = address;
    // Commands without parameters: a match leaves the data empty and keeps the concentrator as
    // receiver. Anything that needs a payload or another receiver belongs in the chain below.
    static const std::pair<std::string_view, std::uint8_t> kPlain[] = {
        {"GET_CONFIG", kGetConfig},
        {"GET_TIMEDATE", kGetTimeDate},
        {"SET_FTDMY", kSetFtdmy},
        {"GET_BAUDRATE", kGetBaudRate},
        {"GET_BILLINGDAY", kGetBillingDay},
        {"GET_PLCEMPTY", kGetPlcEmpty},
        {"GET_FP", kGetFp},
        {"GET_VERINFO", kGetVerInfo},
        {"SET_HOTRESET", kSetHotReset},
        {"GET_RESTARTTIMEDATE", kGetRestartTimeDate},
        {"GET_LINESTATE", kGetLineState},
        {"FORMAT", kFormat},
        {"SET_CLEAR_LP", kSetClearLp},
    };
    for (const auto& [name, code] : kPlain) {
        if (run == name) {
            r.code = code;
            return true;
        }
    }
    if (run == "GET_ADDR") {
        // Asked of whoever listens on the default address, whatever ADDR says.
        r.code = kGetAddr;
        r.receiver = kDefaultPlcIAddress;
    } else if (run == "SET_CONFIG") {
        r.code = kSetConfig;
        r.data = ConfigData(holder);
    } else if (run == "SET_TIMEDATE") {
        r.code = kSetTimeDate;
        r.data = SetTimeDateData(ctx.conveyor.GetClock().Now(), ctx.options, holder);
    } else if (run == "SET_BAUDRATE") {
        r.code = kSetBaudRate;
        r.data = {SpeedCode(holder.GetProp("BAUDRATE", "38400"))};
    } else if (run == "SET_BILLINGDAY") {
        r.code = kSetBillingDay;
        r.data = {Low(holder.GetPropInt("BILLINGDAY", 0))};
    } else if (run == "SET_PASSWORD" || run == "SET_PTENABLE") {
        r.code = run == "SET_PASSWORD" ? kSetPassword : kSetPtEnable;
        const std::string password = Utf8ToCp1251(holder.GetProp("PASSWORD", ""));
        // The length is measured after the conversion to CP1251, so it counts the bytes that
        // travel and not the UTF-8 ones. One byte of the payload is reserved for the command code.
        if (password.size() > static_cast<std::size_t>(kMaxPayload - 1)) {
            throw std::invalid_argument("");
        }
        r.data.assign(password.begin(), password.end());
    } else if (run == "SET_CLEAR_DEV_FILE") {
        r.code = kSetClearDevFile;
        const int device = holder.GetPropInt("DEVICE", 1);
        r.data = {Low(device), High(device)};
    } else if (run == "GET_MEM") {
        r.code = kGetMem;
        // PAGE and OFFSET are read as hex but LEN as decimal: PAGE=10 is sent as 10 00, while
        // LEN=10 asks for ten. Both words go low byte first.
        const int page = holder.GetPropHex("PAGE", 0);
        const int offset = holder.GetPropHex("OFFSET", 0);
        r.data = {Low(page), High(page), Low(offset), High(offset),
                  Low(holder.GetPropInt("LEN", 1))};
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> SetTimeDateData(DateTime now, const TNode* options,
                                          const TNode& command) {
    const int default_shift = options ? options->GetPropInt("TARGET_TIMESHIFT", 0) : 0;
    // A TIMESHIFT on the command wins over TARGET_TIMESHIFT from the options. The shift is in
    // hours and DateTime counts days, so 6 adds 0.25.
    const int shift = command.GetPropInt("TIMESHIFT", default_shift);
    const DateTime t = now + DateTime(shift / 24.0);
    const CalendarTime c = t.ToCalendar();
    // Day 0 (1899-12-30) was a Saturday; the concentrator counts Monday as 0.
    const long long day = static_cast<long long>(std::floor(t.Days()));
    // Day 0 gives 5, Saturday when Monday is 0, and day 2 gives 0. Adding 7 before the second
    // remainder keeps days before 1899-12-30 from giving a negative weekday.
    const int weekday = static_cast<int>(((day + 5) % 7 + 7) % 7);
    // Day and month are sent counted from 0 and the year as its last two digits, so 2011-03-01
    // ends in 0, 2, 11.
    return {Low(c.second),  Low(c.minute),    Low(c.hour),      Low(weekday),
            Low(c.day - 1), Low(c.month - 1), Low(c.year % 100)};
}

bool BuildConcentratorCommand(PlcIContext& ctx, TNode& concentrator, TNode& holder, TNode* node,
                              int timeout_ms) {
    const std::string run = holder.GetProp("RUN", "");
    if (run == "FIRMWARE_UPDATE" || run == "FIRMWARE_UPDATE_OBSOLETE") {
        return BuildFirmwareUpload(ctx, concentrator, holder, node, timeout_ms);
    }
    Request r;
    if (!MakeRequest(ctx, holder, PlcIAddress(concentrator), r)) return false;
    Frame frame;
    // The length counts the command code, which the header puts in byte 8, plus the data, which
    // therefore starts at byte 9.
    WriteFrameHeader(frame, kOwnAddress, r.receiver, r.code,
                     static_cast<std::uint8_t>(1 + r.data.size()));
    for (std::size_t i = 0; i < r.data.size(); ++i)
        frame.bytes[9 + i] = r.data[i];
    // Sealing has to follow the payload loop, because the checksum depends on the payload bytes.
    SealFrame(frame);
    EnqueueWithHosts(ctx, node, frame, true, timeout_ms);
    return true;
}

}  // namespace zentyl
