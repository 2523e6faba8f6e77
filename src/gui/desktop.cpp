#include "gui/desktop.h"

#include <QDialog>
#include <QTimer>
#include <cstdio>

#include "core/channels/port_names.h"
#include "core/model/command_line.h"
#include "core/model/settings.h"
#include "core/model/text.h"
#include "core/platform/clock.h"
#include "core/run/task_loader.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "gui/qt_ui.h"
#include "gui/task_chooser.h"
#include "gui/text_views.h"

namespace zentyl {

namespace fs = std::filesystem;

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        CurrentDialogs().Ask(nullptr, QMessageBox::Critical, QString(), ToQ(e.what()),
                             QMessageBox::Ok);
    } catch (...) {
        CurrentDialogs().Ask(nullptr, QMessageBox::Critical, QString(), QStringLiteral("Ошибка"),
                             QMessageBox::Ok);
    }
    return false;
}

Desktop::Desktop(fs::path exe_dir, fs::path settings_file, const std::vector<std::string>& args)
    : progress_(std::make_unique<ProgressWindow>()) {
    ui_ = std::make_unique<QtUi>(nullptr, *progress_,
                                 [this] { return app_ != nullptr && app_->Start.AutoMode; });
    app_ = std::make_unique<AppContext>(SystemClock(), *ui_);
    app_->ExeDir = std::move(exe_dir);
    app_->Start = ParseCommandLine(args);
    app_->Settings = IniFile(std::move(settings_file));
    ui_->SetScopeFolder([this] { return app_->task.TaskDir; });
    // The session sets the engine up (SetUpEngine); its hook runs on the worker inside every
    // exchange wait.
    session_ =
        std::make_unique<RunSession>(*app_, state_, ExchangePlatform{port_, lister_, tcp_}, [this] {
            if (window_) window_->OnWorkerWait();
        });
    window_ = std::make_unique<MainWindow>(*app_, *progress_, *session_, state_);
    ui_->SetDialogParent(window_.get());
}

Desktop::~Desktop() {
    window_.reset();
    session_.reset();
    app_.reset();
}

bool Desktop::StartInteractive() {
    TaskChooser& chooser = window_->Chooser();
    if (chooser.exec() != QDialog::Accepted) return false;
    window_->Guarded("load", [this] { window_->LoadTask(); });
    window_->PlaceFromSettings();
    window_->FillLaunchHistoryView();
    window_->show();
    return true;
}

bool Desktop::Screenshot(const fs::path& task, const QString& png) {
    const fs::path absolute = fs::absolute(task);
    window_->Chooser().ChosenFolder = absolute.parent_path();
    window_->Chooser().ChosenFile = PathToUtf8(absolute.filename());
    window_->LoadTask();
    window_->PlaceFromSettings();
    window_->CaptionTick();
    window_->ClockTick();
    window_->SelectionTick();
    window_->show();
    QApplication::processEvents();
    return window_->grab().save(png, "PNG");
}

namespace {

void PrintUsage() {
    std::puts(
        "zentyl [--ports LIST] [TASK.dat ...] [/rh]\n"
        "  without parameters: choose a task file and work with it\n"
        "  with task files: run them one after the other, then exit (/rh: hidden, tray icon only)\n"
        "  --ports LIST: search only these serial ports (names or device paths, comma-separated)\n"
        "zentyl --screenshot FILE.png TASK.dat\n"
        "  load the task, write a picture of the main window and exit");
}

}  // namespace

int RunDesktopProgram(int argc, char** argv) {
    GuardedApplication application(argc, argv);
    std::vector<std::string> args;
    // --ports LIST: search only these serial ports, used exactly as given (not a task file).
    bool ports_given = false;
    std::vector<std::string> ports;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--ports" && i + 1 < argc) {
            ports_given = true;
            for (auto& name : SplitPortList(argv[++i]))
                ports.push_back(std::move(name));
        } else if (StartsWith(a, "--ports=")) {
            ports_given = true;
            for (auto& name : SplitPortList(a.substr(8)))
                ports.push_back(std::move(name));
        } else {
            args.push_back(a);
        }
    }
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        PrintUsage();
        return 0;
    }
    const fs::path exe_dir = PathFromUtf8(FromQ(QCoreApplication::applicationDirPath()));
    if (!args.empty() && args[0] == "--screenshot") {
        if (args.size() != 3) {
            PrintUsage();
            return 2;
        }
        Desktop desktop(exe_dir, SettingsFilePath(exe_dir, "Zentyl"), {});
        const bool ok = desktop.Screenshot(PathFromUtf8(args[2]), ToQ(args[1]));
        if (!ok) std::fprintf(stderr, "zentyl: cannot write %s\n", args[1].c_str());
        return ok ? 0 : 1;
    }
    Desktop desktop(exe_dir, SettingsFilePath(exe_dir, "Zentyl"), args);
    if (ports_given) {
        desktop.Session().PortOptions.replace = true;
        desktop.Session().PortOptions.replacement = ports;
    }
    if (desktop.App().Start.AutoMode) {
        if (!desktop.App().Start.StartMinimised) desktop.Window().show();
        desktop.Window().StartAutoMode();
    } else if (!desktop.StartInteractive()) {
        return 0;
    }
    return QApplication::exec();
}

}  // namespace zentyl
