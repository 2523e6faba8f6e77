#pragma once
// The run command: checks the task file, records the run in the launch history, serves every
// channel of the task in a fixed order, and afterwards rebuilds the table, exports it, saves the
// task with its results and completes the history line.
//
// One call does it all (RunTask). A host that runs the exchange on a worker thread calls the
// three phases itself: BeginRun and FinishRun on the window thread, ExecuteTask on the worker.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/run_log.h"
#include "core/model/task.h"
#include "core/platform/clock.h"
#include "core/platform/ui.h"
#include "core/run/channel_entries.h"
#include "core/run/run_state.h"

namespace zentyl {

enum class RunOutcome { None, Passed, UserStop, Aborted };
// "Passed", "User Stop", "Aborted" (the launch-history words); empty for None.
std::string_view OutcomeText(RunOutcome outcome);

// How a run command began.
enum class RunStart {
    Started,        // the channels were served; see the outcome
    StopRequested,  // a run was under way: the command became a stop request
    MissingFile,    // the task file cannot be read; one error line, nothing else
    Cancelled,      // the changed-file question was answered Cancel
    ReloadFailed,   // the changed file was to be reloaded and could not be
    Failed,         // the preparation failed (one error line); what it began was undone
};

struct RunReport {
    RunStart Start = RunStart::Started;
    RunOutcome Outcome = RunOutcome::None;
    std::string FailureReason;  // why the run was aborted (UTF-8, one line)
    // Post-run steps (table, export, save, history) that failed; each was logged as an error.
    std::vector<std::string> PostRunFailures;
    // Error lines in the run's protocol (a concentrator not found, unanswered requests, ...).
    int ProtocolErrors = 0;
    bool Ok() const {
        return Start == RunStart::Started && Outcome == RunOutcome::Passed &&
               PostRunFailures.empty();
    }
};

// What the run needs from the parts around it. Empty hooks are skipped, except SaveTaskFile,
// whose default writes the task file with its archive copy. A hook reports a failure by
// throwing; its what() becomes the reason in the protocol.
struct RunHooks {
    ChannelEntries Channels;
    // Before the channels: forgets the gate port settings sent last, so the first setup of this
    // run is always sent, and starts the traffic trace when it is on. (The oscilloscope windows
    // of the last run are closed through Ui.)
    std::function<void()> PrepareRun;
    // After the channels, first of the finishing steps, also when the run failed: ends what
    // PrepareRun began for the exchange (the traffic trace).
    std::function<void()> EndExchange;
    // Empties the run-wide PLC-II lists; with_data_auto_map false keeps DataAutoMap.
    std::function<void(bool with_data_auto_map)> ClearRunLists;
    std::function<void()> ResetConveyor;
    // The window's running (true) and ready (false) state: commands, views, cursor.
    std::function<void(bool running)> SetRunning;
    // Reloads the task from its file (the changed-file question answered Yes).
    std::function<void()> LoadTask;
    std::function<void()> BuildTable;
    std::function<void()> AutoExportCsv;
    std::function<void()> SaveTaskFile;
    // The launch history changed (the desktop refills its list).
    std::function<void(const std::vector<std::string>& history)> HistoryChanged;
    // The run command is over and its report final: after the finishing steps, or when the run
    // did not start. Not called for a stop request (its report belongs to the run under way).
    std::function<void(const RunReport& report)> RunEnded;
};

// The objects a run works on; owned by the application, handed by reference.
struct RunContext {
    Task& task;
    RunLog& log;
    ByteCounters& counters;
    Clock& clock;
    Ui& ui;
    RunState& state;
    bool& gate_mode;                           // the channel session's gate mode
    std::vector<std::string>& launch_history;  // the loaded task's launch history
    std::string app_title;
};

class RunDriver {
  public:
    RunDriver(RunContext context, RunHooks hooks)
        : c_(std::move(context)), hooks_(std::move(hooks)) {}

    // The whole run command.
    RunReport RunTask(RunKeys keys = {});

    // Steps before the exchange. Only when it returns Started must ExecuteTask and FinishRun
    // follow. A failure on the way is logged and undone (ready state, traffic trace, history
    // line) and gives Failed.
    RunStart BeginRun(RunKeys keys);
    // Serves the channels. Failures of the channels end here; only a failure of the protocol
    // itself (out of memory) leaves it.
    void ExecuteTask();
    // Table, export, save, history, ready state; every step runs even when one before failed.
    void FinishRun();

    RunOutcome Outcome() const { return report_.Outcome; }
    const RunReport& LastReport() const { return report_; }
    RunHooks& Hooks() { return hooks_; }

  private:
    // How far a preparation got, so that a failure undoes just that.
    struct BeginProgress {
        bool Recorded = false;  // the history line was added (HistoryBefore holds the list before)
        bool Running = false;   // the running state was entered
        bool Prepared = false;  // the prepare hook was called
        std::vector<std::string> HistoryBefore;
    };
    RunStart PrepareSteps(RunKeys keys, BeginProgress& progress);
    void UndoBegin(const BeginProgress& progress);
    void ReportRunEnded();
    void ServeChannels();
    // Runs one step; a failure is logged as an error line with its reason. False on failure.
    bool Guarded(std::string_view what, const std::function<void()>& step);
    void DefaultSave();
    void WriteHistory();

    RunContext c_;
    RunHooks hooks_;
    RunReport report_;
    DateTime run_start_;
};

// A one-line reason for a failure that escaped the channels.
std::string DescribeFailure(const std::exception_ptr& failure);

}  // namespace zentyl
