/*
 * Picks the command named by the first argument and returns its exit code as the program's. One
 * table serves both the help text and the dispatch, so an entry added there appears in both.
 * Arguments come through ProgramArguments rather than straight from argv, and a command receives
 * only those after its name.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_platform.h"

namespace zentyl::cli {

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"inventory", "TASK: print the task's inventory, then its stored protocol", RunInventory},
        {"resave", "TASK: load the task and save it again (with an archive copy)", RunResave},
        {"run",
         "[--ports LIST] [--shift] [--ctrl] [--m] TASK...: run the tasks, print the protocol, "
         "save the results",
         RunCommand},
        {"table", "[--aligned] TASK: print the data table built after loading (tab-separated)",
         RunTable},
        {"export-asq", "TASK [--folder DIR]: write the ASQ import file, print its path",
         RunExportAsq},
    };
    return commands;
}

}  // namespace zentyl::cli

namespace {

void PrintUsage(std::FILE* out) {
    std::fputs("usage: zentyl-cli COMMAND [OPTIONS] TASK...\ncommands:\n", out);
    // The names are padded to ten characters, the length of "export-asq"; a longer name would push
    // its help text out of line.
    for (const auto& c : zentyl::cli::Commands())
        std::fprintf(out, "  %-10s %s\n", c.name, c.help);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = zentyl::cli::ProgramArguments(argc, argv);
    const std::string first = args.empty() ? "" : args[0];
    if (first.empty() || first == "--help" || first == "-h") {
        // Asking for help is a success on stdout; giving no command is an error, with the same
        // text on stderr and code 2.
        PrintUsage(first.empty() ? stderr : stdout);
        return first.empty() ? 2 : 0;
    }
    for (const auto& c : zentyl::cli::Commands()) {
        if (first == c.name) return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    std::fprintf(stderr, "zentyl-cli: unknown command '%s' (see zentyl-cli --help)\n",
                 first.c_str());
    return 2;
}
