#pragma once
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/ini_file.h"
#include "core/model/task.h"
#include "core/run/run_log.h"

namespace zentyl {

// What the desktop program holds for its whole life: the command line's flags, the settings
// file, the loaded task and its protocol. One object, handed by reference to the windows.
struct AppState {
    AppState(std::filesystem::path exe_dir, std::filesystem::path settings_file,
             std::vector<std::string> params);

    std::filesystem::path ExeDir;
    std::string AppTitle;
    std::vector<std::string> Params;  // the command line without the program name
    bool AutoMode = false;
    bool StartMinimised = false;
    IniFile Settings;
    std::vector<std::string> RecentList;
    std::vector<std::string> LaunchHistoryList;

    Task task;
    ByteCounters Counters;
    RunLog Log;
    // Set by every stop request (Esc, the run button while running, the tray menu); the run's
    // waits read it on the worker thread.
    std::atomic<bool> StopRequested{false};

    std::filesystem::path HelpFile() const { return ExeDir / "Zentyl.chm"; }
};

// "Zentyl Rev." + the short version of the build.
std::string MakeAppTitle();

}  // namespace zentyl
