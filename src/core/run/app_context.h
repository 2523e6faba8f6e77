#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/log/run_log.h"
#include "core/model/archive.h"
#include "core/model/command_line.h"
#include "core/model/ini_file.h"
#include "core/model/task.h"
#include "core/model/version.h"
#include "core/platform/clock.h"
#include "core/platform/ui.h"
#include "core/run/text_view.h"

namespace zentyl {

// Background of the inventory, task text and protocol views.
enum class ViewColour { Window, ReadOnlyGrey, AutoModeYellow };

// The program-wide state of one program run: the loaded task, the protocol and its counters,
// the text views, the settings. Created once by each program (and fresh by each test) and
// handed on by reference; the clock and the Ui belong to whoever created it.
struct AppContext {
    AppContext(Clock& clock, Ui& ui) : clock(clock), ui(ui) {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Clock& clock;
    Ui& ui;

    AppVersion Version = BuildVersion();
    std::filesystem::path ExeDir;
    StartOptions Start;  // AutoMode, StartMinimised, task files

    Task task;
    ByteCounters Counters;
    RunLog Log{clock, Counters};
    TextView Inventory;
    TextView DatText;
    ViewColour Colour = ViewColour::Window;

    IniFile Settings;  // Zentyl.ini
    std::vector<std::string> RecentList;
    std::vector<std::string> LaunchHistoryList;
    // The archive list as last built; nullopt while an archive copy is loaded.
    std::optional<std::vector<ArchiveRow>> Archives;

    // What a load does besides the task model. A headless inventory neither records the task in
    // the settings nor keeps the task text.
    bool RecordRecentFiles = true;
    bool KeepTaskText = true;

    // Seams for the parts that come later: the table rebuilds itself from the new trees (and
    // resets its sort state) after every load.
    std::function<void(AppContext&)> BuildTable;
};

}  // namespace zentyl
