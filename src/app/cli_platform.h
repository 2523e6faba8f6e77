#pragma once
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/serial_port.h"
#include "core/platform/tcp_client.h"

namespace zentyl::cli {

// Raised by CliPlatform's constructor when its layer cannot be had (on Linux: the Qt module
// beside the program is missing or does not load); what() is the line for the operator.
class PlatformUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The platform layer a zentyl-cli run talks through, chosen when the program is built: the
// Qt port and socket classes on Linux (from a module the program opens, so that the other
// commands start without Qt), the Win32 layer (no Qt at all) on Windows.
class CliPlatform {
  public:
    // Throws PlatformUnavailable.
    CliPlatform();
    ~CliPlatform();
    CliPlatform(const CliPlatform&) = delete;
    CliPlatform& operator=(const CliPlatform&) = delete;

    SerialPort& Port();
    SerialPortLister& Lister();
    TcpClient& Tcp();

    // From here until ~CliPlatform or ReleaseStop, Ctrl+C (and SIGTERM, or closing the console
    // on Windows) sets `stop` instead of ending the program.
    void RouteStopTo(std::atomic<bool>& stop);
    // After the runs a Ctrl+C ends the program again as usual.
    void ReleaseStop();

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The program's arguments after its name, as UTF-8 (Windows hands them over in UTF-16; the
// narrow argv there is in the ANSI code page and loses Cyrillic names). Also makes the console,
// where there is one, show UTF-8 output, and the output the same bytes on every platform.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace zentyl::cli
