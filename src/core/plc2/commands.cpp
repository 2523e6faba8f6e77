/*
 * Walks a concentrator's COMMAND children and turns RUN into requests on the conveyor's queue.
 * BuildPlcIICommand tries RUN as a named command first; when that returns false, the text is taken
 * as a hexadecimal frame image. A named command gives one frame, a series of node list pages or a
 * file upload, or is carried out on the spot, as a pause is. Queued requests carry a handler that
 * takes the answer later, so state a handler reads has to be set up before its request is queued.
 */
#include "core/plc2/commands.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/exchange/conveyor.h"
#include "core/exchange/hex.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/platform/ui.h"
#include "core/plc1/plc1_names.h"
#include "core/plc1/requests.h"
#include "core/plc2/answer_handler.h"
#include "core/plc2/data_auto.h"
#include "core/plc2/network_survey.h"
#include "core/plc2/plc2_names.h"
#include "core/plc2/queue.h"

namespace zentyl {
namespace {

// Room in a Frame record from the sender on: sender, receiver, length and 255 payload bytes.
constexpr int kMaxImageBytes = 2 + 2 + 1 + kMaxPayload;
// One page of a node list holds 32 node IDs; the page number is one byte.
constexpr int kNodesPerPage = 32;
constexpr int kMaxPages = 256;

std::string WithoutSpaces(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out += c;
    }
    return out;
}

std::vector<std::uint8_t> IdBytes(std::uint32_t id) {
    std::vector<std::uint8_t> bytes(4);
    PutId(bytes.data(), id);
    return bytes;
}

std::uint32_t NodeKey(const TNode& command, std::string_view key) {
    return static_cast<std::uint32_t>(command.GetPropHex(key, 0));
}

// The code is the position of the speed in SearchSpeeds, so the order of that table is part of the
// protocol. The text must match an entry exactly; otherwise the result is 0xFF.
std::uint8_t SpeedCode(const std::string& speed) {
    for (std::size_t i = 0; i < SearchSpeeds.size(); ++i) {
        if (speed == SearchSpeeds[i]) return static_cast<std::uint8_t>(i);
    }
    return 0xFF;
}

// A named request with one frame: its code, the bytes after the code and the receiver.
struct Request {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> data;
    // Filled in by the caller before MakeRequest, which replaces it for GET_ADDR alone.
    std::uint16_t receiver = 0;
};

// The single-frame command RUN names, or false.
bool MakeRequest(PlcIIContext& ctx, const TNode& concentrator, const TNode& command,
                 const std::string& run, Request& r) {
    // These commands consist of the code alone: data stays empty and the frame is queued with a
    // data length of 0.
    static const std::pair<std::string_view, std::uint8_t> kPlain[] = {
        {"GET_CONFIG", plc2::kGetConfig},   {"GET_TIMEDATE", plc2::kGetTimeDate},
        {"GET_VERINFO", plc2::kGetVerInfo}, {"GET_BAUDRATE", plc2::kGetBaudRate},
        {"GET_SEG_NUM", plc2::kGetSegNum},  {"SET_CLR_ALL_SEG", plc2::kSetClrAllSeg},
        {"FORMAT", plc2::kSetClearSt},      {"GET_LOG_FILE", plc2::kGetLogFile},
    };
    for (const auto& [name, code] : kPlain) {
        if (run == name) {
            r.code = code;
            return true;
        }
    }
    const int own = PlcIIAddress(concentrator);
    if (run == "SET_CONFIG") {
        r.code = plc2::kSetConfig;
        r.data = {ConfigFlags(command)};
    } else if (run == "SET_TIMEDATE") {
        r.code = plc2::kSetTimeDate;
        r.data = SetTimeDateData(ctx.conveyor.GetClock().Now(), ctx.options, command);
    } else if (run == "GET_ADDR") {
        // Asked of whoever listens on the default address, whatever ADDR says.
        r.code = plc2::kGetAddr;
        r.receiver = kDefaultPlcIIAddress;
    } else if (run == "SET_ADDR") {
        // ADDR of the command is the new address, while the request still goes to the receiver the
        // caller chose. The low byte goes first: 0x2F01 is sent as 01 2F. Without ADDR the
        // concentrator is given the address it already has.
        const int address = command.GetPropHex("ADDR", own);
        r.code = plc2::kSetAddr;
        r.data = {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8)};
    } else if (run == "SET_BAUDRATE") {
        r.code = plc2::kSetBaudRate;
        r.data = {SpeedCode(command.GetProp("BAUDRATE", "38400"))};
    } else if (run == "REGISTER_NODE" || run == "DELETE_NODE") {
        r.code = run == "REGISTER_NODE" ? plc2::kSetAddNode : plc2::kSetDelNode;
        r.data = IdBytes(NodeKey(command, "NODE"));
    } else if (run == "REPLACE_ID") {
        r.code = plc2::kSetReplaceId;
        // Eight bytes in a fixed order, the old ID and then the new one.
        r.data = IdBytes(NodeKey(command, "OLD"));
        const std::vector<std::uint8_t> next = IdBytes(NodeKey(command, "NEW"));
        r.data.insert(r.data.end(), next.begin(), next.end());
    } else if (run == "SET_SEG_NUM") {
        r.code = plc2::kSetSegNum;
        r.data = {static_cast<std::uint8_t>(command.GetPropInt("NUM", 4))};
    } else if (run == "GET_NL_PAGE") {
        r.code = plc2::kGetNlPage;
        r.data = {static_cast<std::uint8_t>(command.GetPropHex("PAGE", 0))};
    } else {
        return false;
    }
    return true;
}

// SIZE counts nodes and is rounded up to whole pages: 100 gives (100 + 31) / 32 = 4 pages, the
// default 256 gives 8. Zero or a negative SIZE queues nothing, and more than 8192 nodes stops at
// 256 pages. The sum is made in long long so that a SIZE near the int limit cannot overflow.
void QueuePages(PlcIIContext& ctx, TNode* node, PlcIIHandler handler, std::uint16_t address,
                const TNode& command, int timeout_ms) {
    const long long size = command.GetPropInt("SIZE", 256);
    const int pages = static_cast<int>(std::clamp((size + kNodesPerPage - 1) / kNodesPerPage, 0LL,
                                                  static_cast<long long>(kMaxPages)));
    // The counter is an int because a one-byte counter would wrap from 255 to 0 and never reach
    // 256 pages.
    for (int p = 0; p < pages; ++p) {
        const std::uint8_t page = static_cast<std::uint8_t>(p);
        QueuePlcIIFrame(ctx, node, handler, address, plc2::kGetNlPage, &page, 1, timeout_ms);
    }
}

void Wait(PlcIIContext& ctx, const TNode& command) {
    const int delay = std::max(0, command.GetPropInt("DELAY", 0));
    RunLog& log = ctx.conveyor.Log();
    log.LogMessage(" ", LogInfo);
    log.LogMessage("Пауза " + IntToStr(delay) + " мс.", LogInfo);
    // A plain pause that a stop does not cut short, made before any request of this
    // concentrator is sent; the hourglass says so.
    HeadlessUi no_cursor;
    const BusyCursor busy(ctx.ui != nullptr ? *ctx.ui : no_cursor);
    ctx.conveyor.GetClock().Sleep(delay);
}

// Clears what an earlier capture left before the first request is queued, so that HandleSignalPage
// starts from a fresh state. Only page 0 is queued here.
void StartSignalCapture(PlcIIContext& ctx, TNode* node, std::uint16_t address, int timeout_ms) {
    ctx.lists.SignalSamples.fill(200);
    ctx.lists.SignalNotReadySince.reset();
    const std::uint8_t page = 0;
    QueuePlcIIFrame(ctx, node, HandleSignalPage, address, plc2::kSignalPage, &page, 1, timeout_ms);
}

}  // namespace

// Only the low 16 bits of ADDR count: 12F01 becomes 0x2F01.
std::uint16_t PlcIIAddress(const TNode& concentrator) {
    return static_cast<std::uint16_t>(concentrator.GetPropHex("ADDR", kDefaultPlcIIAddress));
}

// A non-empty MODE takes the place of SCAN, SLAVE, CHECK and MAIL, which are then not read; a MODE
// other than the two known words leaves their four bits at 0. MASTER is SCAN, CHECK and MAIL
// together (0x01 + 0x04 + 0x08 = 0x0D). ABC and DLS are added in either case, so MASTER with both
// gives 0xAD.
std::uint8_t ConfigFlags(const TNode& command) {
    int flags = 0;
    const std::string mode = command.GetProp("MODE", "");
    if (!mode.empty()) {
        if (mode == "MASTER") flags = 0x0D;
        if (mode == "SLAVE") flags = 0x02;
    } else {
        if (command.GetPropBool("SCAN", false)) flags |= 0x01;
        if (command.GetPropBool("SLAVE", false)) flags |= 0x02;
        if (command.GetPropBool("CHECK", false)) flags |= 0x04;
        if (command.GetPropBool("MAIL", false)) flags |= 0x08;
    }
    if (command.GetPropBool("ABC", false)) flags |= 0x20;
    if (command.GetPropBool("DLS", false)) flags |= 0x80;
    return static_cast<std::uint8_t>(flags);
}

void LogPlcIIFormatWarning(PlcIIContext& ctx, const std::string& text) {
    ctx.conveyor.Log().LogMessage(
        "Внимание, команда " + text + " имеет неверный формат и будет проигнорирована.",
        LogWarning);
}

void FillPlcIICommandRequests(PlcIIContext& ctx, TNode& concentrator, int timeout_ms) {
    // The index and the child reference stay valid while a command is built, because
    // ERASE_DUPLICATES deletes only children after its own command and appends at the end.
    for (int i = 0; i < concentrator.ChildCount(); ++i) {
        TNode& child = *concentrator.Child(i);
        if (child.IsType("COMMAND")) BuildPlcIICommand(ctx, concentrator, child, timeout_ms);
    }
}

void BuildPlcIICommand(PlcIIContext& ctx, TNode& concentrator, TNode& command, int timeout_ms) {
    const int timeout = command.GetPropInt("MAXIDLE", timeout_ms);
    try {
        // False also comes back for a firmware upload without FILE. Its RUN then fails as a frame
        // image, FIRMWARE_UPDATE by its odd length of 15, so the user still gets the format
        // warning.
        if (BuildPlcIIConcentratorCommand(ctx, concentrator, command, &command, timeout)) return;
        BuildPlcIIRawCommand(ctx, concentrator, command, &command, timeout);
    } catch (const std::invalid_argument&) {
        // A RUN that is neither a command nor a frame image: this command is skipped, the
        // exchange goes on.
        LogPlcIIFormatWarning(ctx, WithoutSpaces(command.GetProp("RUN", "")));
    }
}

bool BuildPlcIIConcentratorCommand(PlcIIContext& ctx, TNode& concentrator, TNode& command,
                                   TNode* node, int timeout_ms) {
    const std::string run = command.GetProp("RUN", "");
    if (run.empty()) return false;
    // HOST sends a single command to another concentrator; without it the parent's address is
    // used.
    const std::uint16_t address =
        static_cast<std::uint16_t>(command.GetPropHex("HOST", PlcIIAddress(concentrator)));
    if (run == "FIRMWARE_UPDATE" || run == "FIRMWARE_UPDATE_OBSOLETE") {
        return BuildPlcIIFirmwareUpload(ctx, concentrator, command, node, address, timeout_ms);
    }
    Request r;
    r.receiver = address;
    if (MakeRequest(ctx, concentrator, command, run, r)) {
        QueuePlcIIFrame(ctx, node, HandlePlcIIAnswer, r.receiver, r.code, r.data.data(),
                        static_cast<int>(r.data.size()), timeout_ms);
    } else if (const PlcIIHandler survey = SurveyPageHandler(run)) {
        QueuePages(ctx, node, survey, address, command, timeout_ms);
    } else if (run == "GET_DATA_AUTO") {
        // The templates are loaded before the pages are queued, because the handler reads them
        // when the node configurations arrive.
        LoadDataAutoMap(ctx, command);
        QueuePages(ctx, node, HandleDataAutoPage, address, command, timeout_ms);
    } else if (run == "GET_TIMESLOT") {
        StartSignalCapture(ctx, node, address, timeout_ms);
    } else if (run == "WAIT") {
        Wait(ctx, command);
    } else if (run == "ERASE_DUPLICATES") {
        // Works at once on the duplicates list as it stands now, not on answers to requests queued
        // earlier in this pass.
        EraseDuplicates(ctx, concentrator, command);
    } else {
        // The last candidate: its result decides whether the caller goes on to try RUN as a frame
        // image.
        return BuildStructureLoad(ctx, concentrator, command, address, timeout_ms);
    }
    return true;
}

bool BuildPlcIIRawCommand(PlcIIContext& ctx, TNode&, TNode& command, TNode* node, int timeout_ms) {
    const std::string text = WithoutSpaces(command.GetProp("RUN", ""));
    if (text.empty()) return false;
    const int timeout = command.GetPropInt("MAXIDLE", timeout_ms);
    const bool expect = command.GetPropBool("ANSWER", false);
    // The shortest image has 12 digits, 6 bytes: sender, receiver, length and one payload byte.
    // The longest has 2 * 260 = 520 digits, which keeps the copy inside the frame record.
    if (text.size() % 2 != 0 || text.size() < 12 ||
        text.size() > static_cast<std::size_t>(2 * kMaxImageBytes)) {
        LogPlcIIFormatWarning(ctx, text);
        return false;
    }
    Frame frame;
    // The image starts at the sender, byte 3 of the record. A bad digit throws before anything is
    // queued, and BuildPlcIICommand turns that into the warning. The frame is sealed only after
    // the image is in place.
    HexToBytes(text, &frame.bytes[3], kMaxImageBytes);
    SealFrame(frame);
    QueuePlcIIRequest(ctx, node, HandlePlcIIAnswer, frame, timeout, expect);
    return true;
}

}  // namespace zentyl
