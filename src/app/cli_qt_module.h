#pragma once
// What zentyl-cli and its Qt module share. On Linux the program links no Qt, so the commands
// that only read and write task files start without loading it; `run` opens the module, which
// lies beside the program, for the Qt serial port and socket.
#include "core/platform/serial_port.h"
#include "core/platform/tcp_client.h"

namespace zentyl::cli {

inline constexpr char kQtModuleName[] = "zentyl-cli-qt.so";
inline constexpr char kQtModuleEntry[] = "zentyl_cli_qt_open";
// Raised whenever QtChannels changes, so that a module left over from another build is refused
// instead of being called through the wrong layout.
inline constexpr int kQtModuleVersion = 1;

// The Qt application object with the port, the port list and the socket; deleting it ends Qt.
class QtChannels {
  public:
    virtual ~QtChannels() = default;
    virtual SerialPort& Port() = 0;
    virtual SerialPortLister& Lister() = 0;
    virtual TcpClient& Tcp() = 0;
};

// The module's entry: new channels, or nullptr when `version` is not the module's own.
using QtModuleEntry = QtChannels* (*)(int version);

}  // namespace zentyl::cli
