#include "core/plc1/requests.h"

#include <stdexcept>

#include "core/exchange/conveyor.h"
#include "core/exchange/hex.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc1/plc1_names.h"
#include "core/plc1/queue.h"

namespace zentyl {
namespace {

std::string WithoutSpaces(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out += c;
    }
    return out;
}

// Room in a Frame record from the sender on: sender, receiver, length and 255 payload bytes.
constexpr int kMaxImageBytes = 2 + 2 + 1 + kMaxPayload;

}  // namespace

std::uint16_t PlcIAddress(const TNode& concentrator) {
    return static_cast<std::uint16_t>(concentrator.GetPropHex("ADDR", kDefaultPlcIAddress));
}

int ChildTimeout(const TNode& child, int timeout_ms) {
    return child.GetPropInt("MAXIDLE", timeout_ms);
}

void LogFormatWarning(PlcIContext& ctx, const std::string& text) {
    ctx.conveyor.Log().LogMessage(
        "Внимание, команда " + text + " имеет неверный формат и будет проигнорирована.",
        LogWarning);
}

std::vector<std::uint16_t> ParseHostList(const std::string& hosts) {
    std::vector<std::uint16_t> addresses;
    for (std::size_t pos = 0; pos < hosts.size(); pos += 5) {
        const std::int64_t v = HexToInt(std::string_view(hosts).substr(pos, 4));
        addresses.push_back(static_cast<std::uint16_t>(v & 0xFFFF));
    }
    return addresses;
}

void EnqueueWithHosts(PlcIContext& ctx, TNode* node, Frame frame, bool expect, int timeout_ms) {
    const std::string hosts = node ? node->GetProp("HOST", "") : std::string();
    if (hosts.empty()) {
        QueuePlcIRequest(ctx, node, frame, expect, timeout_ms);
        return;
    }
    // Parsed in full first, so a bad address queues nothing rather than half the list.
    for (const std::uint16_t address : ParseHostList(hosts)) {
        WriteLe16(&frame.bytes[5], address);
        SealFrame(frame);
        QueuePlcIRequest(ctx, node, frame, expect, timeout_ms);
    }
}

void FillPlcIRequests(PlcIContext& ctx, TNode& concentrator, int timeout_ms) {
    // Meter commands add and remove temporary children while this runs; they never outlive
    // the child being built, so counting afresh each time is enough.
    for (int i = 0; i < concentrator.ChildCount(); ++i) {
        TNode& child = *concentrator.Child(i);
        if (child.IsType("COMMAND")) {
            BuildPlcICommand(ctx, concentrator, child, timeout_ms);
        } else if (child.IsType("PLC_I_METER")) {
            BuildMeterRead(ctx, concentrator, child, timeout_ms);
        }
    }
}

void BuildPlcICommand(PlcIContext& ctx, TNode& concentrator, TNode& command, int timeout_ms) {
    const int timeout = ChildTimeout(command, timeout_ms);
    try {
        if (BuildConcentratorCommand(ctx, concentrator, command, &command, timeout)) return;
        if (BuildMeterCommand(ctx, concentrator, command, timeout)) return;
        BuildRawCommand(ctx, concentrator, command, &command, timeout);
    } catch (const std::invalid_argument&) {
        // Malformed hexadecimal in RUN, HOST or HEX: this object is skipped, the exchange goes on.
        LogFormatWarning(ctx, WithoutSpaces(command.GetProp("RUN", "")));
    }
}

bool BuildRawCommand(PlcIContext& ctx, TNode& concentrator, TNode& holder, TNode* node,
                     int timeout_ms) {
    const std::string text = WithoutSpaces(holder.GetProp("RUN", ""));
    const int timeout = ChildTimeout(holder, timeout_ms);
    const bool expect = holder.GetPropBool("ANSWER", false);
    if (text.size() % 2 != 0 || text.size() < 12 ||
        text.size() > static_cast<std::size_t>(2 * kMaxImageBytes)) {
        LogFormatWarning(ctx, text);
        return false;
    }
    Frame frame;
    HexToBytes(text, &frame.bytes[3], kMaxImageBytes);
    if (text[6] == '1' && expect) {
        // A meter address: the concentrator carries the command to the meter (SET_PLCCOMM),
        // with the command byte and four argument bytes.
        std::uint8_t inner[5];
        for (int i = 0; i < 5; ++i)
            inner[i] = frame.bytes[static_cast<std::size_t>(8 + i)];
        WriteFrameHeader(frame, kOwnAddress, PlcIAddress(concentrator), kSetPlcComm, 6);
        for (int i = 0; i < 5; ++i)
            frame.bytes[static_cast<std::size_t>(9 + i)] = inner[i];
    }
    SealFrame(frame);
    EnqueueWithHosts(ctx, node, frame, expect, timeout);
    return true;
}

void BuildMeterRead(PlcIContext& ctx, TNode& concentrator, TNode& meter, int timeout_ms) {
    const int timeout = ChildTimeout(meter, timeout_ms);
    bool expect = meter.GetPropBool("ANSWER", false);
    const int number = meter.GetPropInt("ADDR", 0);
    std::string run = meter.GetProp("RUN", "");
    // An empty RUN would send a frame of zeros; it reads the meter like a missing one.
    if (run.empty()) run = "GET_M_STACK";
    Frame frame;
    try {
        if (run == "GET_M_STACK" || run == "GET_LASTPACKET") {
            const std::uint8_t code = run == "GET_M_STACK" ? kGetMStack : kGetLastPacket;
            WriteFrameHeader(frame, kOwnAddress, PlcIAddress(concentrator), code, 3);
            WriteLe16(&frame.bytes[9], static_cast<std::uint16_t>(number));
            expect = true;
        } else {
            // Any other RUN is a frame image from the sender on, sent as written.
            if (run.size() > static_cast<std::size_t>(2 * kMaxImageBytes)) {
                LogFormatWarning(ctx, run);
                return;
            }
            for (std::size_t i = 0; i < run.size(); i += 2) {
                frame.bytes[3 + i / 2] =
                    static_cast<std::uint8_t>(HexToInt(std::string_view(run).substr(i, 2)));
            }
        }
        SealFrame(frame);
        EnqueueWithHosts(ctx, &meter, frame, expect, timeout);
    } catch (const std::invalid_argument&) {
        LogFormatWarning(ctx, WithoutSpaces(run));
    }
}

}  // namespace zentyl
