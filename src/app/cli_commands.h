#pragma once
#include <string>
#include <vector>

namespace zentyl::cli {

// One zentyl-cli command: its name, a line of help, and the routine that runs it with the
// arguments after the command name. The routine returns the process exit code.
struct Command {
    const char* name;
    const char* help;
    int (*run)(const std::vector<std::string>& args);
};

// The commands, in the order --help lists them. Each lives in its own cli_<name>.cpp.
const std::vector<Command>& Commands();

int RunInventory(const std::vector<std::string>& args);
int RunResave(const std::vector<std::string>& args);
int RunCommand(const std::vector<std::string>& args);

}  // namespace zentyl::cli
