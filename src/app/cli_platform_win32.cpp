// zentyl-cli's platform on Windows: the Win32 serial port, registry port list and Winsock
// client, and the console control handler for the stop. No Qt.
#include <windows.h>
// shellapi.h builds on windows.h.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <optional>

#include "app/cli_platform.h"
#include "platform_win32/win32_port_lister.h"
#include "platform_win32/win32_serial_port.h"
#include "platform_win32/win32_stop.h"
#include "platform_win32/win32_tcp_client.h"
#include "platform_win32/win32_text.h"

namespace zentyl::cli {

struct CliPlatform::Parts {
    Win32SerialPort port;
    Win32PortLister lister;
    Win32TcpClient tcp;
    std::optional<win32::ConsoleStopHandler> stop;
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
    parts_->stop.emplace(stop);
}

void CliPlatform::ReleaseStop() {
    parts_->stop.reset();
}

std::vector<std::string> ProgramArguments(int, char**) {
    ::SetConsoleOutputCP(CP_UTF8);
    // The output is the same bytes as on Linux: the C runtime's text mode would turn the
    // table's CR LF into CR CR LF.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i)
        args.push_back(win32::Narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

}  // namespace zentyl::cli
