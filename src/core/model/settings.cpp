#include "core/model/settings.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "core/model/file_io.h"
#include "core/model/text.h"

namespace zentyl {
namespace fs = std::filesystem;

fs::path CurrentExecutablePath(const char* argv0) {
    std::error_code ec;
#ifdef _WIN32
    // The wide module name: argv[0] is in the ANSI code page and may be relative.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) break;
        if (n < name.size()) {
            name.resize(n);
            return fs::path(name);
        }
        name.resize(name.size() * 2);
    }
#else
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self;
#endif
    if (!argv0 || !*argv0) return {};
    return fs::absolute(argv0, ec);
}

fs::path UserConfigDir() {
#ifdef _WIN32
    if (const wchar_t* appdata = ::_wgetenv(L"APPDATA"); appdata && *appdata)
        return fs::path(appdata) / "Zentyl";
#endif
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return fs::path(xdg) / "zentyl";
    if (const char* appdata = std::getenv("APPDATA"); appdata && *appdata) {
        return fs::path(appdata) / "Zentyl";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return fs::path(home) / ".config" / "zentyl";
    }
    return fs::temp_directory_path() / "zentyl";
}

namespace {
bool FolderWritable(const fs::path& dir) {
#ifndef _WIN32
    return !dir.empty() && ::access(dir.c_str(), W_OK) == 0;
#else
    // Windows folder permissions are not in the attributes: try to create a file there.
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) return false;
    const fs::path probe = dir / ".zentyl-write-probe.tmp";
    std::FILE* f = OpenFile(probe, "wbx");
    if (!f) return fs::exists(probe, ec);  // left over by an earlier probe: the folder took it
    std::fclose(f);
    fs::remove(probe, ec);
    return true;
#endif
}
}  // namespace

fs::path SettingsFilePath(const fs::path& exe_dir, const std::string& product_name) {
    const fs::path name = product_name + ".ini";
    if (FolderWritable(exe_dir)) return exe_dir / name;
    const fs::path dir = UserConfigDir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir / name;
}

std::string RecentFileEntry(const fs::path& task_dir, const std::string& file_name,
                            const fs::path& exe_dir) {
    if (task_dir.lexically_normal() == exe_dir.lexically_normal()) return file_name;
    return PathToUtf8(task_dir / PathFromUtf8(file_name));
}

void PushRecentFile(std::vector<std::string>& list, const std::string& entry) {
    std::erase_if(list, [&](const std::string& e) { return EqualsNoCase(e, entry); });
    list.insert(list.begin(), entry);
    if (list.size() > kRecentFilesMax) list.resize(kRecentFilesMax);
}

std::vector<std::string> ReadRecentFiles(const IniFile& settings) {
    std::vector<std::string> list;
    for (int i = 1; i <= kRecentFilesMax; ++i) {
        std::string entry = settings.ReadString("RecentFiles", IntToStr(i), "");
        if (!entry.empty()) list.push_back(std::move(entry));
    }
    return list;
}

void WriteRecentFiles(IniFile& settings, const std::vector<std::string>& list) {
    settings.EraseSection("RecentFiles");
    for (std::size_t i = 0; i < list.size(); ++i) {
        settings.WriteString("RecentFiles", IntToStr(static_cast<long long>(i + 1)), list[i]);
    }
}

}  // namespace zentyl
