#pragma once
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/platform/date_time.h"

namespace zentyl {

// std::fopen for a path: the path's own (wide) form on Windows, so names in any script open.
// `mode` is a plain fopen mode; "x" (fail when the file exists) is honoured everywhere.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// The reason given for a path that is not a regular file (a folder, a device, a pipe): such a
// file could block the reader or never end, so the program reads only regular files.
inline constexpr std::string_view kNotARegularFile = "это не обычный файл";

// "Внимание! Файл '<path>' не прочитан: <reason>." — the one-line warning for a companion file
// of a task that is there but cannot be read.
std::string UnreadFileWarning(const std::filesystem::path& path, const std::string& reason);

// Whether the path (symbolic links followed) names a regular file.
bool IsRegularFile(const std::filesystem::path& path);

// The whole content of a regular file as bytes. On failure (also for anything that is not a
// regular file) returns nullopt and, when `error` is given, a one-line reason in UTF-8.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path,
                                         std::string* error = nullptr);

// Writes a file so that a crash or a full disk never leaves half of it: the bytes go to a
// temporary file in the same folder, which then replaces the target by a rename. The target's
// permission bits are kept. A symbolic link stays a link: the file it points to is written.
// After a rename, temporary files of the same target that a killed save left behind, older than
// ten minutes, are removed.
// Where no new file can be created beside an existing target (a folder in which only that file
// may be written), the target is rewritten in place instead, and WroteInPlace() says so.
class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(std::filesystem::path target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Ok() const { return (file_ != nullptr || in_place_) && error_.empty(); }
    void Write(std::string_view bytes);
    // Flushes, syncs and renames over the target; false (and the target untouched) on failure.
    bool Commit();
    const std::string& Error() const { return error_; }
    bool WroteInPlace() const { return in_place_; }
    // Why the temporary file could not be created, when the target was written in place.
    const std::string& InPlaceReason() const { return in_place_reason_; }

  private:
    void Fail(std::string reason);
    bool CommitInPlace();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::FILE* file_ = nullptr;
    std::string error_;
    bool in_place_ = false;
    std::string in_place_reason_;
    std::string pending_;  // in place: the whole text, written only when committed
};

// Flushes a written file to the disk (fsync); false when it could not be opened or synced.
bool SyncFile(const std::filesystem::path& path);

// One-call form of AtomicFileWriter.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error = nullptr);

// Read-only means the owner has no write permission (the portable form of the file attribute).
bool IsReadOnlyFile(const std::filesystem::path& path);
// Takes every write permission away; false when that failed.
bool MakeReadOnly(const std::filesystem::path& path);

// A file's modification time as a local date-time.
DateTime FileTimeToDateTime(std::filesystem::file_time_type t);

// The reason of a failed system call (an errno value), in Russian, for one-line messages.
std::string SystemErrorText(int error_number);
// The same for an error code of the file system library.
std::string ErrorCodeText(const std::error_code& ec);

}  // namespace zentyl
