#pragma once
// Files a COMMAND names with its FILE key (firmware, segment templates).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zentyl {

class TNode;

// FILE with its surrounding quotes removed; either separator names a folder, so task files
// written on Windows keep working; a name without a folder, or a relative path, is taken in
// the task folder. Empty when FILE is empty.
std::filesystem::path CommandFilePath(const std::filesystem::path& task_dir, const TNode& command);

// The lines of a regular file as bytes, or nothing when it is missing or unreadable.
std::optional<std::vector<std::string>> ReadFileLines(const std::filesystem::path& path);

// "Файл '<path>' не найден!"
std::string FileNotFoundText(const std::filesystem::path& path);

}  // namespace zentyl
