// zentyl-cli resave TASK: loads the task and saves it again (writer and archive copy).
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_task.h"
#include "core/run/task_saver.h"

namespace zentyl::cli {

int RunResave(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        PrintError("usage: zentyl-cli resave TASK");
        return kExitUsage;
    }
    HeadlessApp& headless = ProgramState();
    AppContext& app = headless.app;
    const int code = LoadTaskArgument(app, args[0]);
    if (code != kExitOk) return code;
    // The desktop program's save, so the protocol gets the same notes; they are shown on stderr.
    const SaveResult saved = SaveTaskAndLog(app.task, app.Log, app.clock.Now());
    for (const auto* lines : {&saved.Notes, &saved.Warnings}) {
        for (const std::string& line : *lines)
            PrintError(line);
    }
    if (!saved.Ok) {
        PrintError(saved.Error);
        return kExitSaveFailed;
    }
    return kExitOk;
}

}  // namespace zentyl::cli
