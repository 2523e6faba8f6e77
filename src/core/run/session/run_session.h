#pragma once
// A run bound to the application's objects: the channel session, the Conveyor over the
// program's serial port and TCP connection, the port list, and the channel entries of every
// channel kind built in. Both programs run tasks through it; tests give it fake or real ports.
#include <atomic>
#include <functional>
#include <string>

#include "core/channels/gate_session.h"
#include "core/channels/local_port.h"
#include "core/exchange/channel_link.h"
#include "core/exchange/channel_pump.h"
#include "core/exchange/channel_session.h"
#include "core/exchange/conveyor.h"
#include "core/exchange/traffic_trace.h"
#include "core/platform/serial_port.h"
#include "core/platform/tcp_client.h"
#include "core/plc2/plc2_context.h"
#include "core/run/app_context.h"
#include "core/run/auto_mode.h"
#include "core/run/run_driver.h"
#include "core/run/run_state.h"
#include "core/table/calculator.h"
#include "core/table/data_table.h"

namespace zentyl {

// The outside world of an exchange. Create the port and the connection on the thread that runs
// the exchange.
struct ExchangePlatform {
    SerialPort& com_port;
    SerialPortLister& lister;
    TcpClient& tcp;
};

class RunSession {
  public:
    // host_hook runs inside every exchange wait (the desktop processes its window messages).
    // The session attaches its table to the application, so that loads rebuild it too.
    RunSession(AppContext& app, RunState& state, ExchangePlatform platform,
               std::function<void()> host_hook = {});
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    // Where the port names come from (an operator's list replaces the system's).
    PortListOptions PortOptions;
    // The keys the runs of auto mode count as held (zentyl-cli's --shift, --ctrl, --m).
    RunKeys AutoRunKeys;
    // Every run writes the traffic trace beside its task file (zentyl-cli's --trace); the
    // settings file turns it on too (section [Trace], ENABLED=YES). The driver's start and
    // finish open and close it, however the program drives the run's steps.
    bool TraceTraffic = false;

    RunDriver& Driver() { return driver_; }
    // The data table of the loaded task: rebuilt by every load and after every run.
    DataTable& Table() { return table_; }
    // The view's sort, applied after each rebuild when the user chose sort keys.
    std::function<void(DataTable&)> SortTable;
    RunReport RunTask(RunKeys keys = {});
    // The waits of the exchange; also the pauses of auto mode.
    Pump& GetPump() { return pump_; }
    Conveyor& GetConveyor() { return conveyor_; }
    ChannelSession& Session() { return session_; }
    // The lists this session's runs gather from PLC-II concentrators.
    PlcIIRunLists& PlcIILists() { return plc2_lists_; }

    // Auto-mode hooks over this session: loads through LoadTaskParameter, runs RunTask.
    AutoModeHooks MakeAutoModeHooks();

  private:
    RunHooks MakeHooks();
    void StartTrace();
    void StopTrace();
    void RebuildTable();
    void ExportCsv();

    AppContext& app_;
    RunState& state_;
    // The program's port and connection as the exchange sees them: traced while a trace is on.
    TracedSerialPort traced_port_;
    TracedTcpClient traced_tcp_;
    TrafficTrace trace_;
    ExchangePlatform platform_;
    ChannelSession session_;
    ChannelLink link_;
    ChannelPump pump_;
    Conveyor conveyor_;
    PortState ports_;
    PlcIIRunLists plc2_lists_;
    GateSettingsState gate_settings_;
    DataTable table_;
    TCalculator calculator_;
    RunDriver driver_;
};

// The driver's view of the application's objects.
RunContext MakeRunContext(AppContext& app, RunState& state, bool& gate_mode);

// Reloads the loaded task from its file; throws with the reason when it cannot.
void ReloadTask(AppContext& app);

// Loads the task a command-line parameter names; a name without a folder is looked up in the
// program's folder. False (the reason in the views) when the file is missing or unreadable;
// throws on a reading failure half-way.
bool LoadTaskParameter(AppContext& app, const std::string& parameter);

}  // namespace zentyl
