// zentyl-cli table TASK: the data table built after loading the task, as tab-separated text
// (UTF-8, CR LF line ends).
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_task.h"
#include "core/run/table_app.h"
#include "core/table/table_text.h"

namespace zentyl::cli {

int RunTable(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        PrintError("usage: zentyl-cli table TASK");
        return kExitUsage;
    }
    HeadlessApp headless;
    DataTable table;
    TCalculator calculator;
    AttachTable(headless.app, table, calculator);
    const int code = LoadTaskArgument(headless.app, args[0]);
    if (code != kExitOk) return code;
    const std::string text = TableText(table);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitTaskProblem;
}

}  // namespace zentyl::cli
