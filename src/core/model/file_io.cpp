#include "core/model/file_io.h"

#include <cctype>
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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/model/text.h"

namespace zentyl {
namespace fs = std::filesystem;

std::string SystemErrorText(int error_number) {
    // The operator reads Russian; the reasons a file operation meets in practice are named here,
    // any other keeps the system's own text beside its number.
    switch (error_number) {
        case ENOENT:
            return "файл или папка не найдены";
        case EACCES:
            return "нет прав доступа";
        case EPERM:
            return "операция не разрешена";
        case ENOSPC:
            return "на диске нет места";
#ifdef EDQUOT
        case EDQUOT:
            return "превышена дисковая квота";
#endif
        case EROFS:
            return "диск доступен только для чтения";
        case EISDIR:
            return "это папка";
        case ENOTDIR:
            return "часть пути не является папкой";
        case EEXIST:
            return "файл уже существует";
        case EIO:
            return "ошибка ввода-вывода";
        case ENAMETOOLONG:
            return "слишком длинное имя файла";
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case EBUSY:
            return "файл занят";
        case EXDEV:
            return "файлы на разных дисках";
        case ENOTEMPTY:
            return "папка не пуста";
#ifdef ELOOP
        case ELOOP:
            return "слишком много символических ссылок";
#endif
        case EFBIG:
            return "файл слишком велик";
        case ENOMEM:
            return "недостаточно памяти";
        case EINVAL:
            return "недопустимый параметр";
        default:
            break;
    }
    return "системная ошибка " + IntToStr(error_number) + " (" +
           std::generic_category().message(error_number) + ")";
}

std::string ErrorCodeText(const std::error_code& ec) {
    bool errno_value = ec.category() == std::generic_category();
#ifndef _WIN32
    // Off Windows the system's codes are errno values too.
    errno_value = errno_value || ec.category() == std::system_category();
#endif
    return errno_value ? SystemErrorText(ec.value()) : ec.message();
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

std::string UnreadFileWarning(const fs::path& path, const std::string& reason) {
    return "Внимание! Файл '" + PathToUtf8(path) + "' не прочитан: " + reason + ".";
}

bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::optional<std::string> ReadFileBytes(const fs::path& path, std::string* error) {
    auto fail = [&](std::string reason) -> std::optional<std::string> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
#ifdef _WIN32
    std::error_code ec;
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) {
        return fail(std::string(kNotARegularFile));
    }
    std::FILE* f = OpenFile(path, "rb");
    if (!f) return fail(SystemErrorText(errno));
    std::string bytes;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    const bool bad = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (bad) return fail(SystemErrorText(err ? err : EIO));
    return bytes;
#else
    // Opened without blocking (a pipe without a writer would wait for one), then checked on the
    // open descriptor, so a name swapped in between cannot slip a device past the check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(SystemErrorText(errno));
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(SystemErrorText(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(std::string(kNotARegularFile));
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int err = errno;
            ::close(fd);
            return fail(SystemErrorText(err));
        }
    }
    ::close(fd);
    return bytes;
#endif
}

namespace {

// The file a path ends at once its symbolic links are followed (also a link to a file that does
// not exist yet). A rename over the link would replace the link and leave the file unchanged.
fs::path ResolveLinks(fs::path path) {
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(path, ec); ++hops) {
        const fs::path to = fs::read_symlink(path, ec);
        if (ec) break;
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    return path;
}

// Makes a rename in the folder last through a power cut (POSIX; Windows has no folder handle
// for this and its rename is journalled with the file).
void SyncFolder(const fs::path& folder) {
#ifndef _WIN32
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    (void)folder;
#endif
}

// A temporary file of this writer's naming: the target's name + ".~" + 8 hexadecimal digits
// + ".tmp".
bool IsTemporaryOf(const std::string& name, const std::string& target) {
    if (name.size() != target.size() + 14 || name.compare(0, target.size(), target) != 0 ||
        name.compare(target.size(), 2, ".~") != 0 || name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    for (std::size_t i = target.size() + 2; i < name.size() - 4; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// Temporary files a killed or powered-off save left beside the target: removed once they are
// old enough that no save of another program can still be writing them.
void RemoveStaleTemporaries(const fs::path& target) {
    constexpr auto kStale = std::chrono::minutes(10);
    std::error_code ec;
    const std::string name = PathToUtf8(target.filename());
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(target.parent_path().empty() ? "." : target.parent_path(), ec),
         end;
         !ec && it != end; it.increment(ec)) {
        if (!IsTemporaryOf(PathToUtf8(it->path().filename()), name)) continue;
        std::error_code time_ec;
        const auto written = fs::last_write_time(it->path(), time_ec);
        if (!time_ec && now - written > kStale) fs::remove(it->path(), time_ec);
    }
}

}  // namespace

bool SyncFile(const fs::path& path) {
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    (void)path;
    return true;
#endif
}

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(ResolveLinks(std::move(target))) {
    std::error_code ec;
    const auto status = fs::status(target_, ec);
    const bool exists = !ec && fs::exists(status);
    if (exists && !fs::is_regular_file(status)) {
        error_ = std::string(kNotARegularFile);
        return;
    }
    // A random suffix keeps two writers of the same folder apart; "x" refuses an existing name.
    std::random_device rd;
    for (int attempt = 0; attempt < 8 && !file_; ++attempt) {
        temp_ = target_;
        temp_ += ".~" + IntToHex32(static_cast<std::int32_t>(rd())) + ".tmp";
        file_ = OpenFile(temp_, "wbx");
        if (!file_ && errno != EEXIST) break;
    }
    if (!file_) {
        const int err = errno;
        temp_.clear();
        if (exists) {
            in_place_ = true;
            in_place_reason_ = SystemErrorText(err);
        } else {
            error_ = SystemErrorText(err);
        }
        return;
    }
    // Callers hand over whole texts or large pieces of one: they go to the file as they are,
    // without another copy into a stream buffer.
    std::setvbuf(file_, nullptr, _IONBF, 0);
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
    if (in_place_) {
        pending_.append(bytes);
        return;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        Fail(SystemErrorText(errno));
    }
}

bool AtomicFileWriter::CommitInPlace() {
    if (!error_.empty()) return false;
    if (IsReadOnlyFile(target_)) {
        Fail(SystemErrorText(EACCES));
        return false;
    }
    // Opened without truncating: a file that cannot be opened keeps its old text. Only the new
    // text's length is cut off afterwards.
    std::FILE* f = OpenFile(target_, "r+b");
    if (!f) {
        Fail(SystemErrorText(errno));
        return false;
    }
    if (std::fwrite(pending_.data(), 1, pending_.size(), f) != pending_.size() ||
        std::fflush(f) != 0) {
        Fail(SystemErrorText(errno));
    }
#ifndef _WIN32
    if (error_.empty() && ::fsync(fileno(f)) != 0) Fail(SystemErrorText(errno));
#endif
    if (std::fclose(f) != 0) Fail(SystemErrorText(errno));
    std::error_code ec;
    if (error_.empty()) fs::resize_file(target_, pending_.size(), ec);
    if (ec) Fail(ErrorCodeText(ec));
    return error_.empty();
}

bool AtomicFileWriter::Commit() {
    if (in_place_) return CommitInPlace();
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
        Fail(ErrorCodeText(ec));
        return false;
    }
    temp_.clear();
    SyncFolder(target_.parent_path());
    RemoveStaleTemporaries(target_);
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
