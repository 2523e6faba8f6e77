// zentyl-cli table [--aligned] TASK: the data table built after loading the task, as
// tab-separated text (UTF-8, CR LF line ends), or with --aligned as columns for a terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_task.h"
#include "core/run/table_app.h"
#include "core/table/table_text.h"

namespace zentyl::cli {

int RunTable(const std::vector<std::string>& args) {
    const bool aligned = !args.empty() && args[0] == "--aligned";
    if (args.size() != (aligned ? 2U : 1U)) {
        PrintError("usage: zentyl-cli table [--aligned] TASK");
        return kExitUsage;
    }
    HeadlessApp headless;
    DataTable table;
    TCalculator calculator;
    AttachTable(headless.app, table, calculator);
    const int code = LoadTaskArgument(headless.app, args.back());
    if (code != kExitOk) return code;
    const std::string text = aligned ? AlignedTableText(table) : TableText(table);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitTaskProblem;
}

}  // namespace zentyl::cli
