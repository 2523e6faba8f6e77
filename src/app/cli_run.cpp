// zentyl-cli run [--ports LIST] TASK...: runs each task's local PLC-I concentrators headless,
// printing the protocol as it grows, and saves each task with its protocol.
#include <QCoreApplication>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "core/channels/local_session.h"
#include "core/channels/port_names.h"
#include "core/exchange/channel_pump.h"
#include "core/exchange/conveyor.h"
#include "core/exchange/session_errors.h"
#include "core/model/settings.h"
#include "core/model/task_reader.h"
#include "core/model/task_writer.h"
#include "core/model/text.h"
#include "core/platform/ui.h"
#include "core/run/app_context.h"
#include "core/run/task_loader.h"
#include "src/platform_qt/qt_serial_port.h"
#include "src/platform_qt/qt_tcp_client.h"

namespace zentyl::cli {
namespace {

constexpr const char* kUsage =
    "usage: zentyl-cli run [--ports LIST] TASK...\n"
    "Runs each task: lists the serial ports, serves the task's top-level PLC-I concentrators,\n"
    "prints every protocol line (UTF-8) as it is written and saves the task with its protocol.\n"
    "  --ports LIST  use exactly these ports, in this order (names or device paths separated by\n"
    "                commas), instead of the machine's serial ports\n"
    "The settings file Zentyl.ini may add ports to the machine's list: section [Ports], key\n"
    "Extra, the same kind of list.\n"
    "Exit code: 0 every task ran and was saved, 1 a task could not be loaded, ran into an\n"
    "error that ended it or could not be saved, 2 usage error or stopped (Ctrl+C).\n";

std::atomic<bool> g_stop{false};

extern "C" void RequestStop(int) {
    g_stop = true;
}

struct RunArguments {
    PortListOptions ports;
    std::vector<std::string> tasks;
};

bool ParseArguments(const std::vector<std::string>& args, RunArguments& out, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--ports" || StartsWith(a, "--ports=")) {
            std::string list;
            if (a == "--ports") {
                if (i + 1 == args.size()) {
                    error = "--ports needs a list of ports";
                    return false;
                }
                list = args[++i];
            } else {
                list = a.substr(8);
            }
            out.ports.replace = true;
            out.ports.replacement = SplitPortList(list);
        } else if (StartsWith(a, "--")) {
            error = "unknown option " + a;
            return false;
        } else {
            out.tasks.push_back(a);
        }
    }
    if (out.tasks.empty()) error = "no task file given";
    return error.empty();
}

std::vector<std::string> ExtraPortsFromSettings(const std::filesystem::path& exe_dir) {
    return SettingsExtraPorts(IniFile(SettingsFilePath(exe_dir, "Zentyl")));
}

enum class Outcome { Passed, UserStop, Aborted, NotLoaded, NotSaved };

// Serves the local PLC-I concentrators of the loaded task; the protocol says what happened.
Outcome Exchange(AppContext& app, const PortListOptions& port_options) {
    Clock& clock = app.clock;
    QtSerialPort port;
    QtTcpClient tcp;
    QtPortLister lister;
    ChannelSession session;
    ChannelPump pump(clock, port, tcp, g_stop);
    Conveyor conveyor(app.Log, app.Counters, clock, pump, port, tcp, session);
    PlcIContext ctx{conveyor, app.task.TaskDir, app.task.OptionsNode};
    PortState ports;
    try {
        ListComPorts(app.Log, lister, port_options, ports);
        RunLocalPlcIConcentrators(ctx, ports, *app.task.ObjectsRoot);
        return Outcome::Passed;
    } catch (const ECancelledByUser&) {
        port.Close();
        app.Log.LogMessage(" ", LogInfo);
        app.Log.LogMessage("Выполнение задания прервано пользователем.", LogWarning);
        return Outcome::UserStop;
    } catch (const SessionError&) {
        port.Close();
        return Outcome::Aborted;
    } catch (const std::exception& e) {
        port.Close();
        app.Log.LogMessage(std::string("Выполнение задания прервано: ") + e.what(), LogError);
        return Outcome::Aborted;
    }
}

Outcome RunOneTask(const std::string& file, const PortListOptions& port_options,
                   const std::filesystem::path& exe_dir) {
    HeadlessUi ui;
    AppContext app(SystemClock(), ui);
    app.ExeDir = exe_dir;
    app.RecordRecentFiles = false;
    app.KeepTaskText = false;
    const std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(file));
    try {
        if (LoadTask(app, path.parent_path(), PathToUtf8(path.filename())) != LoadOutcome::Loaded) {
            for (const std::string& line : app.Inventory.Lines())
                std::fprintf(stderr, "%s\n", line.c_str());
            std::fprintf(stderr, "zentyl-cli: cannot load task file '%s'\n", file.c_str());
            return Outcome::NotLoaded;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zentyl-cli: cannot read task file '%s': %s\n", file.c_str(),
                     e.what());
        return Outcome::NotLoaded;
    }
    app.Log.OnLine = [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    app.Log.ClearLog();
    app.Counters.Reset();
    app.task.DataTime = app.clock.Now();
    const Outcome outcome = Exchange(app, port_options);
    std::string synopsis;
    app.Log.LogRunSummary(app.task.DataTime, DateTime(), synopsis);
    const SaveResult saved = SaveTaskFile(app.task, app.Log.Lines(), app.clock.Now());
    if (!saved.Ok) {
        std::fprintf(stderr, "zentyl-cli: cannot save task file '%s': %s\n", file.c_str(),
                     saved.Error.c_str());
        return outcome == Outcome::UserStop ? outcome : Outcome::NotSaved;
    }
    return outcome;
}

}  // namespace

int RunTasks(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    RunArguments parsed;
    std::string error;
    if (!ParseArguments(args, parsed, error)) {
        std::fprintf(stderr, "zentyl-cli run: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    const std::filesystem::path exe_dir = CurrentExecutablePath(nullptr).parent_path();
    if (!parsed.ports.replace) parsed.ports.extra = ExtraPortsFromSettings(exe_dir);

    int argc = 1;
    char name[] = "zentyl-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication qt(argc, argv);
    g_stop = false;
    auto* previous_int = std::signal(SIGINT, RequestStop);
    auto* previous_term = std::signal(SIGTERM, RequestStop);

    int code = 0;
    for (const std::string& task : parsed.tasks) {
        const Outcome outcome = RunOneTask(task, parsed.ports, exe_dir);
        if (outcome == Outcome::UserStop) {
            code = 2;
            break;
        }
        if (outcome != Outcome::Passed) code = 1;
    }
    std::signal(SIGINT, previous_int);
    std::signal(SIGTERM, previous_term);
    return code;
}

}  // namespace zentyl::cli
