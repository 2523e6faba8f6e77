#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/ini_file.h"

namespace zentyl {

inline constexpr int kRecentFilesMax = 16;

// The running program's executable (argv0 serves when the system cannot tell).
std::filesystem::path CurrentExecutablePath(const char* argv0);

// Where the settings file lives: "<product>.ini" beside the executable when that folder is
// writable (as operators expect), else in the user's configuration folder.
std::filesystem::path SettingsFilePath(const std::filesystem::path& exe_dir,
                                       const std::string& product_name);
// The user's configuration folder for the program ($XDG_CONFIG_HOME or ~/.config, /zentyl).
std::filesystem::path UserConfigDir();

// How a task is listed in RecentFiles: by name alone when it lies in the program folder, else
// by full path.
std::string RecentFileEntry(const std::filesystem::path& task_dir, const std::string& file_name,
                            const std::filesystem::path& exe_dir);
// Moves the entry to the top without duplicates (compared without regard to case), at most 16.
void PushRecentFile(std::vector<std::string>& list, const std::string& entry);
std::vector<std::string> ReadRecentFiles(const IniFile& settings);
// Erases section RecentFiles and writes the list as keys "1", "2", ...
void WriteRecentFiles(IniFile& settings, const std::vector<std::string>& list);

}  // namespace zentyl
