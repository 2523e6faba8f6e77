/*
 * Sets up the program's state from the command line: any parameter turns automatic mode on, and an
 * exact "/rh" also asks for a minimised start.
 */
#include "gui/app_state.h"

#include "core/platform/clock.h"

namespace zentyl {

std::string MakeAppTitle() { return "Zentyl Rev.0.1"; }

AppState::AppState(std::filesystem::path exe_dir, std::filesystem::path settings_file,
                   std::vector<std::string> params)
    : ExeDir(std::move(exe_dir)),
      AppTitle(MakeAppTitle()),
      Params(std::move(params)),
      Settings(std::move(settings_file)),
      Log(SystemClock(), Counters) {
    // The argument params has been moved from by now, so the member is read.
    AutoMode = !Params.empty();
    for (const std::string& p : Params) {
        if (p == "/rh") StartMinimised = true;
    }
}

}  // namespace zentyl
