#pragma once
#include <filesystem>
#include <string>

namespace zentyl {

// Rewrites the obsolete keywords of a task file's bytes in place (per line, first occurrence of
// each old text, pairs in their fixed order). Lines are kept with their breaks made CR LF; lone
// CRs stay where they are. Returns whether anything changed (the bytes are untouched if not).
bool MigrateTaskBytes(std::string& bytes);

// Upgrades the task file on disk; a read-only file, or one that needs no change, is left
// untouched (its time stamp too). Throws TaskReadError when it cannot be read or written.
bool MigrateTaskFile(const std::filesystem::path& path, bool read_only);

}  // namespace zentyl
