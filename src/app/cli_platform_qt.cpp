// zentyl-cli's Qt module (zentyl-cli-qt.so): the Qt serial port and socket, which need a
// QCoreApplication. Only `run` loads it; see cli_platform_linux.cpp.
#include <QCoreApplication>

#include "app/cli_qt_module.h"
#include "platform_qt/qt_serial_port.h"
#include "platform_qt/qt_tcp_client.h"

namespace zentyl::cli {
namespace {

int g_argc = 1;
char g_name[] = "zentyl-cli";
char* g_argv[] = {g_name, nullptr};

class QtModuleChannels final : public QtChannels {
  public:
    SerialPort& Port() override { return port_; }
    SerialPortLister& Lister() override { return lister_; }
    TcpClient& Tcp() override { return tcp_; }

  private:
    QCoreApplication qt_{g_argc, g_argv};
    QtSerialPort port_;
    QtPortLister lister_;
    QtTcpClient tcp_;
};

}  // namespace
}  // namespace zentyl::cli

extern "C" __attribute__((visibility("default"))) zentyl::cli::QtChannels* zentyl_cli_qt_open(
    int version) {
    if (version != zentyl::cli::kQtModuleVersion) return nullptr;
    return new zentyl::cli::QtModuleChannels();
}
