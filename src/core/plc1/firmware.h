#pragma once
// Firmware upload to a PLC-I concentrator (RUN=FIRMWARE_UPDATE / FIRMWARE_UPDATE_OBSOLETE).
#include "core/plc1/plc1_context.h"

namespace zentyl {

// Queues the opening request (SET_HEXSTREAM with the line count, or SET_BOOTERASE) and one
// SET_HEXSTRING per line of the FILE, and makes the first failure end the exchange
// (MAXERRORS=1 on the concentrator). False when FILE is empty or missing (RUN then falls
// through to the other builders); a file with a line too long for one frame is refused as a
// whole with the format warning.
bool BuildFirmwareUpload(PlcIContext& ctx, TNode& concentrator, TNode& command, TNode* node,
                         int timeout_ms);

}  // namespace zentyl
