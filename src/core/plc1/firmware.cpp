/*
 * Uploads a firmware file as a chain of frames, one opening frame and then one for each line.
 * BuildFirmwareUpload finds and reads the file, and FirmwareFrames builds the whole chain before
 * the first frame is queued, so a refused file leaves the queue as it was. Only after queueing
 * does AnnounceFirmwareUpload tighten the error limit and log the warning.
 */
#include "core/plc1/firmware.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/exchange/conveyor.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc1/answer_lines.h"
#include "core/plc1/plc1_names.h"
#include "core/plc1/queue.h"
#include "core/plc1/requests.h"

namespace zentyl {
namespace {

std::string Unquoted(std::string text) {
    // The size test keeps a single quote from being taken for both ends of a pair; the lines below
    // remove such a lone quote.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
    return text;
}

bool ReadLines(const std::filesystem::path& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A read error part of the way through is reported before `lines` is touched, so a truncated
    // file is not taken for a complete one.
    if (in.bad()) return false;
    lines = SplitLines(content);
    return true;
}

}  // namespace

bool BuildFirmwareUpload(PlcIContext& ctx, TNode& concentrator, TNode& command, TNode* node,
                         int timeout_ms) {
    const std::string run = command.GetProp("RUN", "");
    const std::string file = Unquoted(command.GetProp("FILE", ""));
    if (file.empty()) return false;
    std::filesystem::path path = PathFromTaskText(file);
    // A FILE that ends in a separator names only a folder; it is declined here without the message
    // that a missing file gets.
    if (path.filename().empty()) return false;
    // A relative name, with a folder part or without, belongs to the task's folder.
    if (path.is_relative()) path = ctx.task_dir / path;
    std::vector<std::string> lines;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || !ReadLines(path, lines)) {
        ctx.conveyor.Log().LogMessage("Файл '" + PathToUtf8(path) + "' не найден!", LogError);
        return false;
    }
    const std::uint16_t address = PlcIAddress(concentrator);
    const std::vector<Frame> frames = FirmwareFrames(run, address, lines);
    if (frames.empty()) {
        LogFormatWarning(ctx, run);
        // True although nothing was queued: the command was recognised and the warning logged, so
        // it counts as handled. A missing file returns false instead.
        return true;
    }
    for (const Frame& frame : frames)
        QueuePlcIRequest(ctx, node, frame, true, timeout_ms);
    AnnounceFirmwareUpload(ctx.conveyor.Log(), concentrator, address, path);
    return true;
}

std::vector<Frame> FirmwareFrames(const std::string& run, std::uint16_t address,
                                  const std::vector<std::string>& lines) {
    // One payload holds the command byte and at most 254 characters; the count travels in 16
    // bits. A file that does not fit is not uploaded at all, rather than half of it.
    bool fits = lines.size() <= 0xFFFF;
    for (const std::string& line : lines)
        fits = fits && line.size() < kMaxPayload;
    if (!fits) return {};
    std::vector<Frame> frames;
    // This reference holds only until the next emplace_back, which may move the frames, so the
    // opening frame is completed and sealed before the loop adds more.
    Frame& first = frames.emplace_back();
    if (run == "FIRMWARE_UPDATE") {
        // Length 3 is the command byte plus the 16-bit line count, low byte first: 300 lines
        // travel as 2C 01. SET_BOOTERASE has no data, hence its length of 1.
        WriteFrameHeader(first, kOwnAddress, address, kSetHexStream, 3);
        WriteLe16(&first.bytes[9], static_cast<std::uint16_t>(lines.size()));
    } else {
        WriteFrameHeader(first, kOwnAddress, address, kSetBootErase, 1);
    }
    SealFrame(first);
    for (const std::string& line : lines) {
        Frame& frame = frames.emplace_back();
        // The size check above guarantees that the length fits in one byte. An empty line still
        // gets its own frame, of length 1, which keeps the number of frames equal to the announced
        // count.
        WriteFrameHeader(frame, kOwnAddress, address, kSetHexString,
                         static_cast<std::uint8_t>(line.size() + 1));
        for (std::size_t i = 0; i < line.size(); ++i) {
            frame.bytes[9 + i] = static_cast<std::uint8_t>(line[i]);
        }
        SealFrame(frame);
    }
    return frames;
}

void AnnounceFirmwareUpload(RunLog& log, TNode& concentrator, std::uint16_t address,
                            const std::filesystem::path& path) {
    // The old setting is removed first so that the appended line does not stand beside an earlier
    // MAXERRORS.
    concentrator.DeleteProp("MAXERRORS");
    concentrator.Props.push_back("MAXERRORS=1");
    log.LogMessage(" ", LogInfo);
    log.LogMessage("ВНИМАНИЕ! В концентратор " + Hex4(address) +
                       " будет загружена новая прошивка из файла '" + PathToUtf8(path) + "'!",
                   LogInfo);
}

}  // namespace zentyl
