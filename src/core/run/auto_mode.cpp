/*
 * Takes a list of task names through load, pause, run and pause, with all real work done by hooks.
 * Each non-empty name gets its own record, which is filled in step by step, so the result shows
 * how far every task came. The stop flag in the shared run state can end either pause, while the
 * auto-mode switch counts only after a run. A second function later folds the records into one
 * exit code.
 */
#include "core/run/auto_mode.h"

#include "core/exchange/session_errors.h"

namespace zentyl {

namespace {

// One pause of the sequence. False when it ended by a stop request, or (after a run) as soon
// as auto mode was switched off.
bool Pause(RunState& state, Pump& pump, const AutoModeOptions& options, bool watch_auto_mode) {
    const auto go_on = [&] {
        return !state.StopRequested && !(watch_auto_mode && !state.AutoMode);
    };
    if (!go_on()) return false;
    // A step of zero would never advance the loop, so 100 ms replaces it. Waits are whole steps:
    // PauseMs 250 with StepMs 100 waits three times, 300 ms in all.
    const int step = options.StepMs > 0 ? options.StepMs : 100;
    for (int waited = 0; waited < options.PauseMs; waited += step) {
        try {
            pump.PumpWait(step);
        } catch (const ECancelledByUser&) {
            return false;
        }
        if (!go_on()) return false;
    }
    return true;
}

bool LoadOne(const AutoModeHooks& hooks, AutoTaskRecord& record) {
    // False with an empty LoadError means that the hook is not set or that it returned false
    // without throwing.
    if (!hooks.LoadTask) return false;
    try {
        return hooks.LoadTask(record.Parameter);
    } catch (const std::exception& e) {
        record.LoadError = e.what();
    } catch (...) {
        record.LoadError = "неизвестная ошибка";
    }
    return false;
}

}  // namespace

AutoModeResult RunAutoMode(const std::vector<std::string>& task_files, RunState& state, Pump& pump,
                           const AutoModeHooks& hooks, const AutoModeOptions& options) {
    AutoModeResult result;
    // With a pause of 0 the loop in Pause is skipped, but its first check still notices a stop.
    const AutoModeOptions pauses =
        state.StartMinimised ? AutoModeOptions{0, options.StepMs} : options;
    if (state.StartMinimised && hooks.HideToTray) hooks.HideToTray();

    for (const std::string& parameter : task_files) {
        if (parameter.empty()) continue;
        AutoTaskRecord& record = result.Tasks.emplace_back();
        record.Parameter = parameter;
        record.Loaded = LoadOne(hooks, record);
        if (!record.Loaded) continue;
        if (!Pause(state, pump, pauses, false)) {
            result.Stopped = true;
            break;
        }
        record.ReadOnly = hooks.TaskReadOnly && hooks.TaskReadOnly();
        if (!record.ReadOnly && hooks.RunTask) {
            record.Report = hooks.RunTask();
            record.Ran = true;
        }
        if (!Pause(state, pump, pauses, true) || !state.AutoMode) {
            result.Stopped = true;
            break;
        }
    }
    if (result.Stopped) {
        state.AutoMode = false;
        if (hooks.ManualControl) hooks.ManualControl();
    }
    return result;
}

int AutoModeExitCode(const AutoModeResult& result) {
    if (result.Stopped) return kAutoModeStopped;
    bool errors = false;
    for (const AutoTaskRecord& task : result.Tasks) {
        // One such task settles the code at once, whereas protocol errors are only remembered,
        // because a later task may still fail.
        if (!task.Loaded || !task.Ran || !task.Report.Ok()) return kAutoModeTaskFailed;
        errors = errors || task.Report.ProtocolErrors > 0;
    }
    return errors ? kAutoModePassedWithErrors : kAutoModeAllPassed;
}

}  // namespace zentyl
