// zentyl-cli's platform on Linux. The program links no Qt: the Qt serial port and socket come
// from the module beside the program, opened when a run needs them, so the commands that only
// read and write task files start without Qt's libraries. POSIX signals give the stop.
#include <dlfcn.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/cli_platform.h"
#include "app/cli_qt_module.h"

namespace zentyl::cli {
namespace {

// The one run state a signal may reach; lock-free, so setting it is safe in a handler.
std::atomic<bool>* g_stop = nullptr;

extern "C" void OnStopSignal(int) {
    if (g_stop != nullptr) g_stop->store(true);
}

enum class ModuleFault { Missing, NotLoaded, Foreign };

// The operator's line for each way the module can fail; `detail` is the loader's own reason.
std::string QtModuleError(ModuleFault fault, const std::string& detail = {}) {
    const std::string module = std::string("модуль связи ") + kQtModuleName;
    switch (fault) {
        case ModuleFault::Missing:
            return "Не найден " + module + " рядом с программой.";
        case ModuleFault::NotLoaded:
            return "Не загружается " + module + " рядом с программой: " + detail;
        case ModuleFault::Foreign:
            break;
    }
    return "Не подходит " + module + " рядом с программой: он от другой сборки программы.";
}

// Only the program's own folder is looked in: never a search path, so no variable of the
// environment and no file in the working folder can put other code into a run.
std::filesystem::path ModulePath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) return {};
    return program.parent_path() / kQtModuleName;
}

QtChannels* OpenQtChannels() {
    const std::filesystem::path path = ModulePath();
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        throw PlatformUnavailable(QtModuleError(ModuleFault::Missing));
    // Never closed: Qt's libraries leave exit handlers behind that must stay mapped.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = ::dlerror();
        throw PlatformUnavailable(
            QtModuleError(ModuleFault::NotLoaded, reason != nullptr ? reason : path.string()));
    }
    const auto entry = reinterpret_cast<QtModuleEntry>(::dlsym(module, kQtModuleEntry));
    QtChannels* channels = entry != nullptr ? entry(kQtModuleVersion) : nullptr;
    if (channels == nullptr) throw PlatformUnavailable(QtModuleError(ModuleFault::Foreign));
    return channels;
}

}  // namespace

struct CliPlatform::Parts {
    std::unique_ptr<QtChannels> qt{OpenQtChannels()};
};

CliPlatform::CliPlatform() : parts_(std::make_unique<Parts>()) {}

CliPlatform::~CliPlatform() {
    ReleaseStop();
}

SerialPort& CliPlatform::Port() {
    return parts_->qt->Port();
}
SerialPortLister& CliPlatform::Lister() {
    return parts_->qt->Lister();
}
TcpClient& CliPlatform::Tcp() {
    return parts_->qt->Tcp();
}

void CliPlatform::RouteStopTo(std::atomic<bool>& stop) {
    g_stop = &stop;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void CliPlatform::ReleaseStop() {
    if (g_stop == nullptr) return;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_stop = nullptr;
}

}  // namespace zentyl::cli
