/*
 * Resolves the file a command names and reads it as lines. Finding the path and reading are
 * separate steps, and each reports failure through its return value: an empty path, or no lines.
 */
#include "core/plc1/command_file.h"

#include "core/model/file_io.h"
#include "core/model/node.h"
#include "core/model/text.h"

namespace zentyl {
namespace {

std::string Unquoted(std::string text) {
    // The second emptiness test is needed because a text of a single quote is already empty after
    // the first step.
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
    return text;
}

}  // namespace

std::filesystem::path CommandFilePath(const std::filesystem::path& task_dir, const TNode& command) {
    const std::string file = Unquoted(command.GetProp("FILE", ""));
    if (file.empty()) return {};
    std::filesystem::path path = PathFromUtf8(ReplaceAll(file, "\\", "/"));
    if (path.is_relative()) path = task_dir / path;
    return path;
}

std::optional<std::vector<std::string>> ReadFileLines(const std::filesystem::path& path) {
    std::error_code ec;
    // With the error code a path that cannot be examined counts as no file instead of throwing,
    // and a folder is turned away before the read.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    return SplitLines(*bytes);
}

std::string FileNotFoundText(const std::filesystem::path& path) {
    return "Файл '" + PathToUtf8(path) + "' не найден!";
}

}  // namespace zentyl
