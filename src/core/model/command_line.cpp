#include "core/model/command_line.h"

namespace zentyl {

StartOptions ParseCommandLine(const std::vector<std::string>& args) {
    StartOptions o;
    o.AutoMode = !args.empty();
    for (const std::string& a : args) {
        if (a == "/rh") o.StartMinimised = true;
        // A switch is "/" and a word ("/rh"); an absolute path of this platform also begins
        // with "/" but holds another one, and is a task file.
        const bool is_switch = !a.empty() && a[0] == '/' && a.find('/', 1) == std::string::npos;
        if (!is_switch) o.TaskFiles.push_back(a);
    }
    return o;
}

}  // namespace zentyl
