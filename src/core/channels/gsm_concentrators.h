#pragma once
// The concentrators behind a connected GSM call: a gate gets its port setting alone first
// (with the gate's MAXERRORS, one request in flight), then the protocol; a modem gets the
// protocol alone. Called by the dial loop after GateSession, with GateMode set for a gate.
#include "core/channels/remote_concentrators.h"

namespace zentyl {

// Every PLC_I_CONCENTRATOR child of the channel (GSM_GATE or GSM_MODEM). ETooManyErrors ends
// one concentrator; every other exception reaches the dial loop.
void RunGsmPlcIConcentrators(RemoteContext& ctx, TNode& channel);
// Every PLC_II_CONCENTRATOR child, through the PLC-II session.
void RunGsmPlcIIConcentrators(RemoteContext& ctx, TNode& channel);

}  // namespace zentyl
