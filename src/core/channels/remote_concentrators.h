#pragma once
// What the remote channels (GSM and GPRS/TCP gates and modems) share: the contexts of the two
// protocols and the gate, and the walk over the concentrators below a channel object.
#include <functional>
#include <string>
#include <string_view>

#include "core/channels/gate_session.h"
#include "core/platform/ui.h"
#include "core/plc1/plc1_context.h"
#include "core/plc2/plc2_context.h"

namespace zentyl {

// Everything the exchanges of one remote channel need. All three contexts share one Conveyor;
// the Ui shows that the program is busy while a connection is being made.
struct RemoteContext {
    PlcIContext& plc1;
    PlcIIContext& plc2;
    GateContext& gate;
    Ui& ui;
};

// How one kind of channel serves one kind of concentrator.
struct RemoteWalk {
    std::string_view type;  // PLC_I_CONCENTRATOR or PLC_II_CONCENTRATOR
    // The gate port of a concentrator (stored in the session before its exchange).
    std::function<int(TNode& concentrator)> gate_port;
    // ", порт NAME" in the announcement (not for GSM modems).
    bool announce_port = true;
    // The timeouts of a gate's session limits end one concentrator, not the channel (TCP).
    bool catch_session_limits = false;
    std::string too_many_errors_line = "Слишком много ошибок, работа с концентратором завершена.";
    // The exchange, after the announcement.
    std::function<void(TNode& concentrator)> exchange;
};

// Serves every direct child of the channel of walk.type in order: the idle limit restarts, the
// gate port is stored, the exchange is announced and run. The walk's own exceptions end one
// concentrator with their line; the others leave the loop.
void ServeRemoteConcentrators(Conveyor& conveyor, TNode& channel, const RemoteWalk& walk);

}  // namespace zentyl
