/*
 * Builds the channel entries that a run calls, binding each to the application and the exchange
 * objects. No channel is served during the setup: an entry is a closure that gathers what its
 * channel code needs when it is called. The remote entries share one wrapper that joins both PLC
 * protocols and the gate in a single context, while each local concentrator entry uses only its
 * own protocol's context. The closures hold a reference to the application, which therefore has to
 * outlive them.
 */
#include "core/run/session/engine.h"

#include <functional>
#include <memory>

#include "core/channels/gate_session.h"
#include "core/channels/gsm_concentrators.h"
#include "core/channels/gsm_terminal.h"
#include "core/channels/local_session.h"
#include "core/channels/port_names.h"
#include "core/channels/tcp_channels.h"
#include "core/exchange/conveyor.h"
#include "core/model/settings.h"
#include "core/plc1/plc1_context.h"
#include "core/plc2/plc2_context.h"
#include "core/table/cell_routines.h"

namespace zentyl {
ChannelEntries SetUpEngine(AppContext& app, const EngineExchange* exchange) {
    RegisterTableCellRoutines();
    // Zentyl.ini: the CSV export after a run and the extra serial ports come from it.
    if (app.Settings.Path().empty() && app.Settings.Lines().empty() && !app.ExeDir.empty()) {
        // Loaded only while the settings have neither a path nor lines, so settings that the
        // application already holds are kept.
        app.Settings = IniFile(SettingsFilePath(app.ExeDir, app.Version.ProductName));
    }
    ChannelEntries entries;
    // Without an exchange the entries stay empty and ServeChannels skips them, but the table
    // routines and the settings have been set up by then.
    if (exchange == nullptr) return entries;
    const EngineExchange x = *exchange;
    entries.ListComPorts = [&app, x](TNode& root) {
        // Works on a copy for each call, so the extra ports added below do not pile up from run to
        // run.
        PortListOptions options = x.port_options;
        // The settings file may add ports the system does not list (section Ports, key Extra).
        if (!options.replace) {
            for (auto& name : SettingsExtraPorts(app.Settings))
                options.extra.push_back(std::move(name));
        }
        ListComPorts(app.Log, x.lister, options, x.ports, NeedsSerialPort(root));
    };
    // Called anew by each entry, so the folder and the options node are those of the task as it is
    // at that moment, even after a reload.
    const auto plc1 = [&app, x] {
        return PlcIContext{x.conveyor, app.task.TaskDir, app.task.OptionsNode};
    };
    // The key flags are also read at call time, since they can differ from one run to the next.
    const auto plc2 = [&app, x] {
        return PlcIIContext{x.conveyor,
                            x.plc2_lists,
                            app.task.TaskDir,
                            app.task.OptionsNode,
                            &app.task.InfoEntries,
                            RunKeys{x.state.RunWithShift, x.state.RunWithCtrl, x.state.RunWithM},
                            [&app](const std::string& caption, const SignalCapture& samples) {
                                app.ui.OpenScopeWindow(caption, samples);
                            },
                            &app.ui};
    };
    std::shared_ptr<GateSettingsState> own_settings;
    // Stands in when the caller supplies no gate settings. It is made once per setup, so the three
    // remote entries share it and it lasts from run to run.
    if (x.gate_settings == nullptr) own_settings = std::make_shared<GateSettingsState>();
    GateSettingsState* settings = x.gate_settings ? x.gate_settings : own_settings.get();
    // The remote channels: one context over the same Conveyor for both protocols and the gate.
    using RemoteRun = std::function<void(RemoteContext&, TNode&)>;
    // The raw pointer may point into own_settings, so the shared pointer is captured beside it to
    // keep that object alive as long as an entry exists.
    const auto remote = [&app, x, plc1, plc2, settings,
                         own_settings](RemoteRun run) -> ChannelEntry {
        return [&app, x, plc1, plc2, settings, own_settings, run = std::move(run)](TNode& root) {
            PlcIContext c1 = plc1();
            PlcIIContext c2 = plc2();
            GateContext gate{x.conveyor, *settings};
            RemoteContext ctx{c1, c2, gate, app.ui};
            run(ctx, root);
        };
    };
    entries.RunGsmTerminalChannels = remote([x](RemoteContext& remote_ctx, TNode& root) {
        // Over every connected call: the gate's own exchange, then its concentrators.
        GsmContext ctx{x.conveyor, x.ports, x.state.CallStart, x.state.GsmDuration,
                       [&remote_ctx](TNode& channel) {
                           GateSession(remote_ctx.gate, channel);
                           RunGsmPlcIConcentrators(remote_ctx, channel);
                           RunGsmPlcIIConcentrators(remote_ctx, channel);
                       }};
        // The callback in ctx refers to remote_ctx, a local of the wrapper, so it must not be kept
        // after this call returns.
        RunGsmTerminalChannels(ctx, root);
    });
    entries.RunGprsTcpGateChannels = remote(&RunGprsTcpGateChannels);
    entries.RunGprsTcpModemChannels = remote(&RunGprsTcpModemChannels);
    // Uses the same x.ports that the ListComPorts entry was given, which kChannelOrder places
    // first.
    entries.RunLocalPlcIConcentrators = [x, plc1](TNode& root) {
        PlcIContext ctx = plc1();
        RunLocalPlcIConcentrators(ctx, x.ports, root);
    };
    entries.RunLocalPlcIIConcentrators = [x, plc2](TNode& root) {
        PlcIIContext ctx = plc2();
        RunLocalPlcIIConcentrators(ctx, x.ports, root);
    };
    return entries;
}

}  // namespace zentyl
