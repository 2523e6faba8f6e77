// zentyl-cli export-asq TASK [--folder DIR]: writes the utility's ASQ import file of the loaded
// task (into DIR, else the task's ASQ_FOLDER, else the program folder) and prints its path.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_task.h"
#include "core/model/text.h"
#include "core/run/table_app.h"
#include "core/table/asq_export.h"

namespace zentyl::cli {

// Prints the path on stdout only after the file is written; a usage, load or write failure returns
// its own exit code instead.
int RunExportAsq(const std::vector<std::string>& args) {
    std::optional<std::string> task_argument, folder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A second --folder, or one with no value after it, fails this test and ends in the usage
        // branch below, as does a second task.
        if (args[i] == "--folder" && i + 1 < args.size() && !folder) {
            folder = args[++i];
        } else if (!task_argument && !StartsWith(args[i], "--")) {
            task_argument = args[i];
        } else {
            // An empty task_argument is the one sign of a wrong command line, so a task already
            // taken is cleared too.
            task_argument.reset();
            break;
        }
    }
    if (!task_argument) {
        PrintError("usage: zentyl-cli export-asq TASK [--folder DIR]");
        return kExitUsage;
    }
    HeadlessApp headless;
    DataTable table;
    TCalculator calculator;
    AttachTable(headless.app, table, calculator);
    const int code = LoadTaskArgument(headless.app, *task_argument);
    if (code != kExitOk) return code;
    AppContext& app = headless.app;
    try {
        const DateTime now = app.clock.Now();
        const auto path = folder ? WriteAsqFileTo(app.task, now, PathFromUtf8(*folder))
                                 : WriteAsqFile(app.task, now, app.ExeDir);
        std::printf("%s\n", PathToUtf8(path).c_str());
    } catch (const std::exception& e) {
        PrintError(e.what());
        return kExitSaveFailed;
    }
    // Flushing here lets a failed write of the buffered path still change the exit code.
    return std::fflush(stdout) == 0 ? kExitOk : kExitSaveFailed;
}

}  // namespace zentyl::cli
