#pragma once
// GPRS/TCP gates and modems: one TCP connection per channel object, the concentrators below it
// served through the Conveyor over that connection, and the connection closed on every path.
#include "core/channels/remote_concentrators.h"

namespace zentyl {

// Connects the Conveyor's TCP client to the session's Ip and TcpPort, with its log lines, under
// the busy cursor (connecting blocks). Returns whether the connection is open; a failure is
// logged, not thrown.
bool TcpConnect(Conveyor& conveyor, Ui& ui);
// Closes the connection, with its two log lines (the second also when closing failed).
void TcpClose(Conveyor& conveyor);

// Every direct GPRS/TCP_GATE child of root, in order (the caller sets GateMode): connect,
// serve the PLC-I and then the PLC-II concentrators with the gate port setting queued into each
// exchange, close. ETooManyErrors and the two session limits end one concentrator; anything
// else closes the connection and ends the run.
void RunGprsTcpGateChannels(RemoteContext& ctx, TNode& root);
// The same for every GPRS/TCP_MODEM child (GateMode clear): a transparent line.
void RunGprsTcpModemChannels(RemoteContext& ctx, TNode& root);

}  // namespace zentyl
