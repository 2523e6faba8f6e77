#pragma once
// Unattended runs of the task files named on a command line, shared by the desktop program and
// zentyl-cli: for each parameter load the task, pause, run it unless it is read-only, pause.
// The pauses let an operator watching the window stop in time; zentyl-cli runs without them.
#include <functional>
#include <string>
#include <vector>

#include "core/platform/pump.h"
#include "core/run/run_driver.h"
#include "core/run/run_state.h"

namespace zentyl {

struct AutoModeHooks {
    // Loads the task a parameter names (an empty folder means the program's folder). Returns
    // false, or throws with the reason, when nothing was loaded; the sequence then goes on with
    // the next parameter instead of running the task loaded before.
    std::function<bool(const std::string& parameter)> LoadTask;
    // Whether the loaded task file is read-only; such a task is loaded and not run.
    std::function<bool()> TaskReadOnly;
    std::function<RunReport()> RunTask;
    // StartMinimised: only the tray icon shows.
    std::function<void()> HideToTray;
    // A stop ended auto mode. The desktop program hands over to the operator here; a headless
    // program leaves it empty and simply ends.
    std::function<void()> ManualControl;
};

struct AutoModeOptions {
    int PauseMs = 3000;  // each of the two pauses around a run; 0: no pauses
    int StepMs = 100;    // the pause is made of steps of this length
};

struct AutoTaskRecord {
    std::string Parameter;
    bool Loaded = false;
    std::string LoadError;  // why it was not loaded, when the loader said
    bool ReadOnly = false;
    bool Ran = false;
    RunReport Report;  // valid when Ran
};

struct AutoModeResult {
    bool Stopped = false;  // a stop ended the sequence (manual control or program end)
    std::vector<AutoTaskRecord> Tasks;
};

// Runs the sequence over the task files of the command line (the options already taken out:
// an absolute path also begins with "/" here). Pauses wait through the pump, whose waits end
// early with ECancelledByUser when a stop was requested.
AutoModeResult RunAutoMode(const std::vector<std::string>& task_files, RunState& state, Pump& pump,
                           const AutoModeHooks& hooks, const AutoModeOptions& options = {});

// The exit codes of a headless sequence, so that a timer or a script can tell the outcomes apart.
inline constexpr int kAutoModeAllPassed = 0;
inline constexpr int kAutoModeTaskFailed = 1;        // not loaded, not run (read-only), aborted, or
                                                     // its results could not be stored
inline constexpr int kAutoModeStopped = 2;           // a user stop
inline constexpr int kAutoModePassedWithErrors = 3;  // passed, but the protocol counted errors

// The exit code of a headless sequence: the first that applies of kAutoModeStopped,
// kAutoModeTaskFailed and kAutoModePassedWithErrors, else kAutoModeAllPassed.
int AutoModeExitCode(const AutoModeResult& result);

}  // namespace zentyl
