#include "core/run/run_driver.h"

#include <filesystem>
#include <fstream>

#include "core/model/info_file.h"
#include "core/model/launch_history.h"
#include "core/model/text.h"

namespace zentyl {

namespace fs = std::filesystem;

std::string_view OutcomeText(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Passed:
            return "Passed";
        case RunOutcome::UserStop:
            return "User Stop";
        case RunOutcome::Aborted:
            return "Aborted";
        case RunOutcome::None:
            break;
    }
    return {};
}

namespace {

bool CanOpenForReading(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream file(path, std::ios::binary);
    return file.is_open();
}

std::string ChangedFileQuestion(const std::string& path) {
    return "ВНИМАНИЕ! Файл задания\r\n'" + path +
           "'\r\nбыл изменён.\r\nYes - загрузить новую версию и выполнить задание\r\n"
           "No - выполнить старую версию задания\r\nCancel - ничего не делать";
}

}  // namespace

RunReport RunDriver::RunTask(RunKeys keys) {
    const RunStart start = BeginRun(keys);
    if (start == RunStart::StopRequested) {
        // The report of the run under way belongs to that run.
        RunReport stop;
        stop.Start = start;
        return stop;
    }
    if (start == RunStart::Started) {
        try {
            ExecuteTask();
        } catch (...) {
            // Only running out of memory in the protocol gets here; the results still go home.
            report_.Outcome = RunOutcome::Aborted;
            report_.FailureReason = DescribeFailure(std::current_exception());
        }
        FinishRun();
    }
    return report_;
}

RunStart RunDriver::BeginRun(RunKeys keys) {
    RunState& state = c_.state;
    if (state.Running) {
        // Keys are not taken over here: the run under way keeps the ones it started with.
        state.RequestStop();
        return RunStart::StopRequested;
    }
    report_ = RunReport{};
    BeginProgress progress;
    try {
        report_.Start = PrepareSteps(keys, progress);
    } catch (...) {
        report_.Start = RunStart::Failed;
        report_.FailureReason = DescribeFailure(std::current_exception());
        UndoBegin(progress);
        try {
            c_.log.LogMessage("Не удалось подготовить выполнение задания: " + report_.FailureReason,
                              LogError);
        } catch (...) {
            // The report still carries the reason.
        }
    }
    if (report_.Start != RunStart::Started) ReportRunEnded();
    return report_.Start;
}

RunStart RunDriver::PrepareSteps(RunKeys keys, BeginProgress& progress) {
    RunState& state = c_.state;
    c_.log.ClearLog();

    Task& task = c_.task;
    const fs::path path = task.TaskPath();
    const std::string path_text = PathToUtf8(path);
    if (!CanOpenForReading(path)) {
        c_.log.LogMessage("Файл задания'" + path_text + "' не существует.", LogError);
        return RunStart::MissingFile;
    }
    run_start_ = c_.clock.Now();
    std::error_code ec;
    const auto stamp = fs::last_write_time(path, ec);
    if (!ec && task.TaskFileAge && *task.TaskFileAge != stamp) {
        const UiAnswer answer = c_.ui.AskYesNoCancel(ChangedFileQuestion(path_text));
        if (answer != UiAnswer::Yes && answer != UiAnswer::No) return RunStart::Cancelled;
        if (answer == UiAnswer::Yes && hooks_.LoadTask) {
            try {
                hooks_.LoadTask();
            } catch (...) {
                c_.log.LogMessage("Не удалось загрузить файл задания '" + path_text +
                                      "': " + DescribeFailure(std::current_exception()),
                                  LogError);
                return RunStart::ReloadFailed;
            }
            // The load showed the stored protocol; the run's own protocol starts empty, or the
            // saved LOG section would carry the old one in front of it.
            c_.log.ClearLog();
        }
    }
    if (!ec) task.TaskFileAge = stamp;

    progress.HistoryBefore = c_.launch_history;
    progress.Recorded = true;
    AddLaunchHistoryLine(c_.launch_history,
                         FormatLaunchStart(run_start_) + "\t" + task.TaskFileName);
    state.RunSynopsis.clear();
    state.RunWithShift = keys.Shift;
    state.RunWithCtrl = keys.Ctrl;
    state.RunWithM = keys.M;
    state.Running = progress.Running = true;
    Guarded("Не удалось перевести окно в режим выполнения", [&] {
        if (hooks_.SetRunning) hooks_.SetRunning(true);
    });

    task.DataTime = c_.clock.Now();
    state.GsmDuration = DateTime();
    progress.Prepared = true;
    Guarded("Не удалось подготовить выполнение задания", [&] {
        c_.ui.CloseScopeWindows();
        if (hooks_.PrepareRun) hooks_.PrepareRun();
    });
    // The PLC-II parts keep their node-list files there; a failure only shows up later.
    fs::create_directory(task.TaskDir / "D-L-T", ec);
    std::string info_problem;
    task.InfoEntries = ReadInfoEntries(task.TaskDir, &info_problem);
    if (!info_problem.empty()) c_.log.LogMessage(info_problem, LogWarning);
    return RunStart::Started;
}

void RunDriver::UndoBegin(const BeginProgress& progress) {
    // Nothing is served, so nothing of the exchange may stay open until the next run.
    if (progress.Prepared) {
        Guarded("Не удалось завершить обмен", [&] {
            if (hooks_.EndExchange) hooks_.EndExchange();
        });
    }
    if (progress.Running) {
        RunState& state = c_.state;
        state.Running = false;
        state.RunWithShift = state.RunWithCtrl = state.RunWithM = false;
        Guarded("Не удалось вернуть окно в режим готовности", [&] {
            if (hooks_.SetRunning) hooks_.SetRunning(false);
        });
    }
    // A run that never started leaves no history line.
    if (progress.Recorded) c_.launch_history = progress.HistoryBefore;
}

void RunDriver::ReportRunEnded() {
    Guarded("Не удалось передать итог выполнения задания", [&] {
        if (hooks_.RunEnded) hooks_.RunEnded(report_);
    });
}

}  // namespace zentyl
