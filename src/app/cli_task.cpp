/*
 * Sets up the state a command runs on and turns a task argument into a loaded task or an exit
 * code. A refused load and a thrown one end alike: one line on stderr and kExitTaskProblem.
 */
#include "app/cli_task.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "core/model/settings.h"
#include "core/model/task_reader.h"
#include "core/model/text.h"
#include "core/run/session/engine.h"

namespace zentyl::cli {
namespace fs = std::filesystem;

// ui is declared ahead of app in HeadlessApp, so it already exists when app is constructed from
// it.
HeadlessApp::HeadlessApp() : app(SystemClock(), ui) {
    app.ExeDir = CurrentExecutablePath(nullptr).parent_path();
    app.RecordRecentFiles = false;
    app.KeepTaskText = false;
    SetUpEngine(app);
}

HeadlessApp& ProgramState() {
    static HeadlessApp* const state = new HeadlessApp;
    return *state;
}

void PrintError(const std::string& text) {
    std::fprintf(stderr, "zentyl-cli: %s\n", text.c_str());
}

int LoadTaskArgument(AppContext& app, const std::string& task_argument) {
    std::error_code ec;
    fs::path path = fs::absolute(PathFromUtf8(task_argument), ec);
    // Without an absolute form the argument is used as typed, and a bare file name then has an
    // empty parent path.
    if (ec) path = PathFromUtf8(task_argument);
    try {
        const LoadOutcome outcome = LoadTask(app, path.parent_path(), PathToUtf8(path.filename()));
        if (outcome == LoadOutcome::Loaded) return kExitOk;
        PrintError(app.Inventory.Lines().empty() ? "не удалось загрузить задание"
                                                 : app.Inventory.Lines().back());
    } catch (const TaskReadError& e) {
        PrintError(e.what());
    } catch (const std::bad_alloc&) {
        // The text of bad_alloc would not tell which task was too large, so this handler stands
        // before the general one.
        PrintError("недостаточно памяти для файла задания '" + PathToUtf8(path) + "'");
    } catch (const std::exception& e) {
        PrintError(e.what());
    }
    return kExitTaskProblem;
}

}  // namespace zentyl::cli
