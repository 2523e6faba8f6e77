#pragma once
// PLC-II concentrator commands: the COMMAND children of a PLC_II_CONCENTRATOR turned into
// requests on the Conveyor's pending queue (the MAILBOX children are the mailbox phases').
#include <cstdint>
#include <string>

#include "core/plc2/plc2_context.h"

namespace zentyl {

// Every COMMAND child in order, counting the children afresh on each step, so commands that
// ERASE_DUPLICATES appends are built in the same pass. A command whose RUN cannot be sent gets
// the format warning and no request; the others go on.
void FillPlcIICommandRequests(PlcIIContext& ctx, TNode& concentrator, int timeout_ms);

void BuildPlcIICommand(PlcIIContext& ctx, TNode& concentrator, TNode& command, int timeout_ms);
// True when RUN names a command of the concentrator (its requests queued, a WAIT or
// ERASE_DUPLICATES done, or a firmware upload refused with its error line).
bool BuildPlcIIConcentratorCommand(PlcIIContext& ctx, TNode& concentrator, TNode& command,
                                   TNode* node, int timeout_ms);
// RUN as a frame image from the sender on; true when a request was queued. Throws
// std::invalid_argument when the image is not hexadecimal.
bool BuildPlcIIRawCommand(PlcIIContext& ctx, TNode& concentrator, TNode& command, TNode* node,
                          int timeout_ms);

// ERASE_DUPLICATES: the COMMAND children after this one go (earlier runs' DELETE_NODE
// commands), then one DELETE_NODE command per concentrator that lists a node also answered
// through another one, appended to the concentrator.
void EraseDuplicates(PlcIIContext& ctx, TNode& concentrator, TNode& command);

// Firmware upload to address; false only when FILE is empty. A missing file ends with its
// error line.
bool BuildPlcIIFirmwareUpload(PlcIIContext& ctx, TNode& concentrator, TNode& command, TNode* node,
                              std::uint16_t address, int timeout_ms);

// The concentrator address (ADDR, hexadecimal, default 0x3FFF).
std::uint16_t PlcIIAddress(const TNode& concentrator);
// The flags byte of SET_CONFIG.
std::uint8_t ConfigFlags(const TNode& command);
// "Внимание, команда <text> имеет неверный формат и будет проигнорирована."
void LogPlcIIFormatWarning(PlcIIContext& ctx, const std::string& text);

}  // namespace zentyl
