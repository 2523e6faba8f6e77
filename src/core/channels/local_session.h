#pragma once
// Concentrators at the top level of the task are served through the computer's serial ports.
#include "core/channels/local_port.h"
#include "core/plc1/plc1_context.h"
#include "core/plc2/plc2_context.h"

namespace zentyl {

// Serves every direct PLC_I_CONCENTRATOR child of root in order: search, announce, exchange
// (one request in flight), close. A concentrator that is not found or that hits its error
// limit is reported and the next one is served; any other exception closes the port and ends
// the run.
void RunLocalPlcIConcentrators(PlcIContext& ctx, PortState& ports, TNode& root);

// The same for every direct PLC_II_CONCENTRATOR child: the exchange is the PLC-II session.
void RunLocalPlcIIConcentrators(PlcIIContext& ctx, PortState& ports, TNode& root);

}  // namespace zentyl
