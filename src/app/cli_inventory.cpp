// zentyl-cli inventory TASK: the inventory view's lines, then the stored protocol (UTF-8).
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_task.h"

namespace zentyl::cli {

namespace {
// Joins lines into blocks so that a long protocol does not cost one write per line.
void PrintLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
        // Tested after a whole line is added, so a block goes out once it passes 65536 bytes and
        // never splits a line.
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}
}  // namespace

int RunInventory(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        PrintError("usage: zentyl-cli inventory TASK");
        return kExitUsage;
    }
    HeadlessApp& headless = ProgramState();
    const int code = LoadTaskArgument(headless.app, args[0]);
    if (code != kExitOk) return code;
    PrintLines(headless.app.Inventory.Lines());
    PrintLines(headless.app.Log.Lines());
    // The flush comes before the exit code is chosen, so output that cannot be delivered is not
    // reported as success.
    return std::fflush(stdout) == 0 ? kExitOk : kExitTaskProblem;
}

}  // namespace zentyl::cli
