#pragma once
// PLC-I requests: the COMMAND and PLC_I_METER children of a concentrator turned into frames on
// the Conveyor's pending queue, each answered through HandlePlcIAnswer with the child as node.
#include <cstdint>
#include <string>
#include <vector>

#include "core/exchange/frame.h"
#include "core/platform/date_time.h"
#include "core/plc1/plc1_context.h"

namespace zentyl {

// Queues the requests of every COMMAND and PLC_I_METER child, in tree order. A child whose
// RUN, HOST or HEX is malformed gets the format warning and no request; the others go on.
void FillPlcIRequests(PlcIContext& ctx, TNode& concentrator, int timeout_ms);

void BuildPlcICommand(PlcIContext& ctx, TNode& concentrator, TNode& command, int timeout_ms);
// True when RUN named a concentrator command (its requests are queued).
bool BuildConcentratorCommand(PlcIContext& ctx, TNode& concentrator, TNode& holder, TNode* node,
                              int timeout_ms);
// RUN as a frame image from the sender on; true when a request was queued.
bool BuildRawCommand(PlcIContext& ctx, TNode& concentrator, TNode& holder, TNode* node,
                     int timeout_ms);
void BuildMeterRead(PlcIContext& ctx, TNode& concentrator, TNode& meter, int timeout_ms);
// Meter commands of the EM_ family (and E-410, E-440) as raw frames; false for any other RUN.
bool BuildMeterCommand(PlcIContext& ctx, TNode& concentrator, TNode& command, int timeout_ms);
// Queues a sealed frame once, or once per HOST address of the node (receiver replaced).
void EnqueueWithHosts(PlcIContext& ctx, TNode* node, Frame frame, bool expect, int timeout_ms);

// The clock bytes of SET_TIMEDATE: second, minute, hour, weekday (0 = Monday), day - 1,
// month - 1 and year mod 100 of now shifted by the command's TIMESHIFT hours (default the
// OPTIONS object's TARGET_TIMESHIFT, else 0).
std::vector<std::uint8_t> SetTimeDateData(DateTime now, const TNode* options, const TNode& command);

// The concentrator address (ADDR, hexadecimal, default 0x2FFF).
std::uint16_t PlcIAddress(const TNode& concentrator);
// HOST=2F01,2F02: four hex digits per address, one separator between them. Throws
// std::invalid_argument on a digit that is not hexadecimal.
std::vector<std::uint16_t> ParseHostList(const std::string& hosts);
// "Внимание, команда <text> имеет неверный формат и будет проигнорирована."
void LogFormatWarning(PlcIContext& ctx, const std::string& text);
// The child's own answer timeout: its MAXIDLE, else the session's.
int ChildTimeout(const TNode& child, int timeout_ms);

}  // namespace zentyl
