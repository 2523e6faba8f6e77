/*
 * Brings a run to its end after the exchange: it closes the exchange, builds and exports the
 * table, saves the task, completes the history and only then leaves the running state. The steps
 * go through one wrapper that turns an exception into an error line, so the later ones still run.
 */
#include <stdexcept>

#include "core/model/launch_history.h"
#include "core/run/run_driver.h"
#include "core/run/task_saver.h"

namespace zentyl {

bool RunDriver::Guarded(std::string_view what, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (...) {
        c_.log.LogMessage(std::string(what) + ": " + DescribeFailure(std::current_exception()),
                          LogError);
    }
    return false;
}

void RunDriver::DefaultSave() {
    const SaveResult saved = SaveTaskAndLog(c_.task, c_.log, c_.clock.Now());
    // The save reports failure as a value; throwing it lets the step in FinishRun log the reason
    // and record the failure.
    if (!saved.Ok) throw std::runtime_error(saved.Error);
}

void RunDriver::WriteHistory() {
    std::string error;
    if (!WriteLaunchHistory(c_.task.TaskDir, c_.launch_history, &error)) {
        throw std::runtime_error(error);
    }
}

void RunDriver::FinishRun() {
    // Each step is guarded on its own: a table or export failure must not cost the results.
    const auto step = [&](std::string_view what, const std::function<void()>& action) {
        // Steps run through this lambda make Ok() false when they fail, while those that call
        // Guarded directly leave only an error line.
        if (!Guarded(what, action)) report_.PostRunFailures.emplace_back(what);
    };
    step("Не удалось завершить обмен", [&] {
        if (hooks_.EndExchange) hooks_.EndExchange();
    });
    step("Не удалось построить таблицу данных", [&] {
        if (hooks_.BuildTable) hooks_.BuildTable();
    });
    step("Не удалось выполнить экспорт таблицы в CSV-файл", [&] {
        if (hooks_.AutoExportCsv) hooks_.AutoExportCsv();
    });
    step("Не удалось сохранить файл задания", [&] {
        if (hooks_.SaveTaskFile) {
            hooks_.SaveTaskFile();
        } else {
            DefaultSave();
        }
    });
    Guarded("Не удалось вернуть окно в режим готовности", [&] {
        if (hooks_.SetRunning) hooks_.SetRunning(false);
    });
    // Completes the line that PrepareSteps began, before the history is shown and written.
    if (!c_.launch_history.empty()) c_.launch_history.front() += c_.state.RunSynopsis;
    Guarded("Не удалось показать историю запусков", [&] {
        if (hooks_.HistoryChanged) hooks_.HistoryChanged(c_.launch_history);
    });
    step("Не удалось записать историю запусков", [&] { WriteHistory(); });
    // Read after the history is written, so that error lines from the steps above are counted too.
    report_.ProtocolErrors = c_.log.ErrorCount();

    RunState& state = c_.state;
    c_.gate_mode = false;
    state.RunWithShift = state.RunWithCtrl = state.RunWithM = false;
    // Cleared before the RunEnded hook is called, because BeginRun takes a new command as a stop
    // request while this is set.
    state.Running = false;
    ReportRunEnded();
}

}  // namespace zentyl
