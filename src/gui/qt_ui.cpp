/*
 * Lets code on a worker thread talk to the operator: the Ui calls are wrapped in closures and
 * handed to OnWindowThread, which runs them on the thread this object lives in. Questions and
 * messages hold the caller until the dialog is answered, while progress, cursor and oscilloscope
 * calls are queued and return at once. Queued calls from one thread run in the order they were
 * made.
 */
#include "gui/qt_ui.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include "gui/dialogs.h"
#include "gui/progress_window.h"
#include "gui/scope_windows.h"
#include "gui/text_views.h"

namespace zentyl {

QtUi::QtUi(QWidget* dialog_parent, ProgressWindow& progress, std::function<bool()> auto_mode)
    : parent_(dialog_parent), progress_(progress), auto_mode_(std::move(auto_mode)) {}

// Defined here because scopes_ needs the complete ScopeWindows type to delete it, and the header
// only forward-declares it.
QtUi::~QtUi() = default;

void QtUi::OnWindowThread(const std::function<void()>& fn, bool wait) {
    // A blocking queued call to the caller's own thread would deadlock, so on the window thread fn
    // runs directly.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(this, fn, wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

UiAnswer QtUi::AskYesNoCancel(const std::string& text) {
    UiAnswer answer = UiAnswer::Cancel;
    // Capturing by reference works only because this call waits; the posted calls copy what they
    // use.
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
            // The window is shown before its text is set, because ProgressWindow refreshes only
            // while visible. In auto mode it is not opened here, but the text is still stored.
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

void QtUi::SetScopeFolder(std::function<std::filesystem::path()> folder) {
    scope_folder_ = std::move(folder);
}

// Created on first use. Both lambdas read the members when they are called, so a later
// SetDialogParent or SetScopeFolder takes effect here too.
ScopeWindows& QtUi::Scopes() {
    if (!scopes_) {
        scopes_ = std::make_unique<ScopeWindows>(
            [this] { return parent_.data(); },
            [this] { return scope_folder_ ? scope_folder_() : std::filesystem::path(); });
    }
    return *scopes_;
}

void QtUi::OpenScopeWindow(const std::string& caption, std::span<const int> samples) {
    // The exchange goes on at once: the window gets a copy of the samples.
    OnWindowThread(
        [this, caption, copy = std::vector<int>(samples.begin(), samples.end())] {
            Scopes().Open(ToQ(caption), copy);
        },
        false);
}

void QtUi::CloseScopeWindows() {
    OnWindowThread([this] { Scopes().CloseAll(); }, false);
}

// Posted in call order from the worker, so every restore still undoes its own show.
void QtUi::ShowBusyCursor(BusyKind kind) {
    const Qt::CursorShape shape = kind == BusyKind::AppStarting ? Qt::BusyCursor : Qt::WaitCursor;
    OnWindowThread([shape] { QApplication::setOverrideCursor(shape); }, false);
}

void QtUi::RestoreCursor() {
    OnWindowThread([] { QApplication::restoreOverrideCursor(); }, false);
}

}  // namespace zentyl
