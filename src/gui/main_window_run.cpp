// The run command: the driver's preparation on the window thread, the exchange on the worker
// thread, the results stored on the window thread again; and the auto-mode sequence.
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "core/model/text.h"
#include "core/run/task_saver.h"
#include "gui/dialogs.h"
#include "gui/icons.h"
#include "gui/main_window.h"
#include "gui/object_view.h"
#include "gui/table_view.h"
#include "gui/task_chooser.h"
#include "gui/text_views.h"

namespace zentyl {

void MainWindow::InstallRunHooks() {
    RunHooks& hooks = session_.Driver().Hooks();
    hooks.SetRunning = [this](bool running) { SetRunningState(running); };
    hooks.HistoryChanged = [this](const std::vector<std::string>&) { FillLaunchHistoryView(); };
    hooks.LoadTask = [this] {
        chooser_->ChosenFolder = app_.task.TaskDir;
        chooser_->ChosenFile = app_.task.TaskFileName;
        LoadTask();
    };
    hooks.BuildTable = [this] { BuildTable(); };
    hooks.SaveTaskFile = [this] {
        const SaveResult saved = SaveTaskAndRefresh(app_);
        // Results that could not be written stay offered for saving.
        save_action_->setEnabled(!saved.FileWritten && !app_.task.TaskReadOnly);
        if (!saved.Ok) throw std::runtime_error(saved.Error);
    };
    // Whether the run did not start or ended here, its report is final at this point.
    hooks.RunEnded = [this](const RunReport& report) { NoteAutoRun(report); };
    session_.SortTable = [this](DataTable& table) { SortTable(sort_, table, &app_.ui); };
}

void MainWindow::RequestStop() {
    state_.RequestStop();
    if (RunInProgress()) stop_sticky_ = true;
}

void MainWindow::SetRunningState(bool running) {
    open_action_->setEnabled(!running);
    edit_action_->setEnabled(!running);
    export_action_->setEnabled(!running);
    run_action_->setIcon(MakeIcon(running ? IconKind::Stop : IconKind::Run));
    run_action_->setToolTip(
        running ? QStringLiteral("Остановить задание")
                : QStringLiteral("'Click' - получить новые данные\r\n'Ctrl+Click' - "
                                 "прочитать только недостающие данные (PLC-II)\r\n"
                                 "'Shift+Click' - загрузить запросы (PLC-II)"));
    // While the worker uses the task's objects the window shows none of them, and nothing is
    // saved but by the run itself at its end.
    if (running) {
        object_view_->Forget();
        save_action_->setEnabled(false);
    }
    tabs_->setTabVisible(tabs_->indexOf(object_page_), !running);
    tabs_->setTabVisible(tabs_->indexOf(history_page_), !running);
    tabs_->setTabVisible(tabs_->indexOf(archive_page_),
                         !running && app_.Archives && !app_.Archives->empty());
    if (running) tabs_->setCurrentWidget(log_view_);
    table_->setVisible(!running);
    if (!running) AfterTableBuilt();
}

void MainWindow::RunTask() {
    const auto mods = QApplication::keyboardModifiers();
    if (RunInProgress()) {
        RequestStop();
        return;
    }
    CommitObjectEdit();
    RunKeys keys;
    keys.Shift = mods & Qt::ShiftModifier;
    keys.Ctrl = mods & Qt::ControlModifier;
    keys.M = m_key_held_;
    run_preparing_ = true;
    stop_sticky_ = false;
    RunStart start = RunStart::Cancelled;
    try {
        start = session_.Driver().BeginRun(keys);
    } catch (...) {
        run_preparing_ = false;
        throw;
    }
    run_preparing_ = false;
    if (start != RunStart::Started) return;
    counters_.Pending = 0;
    counters_.Active = 0;
    worker_->Start([this] { session_.Driver().ExecuteTask(); });
}

void MainWindow::FinishRun(std::exception_ptr failure) {
    RunDriver& driver = session_.Driver();
    (void)failure;  // the driver's ExecuteTask ends its own failures; only the outcome counts
    log_view_->Flush();
    driver.FinishRun();
    if (driver.Outcome() == RunOutcome::UserStop) app_.Start.AutoMode = false;
    FillArchiveView();
    // The run is over: the queues are as the Conveyor left them (emptied), and the protocol's
    // timer stopped with the summary.
    const Conveyor& conveyor = session_.GetConveyor();
    counters_.Pending = conveyor.PendingQueue().Count();
    counters_.Active = conveyor.ActiveQueue().Count();
    RefreshQueuePanel();
    LogTick();
    emit RunFinished();
    if (close_after_run_) close();
}

void MainWindow::NoteAutoRun(const RunReport& report) {
    // Only the sequence's own runs count (a run the operator starts is not its business).
    if (auto_phase_ != AutoPhase::AfterRun) return;
    if (report.Start != RunStart::Started || report.Outcome == RunOutcome::Aborted ||
        !report.PostRunFailures.empty()) {
        auto_failed_ = true;
    }
}

void MainWindow::StartAutoMode() {
    auto_phase_ = AutoPhase::Idle;
    auto_failed_ = false;
    auto_timer_.setSingleShot(true);
    connect(&auto_timer_, &QTimer::timeout, this, &MainWindow::AutoStep, Qt::UniqueConnection);
    auto_timer_.start();
}

void MainWindow::ShowManualControl() {
    auto_phase_ = AutoPhase::Idle;
    tray_->hide();
    tray_timer_.stop();
    showNormal();
    app_.Colour = ViewColour::Window;
    ApplyViewColour();
    CurrentDialogs().Ask(this, QMessageBox::Information, ToQ(app_.Version.AppTitle),
                         QStringLiteral("Внимание! Программа перешла на ручное управление."),
                         QMessageBox::Ok);
    app_.Start.AutoMode = false;
    app_.Start.StartMinimised = false;
    // From here on the operator decides; the program ends as an interactive one does.
    auto_failed_ = false;
    emit AutoModeFinished();
}

// One step of the command-line sequence: load, pause, run, pause, next. The pauses are timer
// steps, so the window (and Esc) stay alive; a stop hands over to the operator.
void MainWindow::AutoStep() {
    const auto later = [this] {
        const int step = std::min(100, auto_pause_ms_);
        auto_waited_ms_ += step;
        QTimer::singleShot(step, this, &MainWindow::AutoStep);
    };
    const bool hidden = app_.Start.StartMinimised;
    switch (auto_phase_) {
        case AutoPhase::Idle:
            if (hidden) {
                hide();
                tray_->show();
                tray_timer_.start();
            }
            auto_index_ = 0;
            auto_phase_ = AutoPhase::Next;
            [[fallthrough]];
        case AutoPhase::Next: {
            if (auto_index_ >= app_.Start.TaskFiles.size()) {
                auto_phase_ = AutoPhase::Idle;
                emit AutoModeFinished();
                close();
                return;
            }
            chooser_->TakeDialogFile(ToQ(app_.Start.TaskFiles[auto_index_++]));
            bool loaded = false;
            if (chooser_->OkEnabled()) Guarded("load", [&] { loaded = LoadTask(); });
            // The sequence goes on (the run logs its own line), but the program must not end
            // as if every task had been served.
            if (!loaded) auto_failed_ = true;
            auto_phase_ = AutoPhase::BeforeRun;
            auto_waited_ms_ = 0;
            if (!hidden) return later();
            [[fallthrough]];
        }
        case AutoPhase::BeforeRun:
            if (!hidden) {
                if (state_.StopRequested) return ShowManualControl();
                if (auto_waited_ms_ < auto_pause_ms_) return later();
            }
            auto_phase_ = AutoPhase::AfterRun;
            auto_waited_ms_ = 0;
            if (!app_.task.TaskReadOnly) {
                connect(this, &MainWindow::RunFinished, this, &MainWindow::AutoStep,
                        Qt::SingleShotConnection);
                Guarded("run", [this] { RunTask(); });
                if (RunInProgress()) return;  // RunFinished continues the sequence
                disconnect(this, &MainWindow::RunFinished, this, &MainWindow::AutoStep);
            }
            [[fallthrough]];
        case AutoPhase::AfterRun:
            if (!app_.Start.AutoMode) return ShowManualControl();
            if (!hidden && auto_waited_ms_ < auto_pause_ms_) return later();
            auto_phase_ = AutoPhase::Next;
            return AutoStep();
    }
}

}  // namespace zentyl
