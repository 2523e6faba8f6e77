/*
 * Describes to ServeRemoteConcentrators how a channel's concentrators are to be served: which
 * child type, which gate port, and an exchange to run for one node. The exchange looks at
 * GateMode: behind a gate the port setup runs to its end and the protocol follows with the
 * channel's pool size, while a modem works with one request at a time. The exchanges hold
 * references to the context and the channel, so a walk must not outlive the call that built it.
 */
#include "core/channels/gsm_concentrators.h"

#include "core/exchange/conveyor.h"
#include "core/model/node.h"
#include "core/plc1/requests.h"
#include "core/plc2/session.h"

namespace zentyl {
namespace {

constexpr int kDefaultGsmMaxIdle = 30000;
constexpr int kDefaultPoolSize = 20;

// A gate's setting runs as an exchange of its own before the concentrator's.
void SetUpGatePortAlone(RemoteContext& ctx, TNode& channel, TNode& concentrator, int timeout) {
    Conveyor& conveyor = ctx.gate.conveyor;
    conveyor.ResetConveyor();
    QueueGatePortSetup(ctx.gate, concentrator, timeout);
    conveyor.MaxErrors = channel.GetPropInt("MAXERRORS", 3);
    conveyor.RunConveyor(1, 1);
    // Clears what the setup left behind. The PLC-I gate branch relies on this: it fills the
    // conveyor without a reset of its own.
    conveyor.ResetConveyor();
}

RemoteWalk GsmWalk(RemoteContext& ctx, TNode& channel, std::string_view type) {
    RemoteWalk walk;
    walk.type = type;
    const bool gate = ctx.gate.conveyor.Session().GateMode;
    // The gate port is the channel's, the same for every concentrator of a call.
    const int port = channel.GetPropInt("PORT", 1);
    // The port is captured by value and the node ignored, so each concentrator gets the same
    // answer.
    walk.gate_port = [port](TNode&) { return port; };
    walk.announce_port = gate;
    return walk;
}

}  // namespace

void RunGsmPlcIConcentrators(RemoteContext& ctx, TNode& channel) {
    RemoteWalk walk = GsmWalk(ctx, channel, "PLC_I_CONCENTRATOR");
    const int timeout = channel.GetPropInt("MAXIDLE", kDefaultGsmMaxIdle);
    const int pool = channel.GetPropInt("POOL_SIZE", kDefaultPoolSize);
    walk.exchange = [&ctx, &channel, timeout, pool](TNode& node) {
        Conveyor& conveyor = ctx.plc1.conveyor;
        if (conveyor.Session().GateMode) {
            SetUpGatePortAlone(ctx, channel, node, timeout);
            FillPlcIRequests(ctx.plc1, node, timeout);
            // Replaces the channel's limit left by the port setup, and must be set before the run,
            // which also takes it as its first argument.
            conveyor.MaxErrors = node.GetPropInt("MAXERRORS", 3);
            conveyor.RunConveyor(conveyor.MaxErrors, pool);
        } else {
            conveyor.ResetConveyor();
            FillPlcIRequests(ctx.plc1, node, timeout);
            conveyor.MaxErrors = node.GetPropInt("MAXERRORS", 3);
            conveyor.RunConveyor(1, 1);
        }
    };
    ServeRemoteConcentrators(ctx.plc1.conveyor, channel, walk);
}

void RunGsmPlcIIConcentrators(RemoteContext& ctx, TNode& channel) {
    RemoteWalk walk = GsmWalk(ctx, channel, "PLC_II_CONCENTRATOR");
    walk.too_many_errors_line = "Слишком много ошибок, работа с оконечным устройством завершена.";
    const int timeout = channel.GetPropInt("MAXIDLE", kDefaultGsmMaxIdle);
    const int pool = channel.GetPropInt("POOL_SIZE", kDefaultPoolSize);
    walk.exchange = [&ctx, &channel, timeout, pool](TNode& node) {
        if (ctx.plc2.conveyor.Session().GateMode) {
            SetUpGatePortAlone(ctx, channel, node, timeout);
            // With -1 nothing is admitted in the first pass; the pool applies from the second.
            RunPlcIISession(ctx.plc2, node, -1, pool, timeout);
        } else {
            ctx.plc2.conveyor.ResetConveyor();
            RunPlcIISession(ctx.plc2, node, 1, 1, timeout);
        }
    };
    ServeRemoteConcentrators(ctx.plc2.conveyor, channel, walk);
}

}  // namespace zentyl
