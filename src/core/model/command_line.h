#pragma once
#include <string>
#include <vector>

namespace zentyl {

// What the command line asks for: any parameter means auto mode; "/rh" (exactly) starts hidden;
// parameters not starting with "/" are task files, run in order.
struct StartOptions {
    bool AutoMode = false;
    bool StartMinimised = false;
    std::vector<std::string> TaskFiles;
};

StartOptions ParseCommandLine(const std::vector<std::string>& args);

}  // namespace zentyl
