#include "core/model/file_io.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "core/model/text.h"

namespace zentyl {
namespace fs = std::filesystem;

std::string SystemErrorText(int error_number) {
    return std::generic_category().message(error_number);
}

std::FILE* OpenFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
    // The C runtime's fopen takes the ANSI code page, and not every runtime knows "x": open
    // by the wide name, with O_EXCL for "x".
    std::wstring wide_mode;
    bool exclusive = false;
    for (const char* m = mode; *m; ++m) {
        if (*m == 'x') {
            exclusive = true;
        } else {
            wide_mode += static_cast<wchar_t>(*m);
        }
    }
    if (!exclusive) return ::_wfopen(path.c_str(), wide_mode.c_str());
    int flags = _O_CREAT | _O_EXCL | _O_BINARY | _O_WRONLY;
    if (wide_mode.find(L'+') != std::wstring::npos) flags = (flags & ~_O_WRONLY) | _O_RDWR;
    const int fd = ::_wopen(path.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* f = ::_wfdopen(fd, wide_mode.c_str());
    if (!f) ::_close(fd);
    return f;
#else
    return std::fopen(path.c_str(), mode);
#endif
}

std::optional<std::string> ReadFileBytes(const fs::path& path, std::string* error) {
    auto fail = [&](int err) -> std::optional<std::string> {
        if (error) *error = SystemErrorText(err);
        return std::nullopt;
    };
    std::error_code ec;
    if (fs::is_directory(path, ec)) return fail(EISDIR);
    std::FILE* f = OpenFile(path, "rb");
    if (!f) return fail(errno);
    std::string bytes;
    const auto size = fs::file_size(path, ec);
    if (!ec) bytes.reserve(static_cast<std::size_t>(size));
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    const bool bad = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (bad) return fail(err ? err : EIO);
    return bytes;
}

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(std::move(target)) {
    // A random suffix keeps two writers of the same folder apart; "x" refuses an existing name.
    std::random_device rd;
    for (int attempt = 0; attempt < 8 && !file_; ++attempt) {
        temp_ = target_;
        temp_ += ".~" + IntToHex32(static_cast<std::int32_t>(rd())) + ".tmp";
        file_ = OpenFile(temp_, "wbx");
        if (!file_ && errno != EEXIST) break;
    }
    if (!file_) {
        error_ = SystemErrorText(errno);
        temp_.clear();
        return;
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (file_) std::fclose(file_);
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
}

void AtomicFileWriter::Fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason);
}

void AtomicFileWriter::Write(std::string_view bytes) {
    if (!Ok() || bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        Fail(SystemErrorText(errno));
    }
}

bool AtomicFileWriter::Commit() {
    if (!file_) return false;
    if (error_.empty() && std::fflush(file_) != 0) Fail(SystemErrorText(errno));
#ifndef _WIN32
    if (error_.empty() && ::fsync(fileno(file_)) != 0) Fail(SystemErrorText(errno));
#endif
    if (std::fclose(file_) != 0) Fail(SystemErrorText(errno));
    file_ = nullptr;
    if (!error_.empty()) return false;
    std::error_code ec;
    const auto status = fs::status(target_, ec);
    if (!ec && fs::exists(status)) {
        // A rename would replace even a file without write permission; read-only must hold.
        if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
            Fail(SystemErrorText(EACCES));
            return false;
        }
        fs::permissions(temp_, status.permissions(), ec);
    }
    fs::rename(temp_, target_, ec);
    if (ec) {
        Fail(ec.message());
        return false;
    }
    temp_.clear();
    return true;
}

bool WriteFileAtomically(const fs::path& path, std::string_view bytes, std::string* error) {
    AtomicFileWriter writer(path);
    writer.Write(bytes);
    const bool ok = writer.Commit();
    if (!ok && error) *error = writer.Error();
    return ok;
}

DateTime FileTimeToDateTime(fs::file_time_type t) {
    using namespace std::chrono;
    return LocalDateTime(time_point_cast<system_clock::duration>(file_clock::to_sys(t)));
}

bool IsReadOnlyFile(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return false;
    return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

bool MakeReadOnly(const fs::path& path) {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
    return !ec;
}

}  // namespace zentyl
