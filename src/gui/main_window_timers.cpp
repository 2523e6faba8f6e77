// The main window's periodic work: the clock and queue panels with the file-change watch, the
// protocol timer, the caption and the selection panel.
#include <QStatusBar>
#include <QTime>

#include "core/channels/gsm_terminal.h"
#include "core/model/text.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "gui/status_panel.h"
#include "gui/table_view.h"
#include "gui/task_chooser.h"
#include "gui/text_views.h"

namespace zentyl {

namespace fs = std::filesystem;

void MainWindow::RefreshStatusBar() {
    panels_[1]->setText(QStringLiteral("Сообщений: %1").arg(counters_.Messages.load()));
    panels_[2]->setText(QStringLiteral("Предупреждений: %1").arg(counters_.Warnings.load()));
    panels_[3]->setText(QStringLiteral("Ошибок: %1").arg(counters_.Errors.load()));
}

void MainWindow::LogTick() {
    // While a run is under way the log's own timer text is not read across threads.
    if (RunInProgress()) {
        const DateTime since = app_.clock.Now() - DateTime(counters_.LastLineDays.load());
        panels_[0]->setText(QStringLiteral("Таймер: ") + ToQ(FormatLongTime(since)));
    } else {
        panels_[0]->setText(ToQ(app_.Log.TimerText()));
        // The run's summary switched the protocol's timer off: the panel keeps its last value.
        if (!app_.Log.TimerRunning()) log_timer_.stop();
    }
    RefreshStatusBar();
}

void MainWindow::RefreshQueuePanel() {
    panels_[5]->setText(QStringLiteral("Конвейер: %1/%2")
                            .arg(counters_.Pending.load())
                            .arg(counters_.Active.load()));
}

void MainWindow::RefreshDisplays() {
    CaptionTick();
    ClockTick();
    SelectionTick();
}

void MainWindow::ClockTick() {
    const DateTime now = app_.clock.Now();
    panels_[4]->setText(QStringLiteral("Местное время: ") + ToQ(FormatLongTime(now)) +
                        QStringLiteral(", дата: ") + ToQ(FormatShortDate(now)));
    RefreshQueuePanel();
    RefreshStatusBar();

    // The file-change watch waits while a run uses the task's objects, while its own question
    // is open, and while a long operation (load, build, sort) lets this timer in.
    if (RunInProgress() || watch_busy_ || progress_.isVisible() || !app_.task.TaskFileAge) return;
    std::error_code ec;
    const auto stamp = fs::last_write_time(app_.task.TaskPath(), ec);
    if (ec || stamp == *app_.task.TaskFileAge) return;
    watch_busy_ = true;
    clock_timer_.stop();
    const QString text =
        QStringLiteral("Файл задания '") + ToQ(app_.task.TaskFileName) +
        QStringLiteral("'\r\nбыл изменён внешним редактором.\r\nЗагрузить новую версию?");
    const auto answer = CurrentDialogs().Ask(this, QMessageBox::Warning, ToQ(app_.Version.AppTitle),
                                             text, QMessageBox::Ok | QMessageBox::Cancel);
    if (answer == QMessageBox::Ok && !RunInProgress()) {
        Guarded("reload", [this] {
            chooser_->ChosenFolder = app_.task.TaskDir;
            chooser_->ChosenFile = app_.task.TaskFileName;
            LoadTask();
        });
    }
    watch_busy_ = false;
    clock_timer_.start();
}

void MainWindow::CaptionTick() {
    QString mark;
    if (app_.Start.AutoMode) {
        ++blink_;
        if (blink_ % 2 == 0)
            mark = QStringLiteral(" ВНИМАНИЕ! ПРОГРАММА РАБОТАЕТ В АВТОМАТИЧЕСКОМ РЕЖИМЕ!");
    } else if (save_action_->isEnabled()) {
        mark = QStringLiteral(" *");
    }
    setWindowTitle(ToQ(app_.Version.AppTitle) + QStringLiteral(" '") + ToQ(app_.task.TaskFileName) +
                   QStringLiteral("' ") + mark);
}

void MainWindow::SelectionTick() {
    // A GSM call under way shows its time instead of the selection.
    const std::string call = GsmCallTimeText(state_.CallStart.load(), app_.clock.MonotonicMs());
    if (!call.empty()) {
        panels_[6]->setText(ToQ(call));
        return;
    }
    const auto [first, last] = table_->SelectedGridRows();
    const int count = first < 0 ? 0 : last - first + 1;
    panels_[6]->setText(QStringLiteral("Выделение: %1").arg(count));
}

}  // namespace zentyl
