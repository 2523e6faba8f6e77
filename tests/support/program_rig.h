#pragma once
// A program's state (AppContext) with the exchange of its run, for tests and benchmarks that
// drive the engine's channel entries: the entries and the Conveyor log into one run log, as in
// the programs. Its users link zentyl_run.
#include "core/run/app_context.h"
#include "tests/support/exchange_rig.h"

namespace zentyl::testing {

// The clock, the Ui and the program state, built before the exchange that logs into them.
template <class ClockType, class UiType>
struct ProgramState {
    ClockType program_clock;
    UiType ui;
    AppContext app{program_clock, ui};
};

// A fixture or a benchmark holds one (or derives from it) and names the pieces directly: app,
// ui, clock, port, conveyor, ...
template <class ClockType, class PortType, class TcpType, class UiType>
class ProgramRig : public ProgramState<ClockType, UiType>,
                   public ExchangeRig<ClockType, PortType, TcpType> {
  public:
    ProgramRig()
        : ExchangeRig<ClockType, PortType, TcpType>(this->program_clock, this->app.Log,
                                                    this->app.Counters) {}
};

}  // namespace zentyl::testing
