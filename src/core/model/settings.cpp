#include "core/model/settings.h"

#include <cstdlib>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "core/model/text.h"

namespace zentyl {
namespace fs = std::filesystem;

fs::path CurrentExecutablePath(const char* argv0) {
    std::error_code ec;
#ifndef _WIN32
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self;
#endif
    if (!argv0 || !*argv0) return {};
    return fs::absolute(argv0, ec);
}

fs::path UserConfigDir() {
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
    std::error_code ec;
    return fs::is_directory(dir, ec);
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
