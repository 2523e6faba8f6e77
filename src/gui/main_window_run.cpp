// The run command: preparation on the window thread, the exchange on the worker thread, the
// results stored on the window thread again; and the auto-mode sequence.
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "core/exchange/session_errors.h"
#include "core/model/launch_history.h"
#include "core/model/task_writer.h"
#include "core/model/text.h"
#include "gui/dialogs.h"
#include "gui/icons.h"
#include "gui/main_window.h"
#include "gui/object_view.h"
#include "gui/table_view.h"
#include "gui/task_chooser.h"
#include "gui/text_views.h"

namespace zentyl {

namespace fs = std::filesystem;

namespace {

// The exchange of a run with its fixed frame: the opening lines, the outcome, the summary.
// Runs on the worker thread; returns the outcome for the launch history.
std::string ExecuteTask(AppContext& app, Pump& pump, const ExchangeRoutine& exchange,
                        DateTime data_time, std::string& synopsis) {
    app.Counters.Reset();
    RunLog& log = app.Log;
    log.LogMessage(FormatDateTime(app.clock.Now()), LogInfo);
    log.LogMessage("Версия программы: '" + app.Version.AppTitle + "'.", LogInfo);
    log.LogMessage(" ", LogInfo);
    log.LogMessage("Начинаем исполнение задания '" + app.task.TaskFileName + "'.", LogInfo);
    std::string outcome;
    try {
        if (exchange) exchange(app, pump);
        outcome = "Passed";
    } catch (const ECancelledByUser&) {
        log.LogMessage(" ", LogInfo);
        log.LogMessage("Выполнение задания прервано пользователем.", LogWarning);
        outcome = "User Stop";
    } catch (const std::exception& e) {
        if (*e.what() != '\0')
            log.LogMessage(std::string("Задание прервано: ") + e.what(), LogError);
        outcome = "Aborted";
    } catch (...) {
        outcome = "Aborted";
    }
    synopsis += "\t" + outcome;
    log.LogMessage(" ", LogInfo);
    log.LogMessage("Задание '" + app.task.TaskFileName + "' выполнено.", LogInfo);
    log.LogRunSummary(data_time, DateTime(), synopsis);
    return outcome;
}

}  // namespace

void MainWindow::RequestStop() {
    stop_requested_ = true;
    if (pump_) pump_->Wake();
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
    // While the worker uses the task's objects the window shows none of them.
    tabs_->setTabVisible(tabs_->indexOf(object_page_), !running);
    tabs_->setTabVisible(tabs_->indexOf(history_page_), !running);
    tabs_->setTabVisible(tabs_->indexOf(archive_page_),
                         !running && app_.Archives && !app_.Archives->empty());
    if (running) tabs_->setCurrentWidget(log_view_);
    table_->setVisible(!running);
}

void MainWindow::RunTask() {
    const auto mods = QApplication::keyboardModifiers();
    run_with_shift_ = mods & Qt::ShiftModifier;
    run_with_ctrl_ = mods & Qt::ControlModifier;
    if (RunInProgress()) {
        RequestStop();
        return;
    }
    CommitObjectEdit();
    run_preparing_ = true;
    struct Preparing {
        bool& flag;
        ~Preparing() { flag = false; }
    } preparing{run_preparing_};

    app_.Log.ClearLog();
    const fs::path path = app_.task.TaskPath();
    std::error_code ec;
    const auto stamp = fs::last_write_time(path, ec);
    if (ec || !fs::is_regular_file(path, ec)) {
        app_.Log.LogMessage("Файл задания'" + PathToUtf8(path) + "' не существует.", LogError);
        return;
    }
    run_start_ = app_.clock.Now();
    if (app_.task.TaskFileAge && *app_.task.TaskFileAge != stamp) {
        const QString text =
            QStringLiteral("ВНИМАНИЕ! Файл задания\r\n'") + ToQ(PathToUtf8(path)) +
            QStringLiteral(
                "'\r\nбыл изменён.\r\nYes - загрузить новую версию и выполнить задание\r\n"
                "No - выполнить старую версию задания\r\nCancel - ничего не делать");
        const auto answer =
            CurrentDialogs().Ask(this, QMessageBox::Warning, ToQ(app_.Version.AppTitle), text,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) return;
        if (answer == QMessageBox::Yes) {
            chooser_->ChosenFolder = app_.task.TaskDir;
            chooser_->ChosenFile = app_.task.TaskFileName;
            LoadTask();
            app_.Log.ClearLog();
        }
    }
    app_.task.TaskFileAge = stamp;
    AddLaunchHistoryLine(app_.LaunchHistoryList,
                         FormatLaunchStart(run_start_) + "\t" + app_.task.TaskFileName);
    run_synopsis_.clear();

    object_view_->Forget();
    SetRunningState(true);
    app_.task.DataTime = app_.clock.Now();
    fs::create_directory(app_.task.TaskDir / "D-L-T", ec);

    counters_.Pending = 0;
    counters_.Active = 0;
    pump_ = std::make_unique<WorkerPump>(stop_requested_);
    // Cleared here, not on the worker, so that a stop made right after the start is not lost.
    stop_requested_ = false;
    const DateTime data_time = app_.task.DataTime;
    worker_.Start([this, data_time] {
        run_outcome_ = ExecuteTask(app_, *pump_, exchange_, data_time, run_synopsis_);
    });
}

void MainWindow::FinishRun(std::exception_ptr failure) {
    if (failure) run_outcome_ = "Aborted";
    if (run_outcome_ == "User Stop") app_.Start.AutoMode = false;
    log_view_->Flush();
    // Each step of storing the results is guarded on its own: one failing never skips the
    // others, so the task is still saved and the run command ready again.
    const auto step = [this](const char* what, const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            app_.Log.LogMessage(std::string(what) + ": " + e.what(), LogError);
        }
    };
    step("Построение таблицы", [this] { BuildTable(); });
    step("Экспорт CSV", [this] {
        if (export_csv_) export_csv_(app_);
    });
    step("Сохранение задания", [this] {
        const SaveResult saved = SaveTaskFile(app_.task, app_.Log.Lines(), app_.clock.Now());
        if (!saved.Ok) throw std::runtime_error(saved.Error);
        save_action_->setEnabled(false);
    });
    SetRunningState(false);
    if (!app_.LaunchHistoryList.empty()) app_.LaunchHistoryList.front() += run_synopsis_;
    FillLaunchHistoryView();
    FillArchiveView();
    WriteLaunchHistory(app_.task.TaskDir, app_.LaunchHistoryList);
    pump_.reset();
    RefreshStatusBar();
    emit RunFinished();
    if (close_after_run_) close();
}

void MainWindow::StartAutoMode() {
    auto_phase_ = AutoPhase::Idle;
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
    emit AutoModeFinished();
}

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
            if (chooser_->OkEnabled()) Guarded("load", [this] { LoadTask(); });
            auto_phase_ = AutoPhase::BeforeRun;
            auto_waited_ms_ = 0;
            if (!hidden) return later();
            [[fallthrough]];
        }
        case AutoPhase::BeforeRun:
            if (!hidden) {
                if (stop_requested_) return ShowManualControl();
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
