#pragma once
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/date_time.h"

namespace zentyl {

// std::fopen for a path: the path's own (wide) form on Windows, so names in any script open.
// `mode` is a plain fopen mode; "x" (fail when the file exists) is honoured everywhere.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// The whole content of a file as bytes. On failure returns nullopt and, when `error` is given,
// a one-line reason in UTF-8.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path,
                                         std::string* error = nullptr);

// Writes a file so that a crash or a full disk never leaves half of it: the bytes go to a
// temporary file in the same folder, which then replaces the target by a rename. The target's
// permission bits are kept.
class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(std::filesystem::path target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Ok() const { return file_ != nullptr && error_.empty(); }
    void Write(std::string_view bytes);
    // Flushes, syncs and renames over the target; false (and the target untouched) on failure.
    bool Commit();
    const std::string& Error() const { return error_; }

  private:
    void Fail(std::string reason);

    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::FILE* file_ = nullptr;
    std::string error_;
};

// One-call form of AtomicFileWriter.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error = nullptr);

// Read-only means the owner has no write permission (the portable form of the file attribute).
bool IsReadOnlyFile(const std::filesystem::path& path);
// Takes every write permission away; false when that failed.
bool MakeReadOnly(const std::filesystem::path& path);

// A file's modification time as a local date-time.
DateTime FileTimeToDateTime(std::filesystem::file_time_type t);

// The reason of the last failed C library call, for one-line messages.
std::string SystemErrorText(int error_number);

}  // namespace zentyl
