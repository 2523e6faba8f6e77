/*
 * Wires a run driver to the application's objects: the exchange reaches the port and the TCP
 * connection through traced wrappers, and the driver calls back through the hooks made here to
 * load, save, export and rebuild the table. The PrepareRun hook may attach a trace to both
 * wrappers and EndExchange detaches it. The session also installs itself as the application's
 * table builder for its own lifetime, so a load started elsewhere refreshes the same table.
 */
#include "core/run/session/run_session.h"

#include <stdexcept>

#include "core/model/task_path.h"
#include "core/model/text.h"
#include "core/plc1/frame_mask.h"
#include "core/run/session/engine.h"
#include "core/run/task_loader.h"
#include "core/run/task_saver.h"
#include "core/table/csv_export.h"
#include "core/table/table_builder.h"

namespace zentyl {

namespace fs = std::filesystem;

RunContext MakeRunContext(AppContext& app, RunState& state, bool& gate_mode) {
    return RunContext{app.task, app.Log,   app.Counters,          app.clock,           app.ui,
                      state,    gate_mode, app.LaunchHistoryList, app.Version.AppTitle};
}

void ReloadTask(AppContext& app) {
    // Copies, because LoadTask takes its arguments by reference and assigns these same two task
    // fields.
    const fs::path folder = app.task.TaskDir;
    const std::string name = app.task.TaskFileName;
    const LoadOutcome outcome = LoadTask(app, folder, name);
    if (outcome != LoadOutcome::Loaded) {
        throw std::runtime_error(outcome == LoadOutcome::Missing ? "файл не существует"
                                                                 : "файл не удаётся прочитать");
    }
}

bool LoadTaskParameter(AppContext& app, const std::string& parameter) {
    const TaskLocation location = LocateTaskArgument(app.ExeDir, parameter);
    // An argument that gives no file name stops here, before LoadTask clears the views, so what
    // they show is kept.
    if (location.FileName.empty()) return false;
    return LoadTask(app, location.Folder, location.FileName) == LoadOutcome::Loaded;
}

// Members are built in the order the class declares them, not the order of this list. driver_ is
// declared last because MakeHooks hands out references to the conveyor, the port state and the
// lists, which must exist by then.
RunSession::RunSession(AppContext& app, RunState& state, ExchangePlatform platform,
                       std::function<void()> host_hook)
    : app_(app),
      state_(state),
      traced_port_(platform.com_port),
      traced_tcp_(platform.tcp),
      trace_(app.clock, CarriesPassword),
      platform_{traced_port_, platform.lister, traced_tcp_},
      link_(traced_port_, traced_tcp_),
      pump_(app.clock, link_, state.StopRequested, std::move(host_hook)),
      conveyor_(app.Log, app.Counters, app.clock, pump_, link_, session_),
      driver_(MakeRunContext(app, state, session_.GateMode), MakeHooks()) {
    app.BuildTable = [this](AppContext&) { RebuildTable(); };
}

RunSession::~RunSession() {
    // The hook captures this session, so a load after its end would otherwise call into a
    // destroyed object.
    app_.BuildTable = nullptr;
}

namespace {

bool TraceEnabled(const IniFile& settings) {
    return EqualsNoCase(TrimView(settings.ReadString("Trace", "ENABLED", "NO")), "YES");
}

}  // namespace

void RunSession::StartTrace() {
    if (!TraceTraffic && !TraceEnabled(app_.Settings)) return;
    const fs::path path = TraceFilePath(app_.task.TaskPath());
    std::string error;
    if (trace_.Open(path,
                    "Zentyl " + FormatDateTime(app_.clock.Now()) + ", задание '" +
                        app_.task.TaskFileName + "'",
                    error)) {
        // The wrappers get the trace only once its file is open; a failed opening costs a warning
        // and the run goes on untraced.
        traced_port_.SetTrace(&trace_);
        traced_tcp_.SetTrace(&trace_);
    } else {
        app_.Log.LogMessage(
            "Внимание! Файл трассировки '" + PathToUtf8(path) + "' не открыт: " + error + ".",
            LogWarning);
    }
}

void RunSession::StopTrace() {
    // Detached before closing, so neither wrapper can write to a closed trace.
    traced_port_.SetTrace(nullptr);
    traced_tcp_.SetTrace(nullptr);
    trace_.Close();
}

RunReport RunSession::RunTask(RunKeys keys) {
    return driver_.RunTask(keys);
}

void RunSession::RebuildTable() {
    // Built anew for each rebuild, so a SortTable assigned after construction is picked up.
    TableEnv env{table_, app_.task, app_.ui, app_.clock, calculator_, SortTable};
    BuildTable(env);
}

void RunSession::ExportCsv() {
    AutoExportCsv(table_, app_.task, app_.Settings, app_.ExeDir, app_.ui);
}

RunHooks RunSession::MakeHooks() {
    RunHooks h;
    // The struct ends with this function, but what it refers to are members of the session or
    // objects its creator supplied, which must live as long as the channel entries.
    const EngineExchange exchange{conveyor_,   platform_.lister, ports_,         PortOptions,
                                  plc2_lists_, state_,           &gate_settings_};
    h.Channels = SetUpEngine(app_, &exchange);
    // The first gate port setting of every run is sent, whatever the last run left.
    h.PrepareRun = [this] {
        gate_settings_.Clear();
        StartTrace();
    };
    h.EndExchange = [this] { StopTrace(); };
    h.ClearRunLists = [this](bool with_data_auto_map) { plc2_lists_.Clear(with_data_auto_map); };
    h.ResetConveyor = [this] { conveyor_.ResetConveyor(); };
    h.LoadTask = [this] { ReloadTask(app_); };
    h.BuildTable = [this] {
        if (app_.BuildTable) app_.BuildTable(app_);
    };
    h.AutoExportCsv = [this] { ExportCsv(); };
    h.SaveTaskFile = [this] {
        const SaveResult saved = SaveTaskAndRefresh(app_);
        // A failed save comes back as a result; the hook turns it into an exception, as ReloadTask
        // does for a failed load.
        if (!saved.Ok) throw std::runtime_error(saved.Error);
    };
    return h;
}

AutoModeHooks RunSession::MakeAutoModeHooks() {
    AutoModeHooks h;
    h.LoadTask = [this](const std::string& parameter) {
        return LoadTaskParameter(app_, parameter);
    };
    h.TaskReadOnly = [this] { return app_.task.TaskReadOnly; };
    // AutoRunKeys is read at each run, so it may be set after the hooks are made. The hooks must
    // not outlive the session.
    h.RunTask = [this] { return RunTask(AutoRunKeys); };
    return h;
}

}  // namespace zentyl
