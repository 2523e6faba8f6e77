#pragma once
// The one start-up path of the engine. Every program calls SetUpEngine before it loads a task:
// the desktop program and zentyl-cli run (through RunSession), every other zentyl-cli command
// (through its headless state), the tests that run tasks and the benchmarks. The table's cell
// routines, the channel entries of a run and the settings the engine reads are all set up
// here, so no program can miss one of them.
#include "core/channels/gate_session.h"
#include "core/channels/local_port.h"
#include "core/plc2/run_lists.h"
#include "core/run/app_context.h"
#include "core/run/channel_entries.h"
#include "core/run/run_state.h"

namespace zentyl {

class Conveyor;
class SerialPortLister;

// The exchange objects of a program that runs tasks.
struct EngineExchange {
    Conveyor& conveyor;
    SerialPortLister& lister;
    PortState& ports;
    // The operator's port list (--ports), read when a run lists the ports.
    const PortListOptions& port_options;
    // What PLC-II concentrators give a run: the lists it gathers, and the keys held when it
    // was started (read when each concentrator is served). A whole line-signal capture opens an
    // oscilloscope window through the application's Ui.
    PlcIIRunLists& plc2_lists;
    // Also the GSM call's start and the run's GSM time, which the dial-up code writes.
    RunState& state;
    // The gate port settings of a run, which the host clears when a run starts. Null: the
    // entries keep their own, which is never cleared (one run per engine).
    GateSettingsState* gate_settings = nullptr;
};

// Registers the table's cell routines (every cell, export and ASQ line decodes through them)
// and opens the settings file beside the program when the caller has not given one. Returns the
// channel entries of a run over `exchange`, in the driver's order; without exchange objects (a
// program that only loads and shows tasks) the entries are empty. Safe to call more than once.
ChannelEntries SetUpEngine(AppContext& app, const EngineExchange* exchange = nullptr);

}  // namespace zentyl
