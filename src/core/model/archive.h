#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/model/task.h"
#include "core/platform/date_time.h"

namespace zentyl {

// "Архив " + the task file's name without its extension: the folder beside the task file that
// holds its read-only, stamped copies.
std::filesystem::path ArchiveFolder(const Task& task);
// The task file name cut at the first occurrence of its extension, trimmed.
std::string TaskBaseName(std::string_view task_file_name);
// "[YYYY-MM-DD-hhmm] " of the time.
std::string ArchiveStamp(DateTime t);

// Copies the saved task file into the archive as stamp + name and makes the copy read-only. An
// existing read-only copy of that name stays as it was. False with a reason on failure.
bool ArchiveTaskFile(const Task& task, std::filesystem::path& copy, std::string& error);

struct ArchiveRow {
    std::string DateText;  // "Master-file", or dd.mm.yyyy hh:mm from the copy's stamp
    std::string SizeText;  // "****" for the task file, else bytes
    std::string FileText;  // full path, UTF-8
    int Image = 2;         // 1 for the task file itself, 2 for a copy
};

// The archive list: nullopt when an archive copy is loaded (the list stays as it was), an empty
// list when the task has no archive (the tab is hidden), else the task file's row and then one
// row per copy, newest first.
std::optional<std::vector<ArchiveRow>> ListArchives(const Task& task);

}  // namespace zentyl
