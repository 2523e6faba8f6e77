/*
 * Splits a firmware file into frames and queues one request per frame, in file order. False, for
 * an empty path, lets the caller go on to try RUN as a frame image; a file that is missing or
 * yields no frames is reported here and counts as handled.
 */
#include "core/plc1/firmware.h"
#include "core/exchange/conveyor.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/plc1/command_file.h"
#include "core/plc2/answer_handler.h"
#include "core/plc2/commands.h"
#include "core/plc2/queue.h"

namespace zentyl {

bool BuildPlcIIFirmwareUpload(PlcIIContext& ctx, TNode& concentrator, TNode& command, TNode* node,
                              std::uint16_t address, int timeout_ms) {
    const std::filesystem::path path = CommandFilePath(ctx.task_dir, command);
    if (path.empty()) return false;
    const auto lines = ReadFileLines(path);
    if (!lines) {
        // The error line says it all; the RUN is no frame image to try next.
        ctx.conveyor.Log().LogMessage(FileNotFoundText(path), LogError);
        return true;
    }
    const std::string run = command.GetProp("RUN", "");
    const std::vector<Frame> frames = FirmwareFrames(run, address, *lines);
    if (frames.empty()) {
        LogPlcIIFormatWarning(ctx, run);
        return true;
    }
    for (const Frame& frame : frames)
        QueuePlcIIRequest(ctx, node, HandlePlcIIAnswer, frame, timeout_ms);
    // Reached only when at least one frame was queued, so a refused upload is not announced.
    AnnounceFirmwareUpload(ctx.conveyor.Log(), concentrator, address, path);
    return true;
}

}  // namespace zentyl
