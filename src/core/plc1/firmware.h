#pragma once
// Firmware upload to a concentrator (RUN=FIRMWARE_UPDATE / FIRMWARE_UPDATE_OBSOLETE).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/exchange/frame.h"
#include "core/plc1/plc1_context.h"

namespace zentyl {

class RunLog;

// Queues the opening request (SET_HEXSTREAM with the line count, or SET_BOOTERASE) and one
// SET_HEXSTRING per line of the FILE, and makes the first failure end the exchange
// (MAXERRORS=1 on the concentrator). False when FILE is empty or missing (RUN then falls
// through to the other builders); a file with a line too long for one frame is refused as a
// whole with the format warning.
bool BuildFirmwareUpload(PlcIContext& ctx, TNode& concentrator, TNode& command, TNode* node,
                         int timeout_ms);

// The frames of an upload to `address`: SET_HEXSTREAM with the line count (RUN
// FIRMWARE_UPDATE) or SET_BOOTERASE, then one SET_HEXSTRING per line. Empty when the file does
// not fit: a line longer than one payload can carry, or more lines than the count can say.
std::vector<Frame> FirmwareFrames(const std::string& run, std::uint16_t address,
                                  const std::vector<std::string>& lines);

// Once the frames are queued: the first failure ends the exchange (MAXERRORS=1 on the
// concentrator), and the protocol warns of the upload.
void AnnounceFirmwareUpload(RunLog& log, TNode& concentrator, std::uint16_t address,
                            const std::filesystem::path& path);

}  // namespace zentyl
