/*
 * Starts the desktop program and picks its path from the command line: usage text, a screenshot,
 * an automatic run of task files, or interactive work. Desktop builds the context, the session and
 * the main window in that order, since each later one holds references to the earlier ones, and
 * takes them down in reverse. Callbacks given out before their target exists test for it when they
 * are called.
 */
#include "gui/desktop.h"

#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <cstdio>

#include "core/channels/port_names.h"
#include "core/model/command_line.h"
#include "core/model/settings.h"
#include "core/model/task_path.h"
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

// Keeps an exception thrown by an event handler from passing through Qt's event loop: it is shown
// in a message box, the event is reported as not handled, and the loop goes on.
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

bool InstallQtTranslations(QTranslator& translator, const QString& folder) {
    // Qt's own buttons and dialogs (Yes/No, OK/Cancel, the file dialog) speak the program's
    // language when Qt's translations are installed; without them they stay in English.
    const QString from =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // Qt tries the most specific file name first, qtbase_ru_RU, and then shorter ones such as
    // qtbase_ru.
    if (!translator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                         QStringLiteral("_"), from)) {
        return false;
    }
    // Qt keeps only the pointer, so the translator must live as long as its texts are wanted.
    return QCoreApplication::installTranslator(&translator);
}

Desktop::Desktop(fs::path exe_dir, fs::path settings_file, const std::vector<std::string>& args)
    : progress_(std::make_unique<ProgressWindow>()) {
    InstallQtTranslations(translator_);
    // Neither the window nor app_ exists yet: the dialog parent is set at the end of the
    // constructor, and the callback answers false until app_ is made.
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
            // The session exists before the window and outlives it, so the hook may find no
            // window.
            if (window_) window_->OnWorkerWait();
        });
    window_ = std::make_unique<MainWindow>(*app_, *progress_, *session_, state_);
    ui_->SetDialogParent(window_.get());
}

// The window refers to the session and the context, and the session to the context, so the users
// go before what they use.
Desktop::~Desktop() {
    window_.reset();
    session_.reset();
    app_.reset();
}

// False means the chooser was dismissed and nothing was shown. The result of LoadTask is not
// looked at, so the window also opens when it returns false.
bool Desktop::StartInteractive() {
    TaskChooser& chooser = window_->Chooser();
    if (chooser.exec() != QDialog::Accepted) return false;
    window_->Guarded("load", [this] { window_->LoadTask(); });
    window_->PlaceFromSettings();
    window_->FillLaunchHistoryView();
    window_->show();
    return true;
}

// Returns an empty string on success, otherwise the text of the failure: the exception's message,
// the last inventory line, or a general sentence when the inventory is empty.
std::string Desktop::Screenshot(const fs::path& task, const QString& png) {
    // A picture leaves the operator's settings alone: no recent file is recorded.
    app_->RecordRecentFiles = false;
    const TaskLocation location = LocateTaskArgument(fs::current_path(), PathToUtf8(task));
    window_->Chooser().ChosenFolder = location.Folder;
    window_->Chooser().ChosenFile = location.FileName;
    bool loaded = false;
    try {
        loaded = window_->LoadTask();
    } catch (const std::exception& e) {
        return e.what();
    }
    if (!loaded) {
        const auto& lines = app_->Inventory.Lines();
        return lines.empty() ? "не удалось загрузить задание '" + PathToUtf8(task) + "'"
                             : lines.back();
    }
    window_->PlaceFromSettings();
    window_->RefreshDisplays();
    window_->show();
    // Lets the pending show and layout events run before the picture is taken.
    QApplication::processEvents();
    if (!window_->grab().save(png, "PNG")) return "не удалось записать файл '" + FromQ(png) + "'";
    return {};
}

namespace {

void PrintUsage() {
    std::puts(
        "zentyl [--ports LIST] [TASK.dat ...] [/rh]\n"
        "  without parameters: choose a task file and work with it\n"
        "  with task files: run them one after the other, then exit (/rh: hidden, tray icon "
        "only);\n"
        "    the exit code is 1 when a task could not be loaded or its run failed\n"
        "  --ports LIST: search only these serial ports (names or device paths, comma-separated)\n"
        "zentyl --screenshot FILE.png TASK.dat\n"
        "  load the task, write a picture of the main window and exit");
}

}  // namespace

int RunDesktopProgram(int argc, char** argv) {
    // Comes before the argument loop because Qt removes the options it recognises from argc and
    // argv, and before applicationDirPath, which needs an application object.
    GuardedApplication application(argc, argv);
    std::vector<std::string> args;
    // --ports LIST: search only these serial ports, used exactly as given (not a task file).
    bool ports_given = false;
    std::vector<std::string> ports;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A "--ports" at the very end has no list to take and goes into args like any other word.
        if (a == "--ports" && i + 1 < argc) {
            ports_given = true;
            for (auto& name : SplitPortList(argv[++i]))
                ports.push_back(std::move(name));
        } else if (StartsWith(a, "--ports=")) {
            ports_given = true;
            // 8 is the length of "--ports=", so "--ports=a,b" passes on "a,b". Repeated options
            // add to one list.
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
    // The port options are already taken out, so the three words left are the option, the picture
    // and the task.
    if (!args.empty() && args[0] == "--screenshot") {
        if (args.size() != 3) {
            PrintUsage();
            return 2;
        }
        // The empty argument list keeps the picture and task names from being parsed as the
        // program's own parameters.
        Desktop desktop(exe_dir, SettingsFilePath(exe_dir, "Zentyl"), {});
        const std::string failure = desktop.Screenshot(PathFromUtf8(args[2]), ToQ(args[1]));
        if (!failure.empty()) std::fprintf(stderr, "zentyl: %s\n", failure.c_str());
        return failure.empty() ? 0 : 1;
    }
    Desktop desktop(exe_dir, SettingsFilePath(exe_dir, "Zentyl"), args);
    // The flag decides, not the size of the list, so a list that splits into no names still
    // replaces the ports. This is set before the automatic run or the interactive window starts.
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
    const int code = QApplication::exec();
    // A nonzero code from the event loop wins; otherwise the outcome of the automatic run is the
    // exit code.
    return code != 0 ? code : desktop.Window().AutoModeExitCode();
}

}  // namespace zentyl
