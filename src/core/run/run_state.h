#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "core/platform/date_time.h"
#include "core/plc2/run_keys.h"

namespace zentyl {

// The flags and run-wide values one run shares with the channels, the window and the signal
// handler. StopRequested and Running are atomics because a window or a signal handler sets or
// reads them while the exchange runs elsewhere.
struct RunState {
    std::atomic<bool> StopRequested{false};
    std::atomic<bool> Running{false};
    bool RunWithShift = false;
    bool RunWithCtrl = false;
    bool RunWithM = false;
    // Command-line runs: a stop turns it off (the desktop then hands over to the operator).
    bool AutoMode = false;
    bool StartMinimised = false;
    // Fields 3.. of the run's launch-history line, each after a tab.
    std::string RunSynopsis;
    // Total duration of the GSM connections of this run (increased by the dial-up code).
    DateTime GsmDuration;
    // Monotonic milliseconds (the application's clock) when the current GSM call was
    // connected, 0 without a call: the status bar shows the call time from it.
    std::atomic<std::int64_t> CallStart{0};

    void RequestStop() { StopRequested = true; }
};

}  // namespace zentyl
