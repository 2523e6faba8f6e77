#include "core/model/command_line.h"

namespace zentyl {

StartOptions ParseCommandLine(const std::vector<std::string>& args) {
    StartOptions o;
    o.AutoMode = !args.empty();
    for (const std::string& a : args) {
        if (a == "/rh") o.StartMinimised = true;
        if (a.empty() || a[0] != '/') o.TaskFiles.push_back(a);
    }
    return o;
}

}  // namespace zentyl
