#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace zentyl {

// Where a task file lies: its folder and its bare file name (UTF-8).
struct TaskLocation {
    std::filesystem::path Folder;
    std::string FileName;
};

// Splits what the operator chose (a bare name, a relative or a full path) into folder and name.
// A bare name lies in `base`, a relative path below it. Every way of choosing a task goes
// through here, so the task's folder (history, archive, D-L-T) is always the file's own.
TaskLocation SplitTaskPath(const std::filesystem::path& base, std::string_view chosen);

// A task named on the command line or picked in a file dialog: a bare name lies in the
// program's folder; a path with folders is the shell's, relative to the working folder.
TaskLocation LocateTaskArgument(const std::filesystem::path& exe_dir, std::string_view argument);

}  // namespace zentyl
