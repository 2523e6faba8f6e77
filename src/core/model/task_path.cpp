/*
 * Turns the path given for a task into a folder and a file name, resolving a relative path against
 * a base folder or the working folder.
 */
#include "core/model/task_path.h"

#include "core/model/text.h"

namespace zentyl {

TaskLocation SplitTaskPath(const std::filesystem::path& base, std::string_view chosen) {
    const std::filesystem::path path = PathFromUtf8(chosen);
    TaskLocation location;
    location.FileName = PathToUtf8(path.filename());
    if (path.is_absolute()) {
        location.Folder = path.parent_path().lexically_normal();
    } else if (path.has_parent_path()) {
        location.Folder = (base / path.parent_path()).lexically_normal();
    } else {
        location.Folder = base;
    }
    return location;
}

TaskLocation LocateTaskArgument(const std::filesystem::path& exe_dir, std::string_view argument) {
    const std::filesystem::path given = PathFromUtf8(argument);
    // Neither case needs the working folder: a bare name falls to exe_dir, a full path ignores it.
    if (!given.has_parent_path() || given.is_absolute()) return SplitTaskPath(exe_dir, argument);
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(given, ec);
    // If the full path cannot be formed, the relative one is taken below exe_dir.
    return SplitTaskPath(exe_dir, PathToUtf8(ec ? given : full));
}

}  // namespace zentyl
