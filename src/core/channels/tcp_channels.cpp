/*
 * Takes the matching channels under a root one by one: settings go from the node into the shared
 * ChannelSession, the connection is opened from there, and two walks, PLC-I before PLC-II, hand
 * each concentrator to a lambda that fills and runs the Conveyor. Gates and modems share this path
 * and differ in idle default, port setup and number of requests in flight. The session must be
 * filled before connecting, because connecting, closing and the request timeout all read it.
 */
#include "core/channels/tcp_channels.h"

#include <charconv>
#include <random>

#include "core/exchange/conveyor.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/plc1/requests.h"
#include "core/plc2/session.h"

namespace zentyl {
namespace {

constexpr int kGateMaxIdle = 30000;
constexpr int kModemMaxIdle = 10000;
constexpr int kLaterPool = 20;
// Connecting is the one blocking call of a TCP channel; an unreachable host ends it here.
constexpr int kConnectTimeoutMs = 20000;

// Uses the port text as configured, so a PORT that fails to parse still shows up unchanged in the
// log.
std::string Endpoint(const ChannelSession& s) {
    return "IP = " + s.Ip + ":" + s.TcpPort;
}

void ReadChannelKeys(Conveyor& conveyor, TNode& channel, bool gate) {
    ChannelSession& s = conveyor.Session();
    // A fresh start for every connection, so two gates never share sequence numbers.
    std::mt19937 random(static_cast<std::uint32_t>(conveyor.GetClock().MonotonicMs()) ^
                        std::random_device{}());
    // Starting no higher than 32766 leaves at least 32769 increments before the 16-bit number
    // passes 65535 and wraps.
    s.Sequence = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 32766)(random));
    s.SessionStart = conveyor.GetClock().MonotonicMs();
    s.KindWord = gate ? "шлюз" : "модем";
    // The session record is reused from channel to channel, so a number left by a dialled one must
    // go.
    s.Number.clear();
    s.Ip = channel.GetProp("IP", "");
    s.TcpPort = channel.GetProp("PORT", "");
    s.MaxDial = channel.GetPropInt("MAXDIAL", 60000);
    s.MaxTime = channel.GetPropInt("MAXTIME", 180000);
    s.MinTime = channel.GetPropInt("MINTIME", 0);
    s.MaxIdle = channel.GetPropInt("MAXIDLE", gate ? kGateMaxIdle : kModemMaxIdle);
    s.MaxAttempts = channel.GetPropInt("ATTEMPTS", 3);
    s.Pause = channel.GetPropInt("PAUSE", 4);
    s.AttemptsLeft = s.MaxAttempts;
}

using ConcentratorExchange = std::function<void(TNode& concentrator)>;

RemoteWalk TcpWalk(std::string_view type, ConcentratorExchange exchange) {
    RemoteWalk walk;
    walk.type = type;
    // PORT on a concentrator node is the gate port, whereas PORT on the channel node is the TCP
    // port.
    walk.gate_port = [](TNode& node) { return node.GetPropInt("PORT", 1); };
    walk.catch_session_limits = true;
    walk.exchange = std::move(exchange);
    return walk;
}

void ServeTcpChannels(RemoteContext& ctx, TNode& root, std::string_view type, bool gate) {
    Conveyor& conveyor = ctx.plc1.conveyor;
    for (int i = 0; i < root.ChildCount(); ++i) {
        TNode& channel = *root.Child(i);
        if (!channel.IsType(type)) continue;
        ReadChannelKeys(conveyor, channel, gate);
        const int timeout = static_cast<int>(conveyor.Session().MaxIdle);
        // A gate's answers may overlap; a modem's line carries one request at a time.
        const auto pools = [gate](int max_errors) {
            // With MAXERRORS 3 a gate gets three requests in flight, and up to 20 once a fourth
            // good answer is counted; three timeouts already end the exchange.
            return gate ? std::pair{max_errors, kLaterPool} : std::pair{1, 1};
        };
        const RemoteWalk plc1 = TcpWalk("PLC_I_CONCENTRATOR", [&](TNode& node) {
            // Must come before any queueing: an exchange that ended by an exception leaves its
            // requests in the queues, and they would go to this concentrator.
            conveyor.ResetConveyor();
            if (gate) QueueGatePortSetup(ctx.gate, node, timeout);
            FillPlcIRequests(ctx.plc1, node, timeout);
            // ResetConveyor leaves MaxErrors alone, so it is set for each node before the run. A
            // value of 0 ends the run after its first pass.
            conveyor.MaxErrors = node.GetPropInt("MAXERRORS", 3);
            const auto [initial, later] = pools(conveyor.MaxErrors);
            conveyor.RunConveyor(initial, later);
        });
        const RemoteWalk plc2 = TcpWalk("PLC_II_CONCENTRATOR", [&](TNode& node) {
            conveyor.ResetConveyor();
            if (gate) QueueGatePortSetup(ctx.gate, node, timeout);
            RunPlcIISession(ctx.plc2, node, 1, 1, timeout);
            // What the session left queued (a setting sent again, its last requests) still goes.
            conveyor.MaxErrors = node.GetPropInt("MAXERRORS", 3);
            const auto [initial, later] = pools(conveyor.MaxErrors);
            conveyor.RunConveyor(initial, later);
        });
        try {
            TcpConnect(conveyor, ctx.ui);
            ServeRemoteConcentrators(conveyor, channel, plc1);
            ServeRemoteConcentrators(conveyor, channel, plc2);
        } catch (...) {
            // Closing here swallows its own exceptions, so the original one is rethrown and the
            // remaining channels are skipped.
            TcpClose(conveyor);
            throw;
        }
        TcpClose(conveyor);
    }
}

}  // namespace

bool TcpConnect(Conveyor& conveyor, Ui& ui) {
    const BusyCursor busy(ui);
    RunLog& log = conveyor.Log();
    const ChannelSession& s = conveyor.Session();
    log.LogMessage(" ", LogInfo);
    log.LogMessage("Попытка подключения к узлу '" + s.Ip + "'.", LogInfo);
    int port = 0;
    const char* first = s.TcpPort.data();
    const char* last = first + s.TcpPort.size();
    const auto [end, error] = std::from_chars(first, last, port);
    // The whole text must be a number: "4001x" stops before the end, an empty text gives an error,
    // and "70000" parses but is out of range. Connect is then not called.
    const bool port_valid = error == std::errc{} && end == last && port > 0 && port <= 65535;
    const bool open = port_valid && conveyor.Tcp().Connect(s.Ip, port, kConnectTimeoutMs);
    if (open) {
        log.LogMessage(Endpoint(s) + " открыт.", LogInfo);
    } else {
        log.LogMessage(Endpoint(s) + " не отвечает.", LogError);
    }
    return open;
}

void TcpClose(Conveyor& conveyor) {
    RunLog& log = conveyor.Log();
    log.LogMessage(" ", LogInfo);
    log.LogMessage("Закрываем IP сокет.", LogInfo);
    try {
        conveyor.Tcp().Close();
    } catch (...) {
        // The line below is written however the closing went.
    }
    log.LogMessage(Endpoint(conveyor.Session()) + " закрыт.", LogInfo);
}

void RunGprsTcpGateChannels(RemoteContext& ctx, TNode& root) {
    ServeTcpChannels(ctx, root, "GPRS/TCP_GATE", true);
}

void RunGprsTcpModemChannels(RemoteContext& ctx, TNode& root) {
    ServeTcpChannels(ctx, root, "GPRS/TCP_MODEM", false);
}

}  // namespace zentyl
