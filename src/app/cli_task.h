#pragma once
#include <memory>
#include <string>

#include "core/platform/ui.h"
#include "core/run/app_context.h"
#include "core/run/task_loader.h"

namespace zentyl::cli {

// Exit codes shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitTaskProblem = 1;  // missing, unreadable or unreadable half-way
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSaveFailed = 3;

// A headless program state with the system clock, set up through the engine's one start-up
// path: no settings are recorded and the task text is not kept.
struct HeadlessApp {
    HeadlessUi ui;
    AppContext app;
    HeadlessApp();
};

// The program state of this run. It lives until the process ends and is never torn down:
// freeing a large task's tree object by object costs a good part of a command's time, and the
// system takes the memory back at once.
HeadlessApp& ProgramState();

// Loads the task named on the command line. On failure prints one line to stderr and returns
// the exit code; kExitOk when the task is loaded.
int LoadTaskArgument(AppContext& app, const std::string& task_argument);

// "zentyl-cli: " + text + a line break, on stderr.
void PrintError(const std::string& text);

}  // namespace zentyl::cli
