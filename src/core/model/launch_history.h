#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/date_time.h"

namespace zentyl {

inline constexpr int kLaunchHistoryMax = 64;
inline constexpr const char* kLaunchHistoryFileName = "LaunchHistory.ini";
inline constexpr const char* kLaunchHistorySection = "LaunchHistory";

// The values of section LaunchHistory of LaunchHistory.ini in the task folder, in file order,
// each the text after its key's "=". A missing or unreadable file gives an empty list; for one
// that is there and cannot be read (a folder, a pipe) `problem` receives a one-line warning.
std::vector<std::string> ReadLaunchHistory(const std::filesystem::path& task_dir,
                                           std::string* problem = nullptr);

// Replaces the section with keys "1".."n" (at most 64, the first of the list); false on failure.
bool WriteLaunchHistory(const std::filesystem::path& task_dir,
                        const std::vector<std::string>& lines, std::string* error = nullptr);

// Puts a run's line on top and drops what exceeds the limit.
void AddLaunchHistoryLine(std::vector<std::string>& lines, std::string line);

// A run's first field: "dd.mm.yyyy hh.mm".
std::string FormatLaunchStart(DateTime start);

}  // namespace zentyl
