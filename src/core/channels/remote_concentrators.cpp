/*
 * Walks the children of one remote channel and runs the given exchange for those of the wanted
 * type. Certain exceptions become a log line and the walk continues; others pass to the caller and
 * leave the remaining children unserved. The session's fields are set before each exchange, as
 * they are shared by the whole channel.
 */
#include "core/channels/remote_concentrators.h"

#include "core/exchange/conveyor.h"
#include "core/exchange/session_errors.h"
#include "core/log/run_log.h"
#include "core/model/node.h"

namespace zentyl {
namespace {

// A port outside the table is shown as its number; the check also keeps a negative value from
// being used as an index.
std::string GatePortName(int port) {
    if (port >= 0 && port < static_cast<int>(GatePortNames.size())) return GatePortNames[port];
    return std::to_string(port);
}

void Announce(RunLog& log, TNode& node, const RemoteWalk& walk, int gate_port) {
    const std::string addr = node.GetProp("ADDR", "");
    log.LogMessage(" ", LogInfo);
    if (walk.type == "PLC_II_CONCENTRATOR") log.LogMessage(" ", LogInfo);
    if (addr.empty()) {
        log.LogMessage("Начинаем обмен с концентраторами.", LogInfo);
    } else if (walk.announce_port) {
        log.LogMessage(
            "Начинаем обмен с концентратором " + addr + ", порт " + GatePortName(gate_port) + ".",
            LogInfo);
    } else {
        log.LogMessage("Начинаем обмен с концентратором " + addr + ".", LogInfo);
    }
}

}  // namespace

void ServeRemoteConcentrators(Conveyor& conveyor, TNode& channel, const RemoteWalk& walk) {
    RunLog& log = conveyor.Log();
    ChannelSession& session = conveyor.Session();
    for (int i = 0; i < channel.ChildCount(); ++i) {
        TNode& node = *channel.Child(i);
        if (!node.IsType(walk.type)) continue;
        // Restarted here so that silence during the previous concentrator isn't charged to this
        // one.
        session.LastReceive = conveyor.GetClock().MonotonicMs();
        session.GatePort = walk.gate_port(node);
        Announce(log, node, walk, session.GatePort);
        try {
            walk.exchange(node);
        } catch (const ETooManyErrors&) {
            log.LogMessage(walk.too_many_errors_line, LogInfo);
        } catch (const ECancelledByGlobalTimeout&) {
            // Rethrowing leaves the whole walk: the handlers beside this one don't see the
            // exception.
            if (!walk.catch_session_limits) throw;
            log.LogMessage("Максимальное время связи истекло.", LogWarning);
        } catch (const ECancelledByLocalTimeout&) {
            if (!walk.catch_session_limits) throw;
            log.LogMessage("Максимальное время простоя канала истекло.", LogWarning);
        }
    }
}

}  // namespace zentyl
