#include "core/run/session/engine.h"

#include "core/channels/gsm_terminal.h"
#include "core/channels/local_session.h"
#include "core/channels/port_names.h"
#include "core/exchange/conveyor.h"
#include "core/exchange/session_errors.h"
#include "core/model/node.h"
#include "core/model/settings.h"
#include "core/plc1/plc1_context.h"
#include "core/plc1/requests.h"
#include "core/plc2/plc2_context.h"
#include "core/table/cell_routines.h"

namespace zentyl {
namespace {

// What goes over a connected call: the PLC-I concentrators below the channel, one request in
// flight, each answered within the channel's MAXIDLE.
void RunGsmCallExchange(PlcIContext& ctx, TNode& channel) {
    Conveyor& conveyor = ctx.conveyor;
    ChannelSession& session = conveyor.Session();
    RunLog& log = conveyor.Log();
    const int timeout = channel.GetPropInt("MAXIDLE", 30000);
    for (int i = 0; i < channel.ChildCount(); ++i) {
        TNode& node = *channel.Child(i);
        if (!node.IsType("PLC_I_CONCENTRATOR")) continue;
        session.LastReceive = conveyor.GetClock().MonotonicMs();
        log.LogMessage(" ", LogInfo);
        log.LogMessage("Начинаем обмен с концентратором " + node.GetProp("ADDR", "2FFF") + ".",
                       LogInfo);
        conveyor.ResetConveyor();
        try {
            FillPlcIRequests(ctx, node, timeout);
            conveyor.MaxErrors = node.GetPropInt("MAXERRORS", 3);
            conveyor.RunConveyor(1, 1);
        } catch (const ETooManyErrors&) {
            log.LogMessage("Слишком много ошибок, работа с концентратором завершена.", LogInfo);
        }
    }
}

}  // namespace

ChannelEntries SetUpEngine(AppContext& app, const EngineExchange* exchange) {
    RegisterTableCellRoutines();
    // Zentyl.ini: the CSV export after a run and the extra serial ports come from it.
    if (app.Settings.Path().empty() && app.Settings.Lines().empty() && !app.ExeDir.empty()) {
        app.Settings = IniFile(SettingsFilePath(app.ExeDir, app.Version.ProductName));
    }
    ChannelEntries entries;
    if (exchange == nullptr) return entries;
    const EngineExchange x = *exchange;
    entries.ListComPorts = [&app, x](TNode&) {
        PortListOptions options = x.port_options;
        // The settings file may add ports the system does not list (section Ports, key Extra).
        if (!options.replace) {
            for (auto& name : SettingsExtraPorts(app.Settings))
                options.extra.push_back(std::move(name));
        }
        ListComPorts(app.Log, x.lister, options, x.ports);
    };
    entries.RunGsmTerminalChannels = [&app, x](TNode& root) {
        PlcIContext plc1{x.conveyor, app.task.TaskDir, app.task.OptionsNode};
        GsmContext ctx{x.conveyor, x.ports, x.state.CallStart, x.state.GsmDuration,
                       [plc1](TNode& channel) mutable { RunGsmCallExchange(plc1, channel); }};
        RunGsmTerminalChannels(ctx, root);
    };
    entries.RunLocalPlcIConcentrators = [&app, x](TNode& root) {
        PlcIContext ctx{x.conveyor, app.task.TaskDir, app.task.OptionsNode};
        RunLocalPlcIConcentrators(ctx, x.ports, root);
    };
    entries.RunLocalPlcIIConcentrators = [&app, x](TNode& root) {
        PlcIIContext ctx{x.conveyor,
                         x.plc2_lists,
                         app.task.TaskDir,
                         app.task.OptionsNode,
                         &app.task.InfoEntries,
                         RunKeys{x.state.RunWithShift, x.state.RunWithCtrl, x.state.RunWithM},
                         [&app](const std::string& caption, const SignalCapture& samples) {
                             app.ui.OpenScopeWindow(caption, samples);
                         }};
        RunLocalPlcIIConcentrators(ctx, x.ports, root);
    };
    return entries;
}

}  // namespace zentyl
