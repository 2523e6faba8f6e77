// zentyl-cli run [--ports LIST] [--trace] [--shift] [--ctrl] [--m] TASK...: runs the task files one
// after the other through the same driver as the desktop program, without the pauses meant for an
// operator watching a window, and prints the protocol as it grows.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_platform.h"
#include "app/cli_task.h"
#include "core/channels/port_names.h"
#include "core/model/text.h"
#include "core/run/auto_mode.h"
#include "core/run/session/run_session.h"

namespace zentyl::cli {
namespace {

// One text for both uses: --help prints it on stdout, a wrong command line on stderr.
constexpr const char* kRunUsage =
    "usage: zentyl-cli run [--ports LIST] [--trace] [--shift] [--ctrl] [--m] TASK...\n"
    "Runs each task file in turn, prints the protocol and saves the results into the task.\n"
    "  --ports LIST   search only these serial ports (names or device paths separated by\n"
    "                 commas or blanks) instead of the machine's serial ports; without it the\n"
    "                 settings file Zentyl.ini may add ports: section [Ports], key Extra\n"
    "  --trace        write every byte sent and received into TASK.trace beside the task file\n"
    "                 (also turned on by Zentyl.ini: section [Trace], key ENABLED=YES); "
    "zentyl-sim\n"
    "                 --replay plays such a file back as the device\n"
    "The desktop program reads three held keys when Run is pressed; here they are options:\n"
    "  --shift, --load-mailbox-requests\n"
    "                 (Shift) PLC-II: load every mailbox segment's meter request and status\n"
    "                 into the concentrators instead of reading the answers\n"
    "  --ctrl, --read-missing-answers\n"
    "                 (Ctrl) PLC-II: ask only for the segment answers the task does not hold yet\n"
    "  --m, --monthly-segments\n"
    "                 (M) PLC-II: mailboxes that GET_DATA_AUTO creates read the energy of the\n"
    "                 month (GET_ENERGY/M, GET_ENERGY.SUM/M) instead of the current energy\n"
    "Ctrl+C (or SIGTERM, or closing the console window) stops the run; what was gathered so\n"
    "far is still saved.\n"
    "Exit codes (the first that applies):\n"
    "  2  the run was stopped (Ctrl+C, SIGTERM), or the command line is wrong\n"
    "  1  a task was not loaded, not run (read-only), aborted, or its results could not be\n"
    "     stored (a failed save or CSV export)\n"
    "  3  every task passed, but a protocol counted errors (a concentrator not found, requests\n"
    "     left unanswered, ...): nothing or not everything was read\n"
    "  0  every task passed without an error in its protocol\n";

struct RunArgs {
    RunKeys keys;
    // Kept apart from the list itself, so that --ports with a list that yields no names still
    // differs from no --ports at all.
    bool ports_given = false;
    bool trace = false;
    std::vector<std::string> ports;
    std::vector<std::string> tasks;
};

// False (after a message) when the command line is wrong.
bool ParseRunArgs(const std::vector<std::string>& args, RunArgs& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--ports" || StartsWith(a, "--ports=")) {
            std::string list;
            if (a == "--ports") {
                if (i + 1 >= args.size()) {
                    std::fputs("zentyl-cli run: --ports needs a list of port names\n", stderr);
                    return false;
                }
                // The next argument is taken as the list whatever it looks like, and the index
                // moves past it so that it is not read again as a task.
                list = args[++i];
            } else {
                // Skips the eight characters of "--ports=", so "--ports=COM3,COM5" leaves
                // "COM3,COM5".
                list = a.substr(8);
            }
            out.ports_given = true;
            // Names are appended, so several --ports options add up.
            for (auto& name : SplitPortList(list))
                out.ports.push_back(std::move(name));
        } else if (a == "--trace") {
            out.trace = true;
        } else if (a == "--shift" || a == "--load-mailbox-requests") {
            out.keys.Shift = true;
        } else if (a == "--ctrl" || a == "--read-missing-answers") {
            out.keys.Ctrl = true;
        } else if (a == "--m" || a == "--monthly-segments") {
            out.keys.M = true;
        } else if (StartsWith(a, "-") && a != "-") {
            std::fprintf(stderr, "zentyl-cli run: unknown option '%s'\n", a.c_str());
            return false;
        } else {
            // Task names are taken from the working folder, as a shell user expects.
            std::error_code ec;
            const auto path = std::filesystem::absolute(PathFromUtf8(a), ec);
            // If the absolute path cannot be formed, the name is kept as typed and the task is
            // still attempted.
            out.tasks.push_back(ec ? a : PathToUtf8(path));
        }
    }
    if (out.tasks.empty()) {
        std::fputs("zentyl-cli run: no task file given\n", stderr);
        return false;
    }
    return true;
}

// Writes one line per task to stderr, which keeps stdout for the protocol alone. The tests follow
// the stages of a run, from loading to starting to finishing, and the first stage that was not
// passed decides the text.
void PrintOutcome(const AutoTaskRecord& task) {
    std::string what;
    if (!task.Loaded) {
        what = task.LoadError.empty() ? "not loaded" : "not loaded: " + task.LoadError;
    } else if (task.ReadOnly) {
        what = "read-only, loaded and not run";
    } else if (!task.Ran) {
        what = "not run";
    } else if (task.Report.Start != RunStart::Started) {
        what = "not run";
        if (!task.Report.FailureReason.empty()) what += ": " + task.Report.FailureReason;
    } else {
        what = std::string(OutcomeText(task.Report.Outcome));
        if (!task.Report.FailureReason.empty()) what += " (" + task.Report.FailureReason + ")";
        // Protocol errors and failures after the run are added to the outcome, not put in its
        // place, so a task that ran to its end can still show them.
        if (task.Report.ProtocolErrors > 0)
            what += "; ошибок в протоколе: " + std::to_string(task.Report.ProtocolErrors);
        for (const auto& failure : task.Report.PostRunFailures)
            what += "; " + failure;
    }
    std::fprintf(stderr, "zentyl-cli run: %s: %s\n", task.Parameter.c_str(), what.c_str());
}

int RunTasks(const std::vector<std::string>& args) {
    RunArgs parsed;
    // Help is recognised only as the sole argument; next to others, --help is refused as an
    // unknown option.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kRunUsage, stdout);
        return 0;
    }
    // Parsed before the platform is created, so a wrong command line is reported even where the
    // platform layer is unavailable.
    if (!ParseRunArgs(args, parsed)) {
        std::fputs(kRunUsage, stderr);
        return 2;
    }
    // Declared ahead of the session so that it is destroyed after it: the session is handed the
    // platform's port, lister and socket.
    std::unique_ptr<CliPlatform> platform;
    try {
        platform = std::make_unique<CliPlatform>();
    } catch (const PlatformUnavailable& e) {
        std::fprintf(stderr, "zentyl-cli run: %s\n", e.what());
        return kAutoModeTaskFailed;
    }

    // A command-line run leaves the desktop program's recent-files list alone.
    HeadlessApp headless;
    AppContext& app = headless.app;
    // Set before the session starts, so each protocol line is shown as it is logged; the flush
    // after every line lets a reader on a pipe follow the run.
    app.Log.OnLine = [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };

    RunState state;
    state.AutoMode = true;
    RunSession session(app, state,
                       ExchangePlatform{platform->Port(), platform->Lister(), platform->Tcp()});
    session.AutoRunKeys = parsed.keys;
    session.TraceTraffic = parsed.trace;
    if (parsed.ports_given) {
        // Replacement is switched on by the option, not by the number of names found.
        session.PortOptions.replace = true;
        session.PortOptions.replacement = parsed.ports;
    }
    // Needs the state to exist already, since a stop request is written straight into its flag.
    // From here on Ctrl+C no longer ends the process; the run has to notice the flag.
    platform->RouteStopTo(state.StopRequested);

    const AutoModeResult result = RunAutoMode(parsed.tasks, state, session.GetPump(),
                                              session.MakeAutoModeHooks(), AutoModeOptions{0, 100});
    // Must come before the return: state is declared after platform and so destroyed first, and
    // the release in the platform's destructor would leave a moment when a signal could write to a
    // flag that is gone. It also lets Ctrl+C end the program during the summary.
    platform->ReleaseStop();
    for (const AutoTaskRecord& task : result.Tasks)
        PrintOutcome(task);
    if (result.Stopped) std::fputs("zentyl-cli run: stopped\n", stderr);
    // The code is worked out from the result of all tasks together, so one command line gives one
    // code however many files it names.
    return AutoModeExitCode(result);
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
    return RunTasks(args);
}

}  // namespace zentyl::cli
