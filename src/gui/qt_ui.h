#pragma once
#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/platform/ui.h"

class QWidget;

namespace zentyl {

class ProgressWindow;
class ScopeWindows;

// The core's questions and progress, shown with the program's windows. Callable from the run's
// worker thread: questions then wait for the window thread's answer, progress is posted.
class QtUi : public QObject, public Ui {
    Q_OBJECT
  public:
    QtUi(QWidget* dialog_parent, ProgressWindow& progress, std::function<bool()> auto_mode);
    ~QtUi() override;

    void SetDialogParent(QWidget* parent) { parent_ = parent; }
    UiAnswer AskYesNoCancel(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    void SetProgressText(const std::string& text) override;
    void SetProgressPosition(int position) override;
    void HideProgress() override;
    void OpenScopeWindow(const std::string& caption, std::span<const int> samples) override;
    void CloseScopeWindows() override;
    void ShowBusyCursor(BusyKind kind) override;
    void RestoreCursor() override;
    // The folder the oscilloscope windows save their pictures in (the task's).
    void SetScopeFolder(std::function<std::filesystem::path()> folder);
    // The oscilloscope windows (owned here, parented to the dialog parent).
    ScopeWindows& Scopes();

  private:
    // Runs fn on the window thread; waits for it when `wait` is set.
    void OnWindowThread(const std::function<void()>& fn, bool wait);

    QPointer<QWidget> parent_;
    ProgressWindow& progress_;
    std::function<bool()> auto_mode_;
    std::function<std::filesystem::path()> scope_folder_;
    std::unique_ptr<ScopeWindows> scopes_;
};

}  // namespace zentyl
