// zentyl-cli's platform on Linux: the Qt serial port and socket (they need a QCoreApplication),
// and POSIX signals for the stop.
#include <QCoreApplication>

#include <csignal>

#include "app/cli_platform.h"
#include "platform_qt/qt_serial_port.h"
#include "platform_qt/qt_tcp_client.h"

namespace zentyl::cli {
namespace {

// The one run state a signal may reach; lock-free, so setting it is safe in a handler.
std::atomic<bool>* g_stop = nullptr;

extern "C" void OnStopSignal(int) {
    if (g_stop != nullptr) g_stop->store(true);
}

int g_argc = 1;
char g_name[] = "zentyl-cli";
char* g_argv[] = {g_name, nullptr};

}  // namespace

struct CliPlatform::Parts {
    QCoreApplication qt{g_argc, g_argv};
    QtSerialPort port;
    QtPortLister lister;
    QtTcpClient tcp;
};

CliPlatform::CliPlatform() : parts_(std::make_unique<Parts>()) {}

CliPlatform::~CliPlatform() {
    ReleaseStop();
}

SerialPort& CliPlatform::Port() {
    return parts_->port;
}
SerialPortLister& CliPlatform::Lister() {
    return parts_->lister;
}
TcpClient& CliPlatform::Tcp() {
    return parts_->tcp;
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
