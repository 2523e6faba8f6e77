#include "gui/qt_ui.h"

#include <QThread>
#include <QWidget>

#include "gui/dialogs.h"
#include "gui/progress_window.h"
#include "gui/text_views.h"

namespace zentyl {

QtUi::QtUi(QWidget* dialog_parent, ProgressWindow& progress, std::function<bool()> auto_mode)
    : parent_(dialog_parent), progress_(progress), auto_mode_(std::move(auto_mode)) {}

void QtUi::OnWindowThread(const std::function<void()>& fn, bool wait) {
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(this, fn, wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

UiAnswer QtUi::AskYesNoCancel(const std::string& text) {
    UiAnswer answer = UiAnswer::Cancel;
    OnWindowThread(
        [&] {
            const auto button =
                CurrentDialogs().Ask(parent_, QMessageBox::Warning, QString(), ToQ(text),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            answer = button == QMessageBox::Yes  ? UiAnswer::Yes
                     : button == QMessageBox::No ? UiAnswer::No
                                                 : UiAnswer::Cancel;
        },
        true);
    return answer;
}

void QtUi::ShowInformation(const std::string& text) {
    OnWindowThread(
        [this, text] {
            CurrentDialogs().Ask(parent_, QMessageBox::Information, QString(), ToQ(text),
                                 QMessageBox::Ok);
        },
        true);
}

void QtUi::SetProgressText(const std::string& text) {
    OnWindowThread(
        [this, text] {
            if (!auto_mode_() && !progress_.isVisible()) progress_.show();
            progress_.SetProgressText(text);
        },
        false);
}

void QtUi::HideProgress() {
    OnWindowThread([this] { progress_.hide(); }, false);
}

void QtUi::SetProgressPosition(int position) {
    OnWindowThread([this, position] { progress_.SetProgressPosition(position); }, false);
}

}  // namespace zentyl
