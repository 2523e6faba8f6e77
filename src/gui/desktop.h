#pragma once
#include <QApplication>
#include <QString>
#include <QTranslator>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/run/app_context.h"
#include "core/run/run_state.h"
#include "core/run/session/run_session.h"
#include "platform_qt/qt_serial_port.h"
#include "platform_qt/qt_tcp_client.h"

namespace zentyl {

class MainWindow;
class ProgressWindow;
class QtUi;

// An application that shows an exception escaping an event handler in a message box instead of
// ending the program.
class GuardedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// The desktop program's objects, created in their order: progress window, Ui, state, main window.
class Desktop {
  public:
    Desktop(std::filesystem::path exe_dir, std::filesystem::path settings_file,
            const std::vector<std::string>& args);
    ~Desktop();
    AppContext& App() { return *app_; }
    MainWindow& Window() { return *window_; }
    ProgressWindow& Progress() { return *progress_; }
    RunSession& Session() { return *session_; }

    // Interactive start: the chooser, then the task and the window at its stored place.
    // False when the chooser was cancelled.
    bool StartInteractive();
    // Loads `task` and writes a picture of the main window at its stored size to `png`, without
    // touching the settings. Returns why it could not (empty on success).
    std::string Screenshot(const std::filesystem::path& task, const QString& png);

  private:
    QTranslator translator_;
    std::unique_ptr<ProgressWindow> progress_;
    std::unique_ptr<QtUi> ui_;
    std::unique_ptr<AppContext> app_;
    RunState state_;
    QtSerialPort port_;
    QtPortLister lister_;
    QtTcpClient tcp_;
    std::unique_ptr<RunSession> session_;
    std::unique_ptr<MainWindow> window_;
};

// Loads Qt's own Russian texts (its buttons and dialogs) from `folder` (Qt's translations
// folder unless given) into `translator` and installs it; false, and nothing changed, when they
// are not there.
bool InstallQtTranslations(QTranslator& translator, const QString& folder = {});

// main() of the desktop program.
int RunDesktopProgram(int argc, char** argv);

}  // namespace zentyl
