#pragma once
#include <string>
#include <vector>

#include "core/platform/serial_port.h"

namespace zentyl {

// Lists the serial ports Windows knows: the text data of every value under
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM (COM1, COM5, ...), in the registry's order;
// the caller orders them. Another key can be named for tests.
class Win32PortLister : public SerialPortLister {
  public:
    enum class Root { LocalMachine, CurrentUser };
    Win32PortLister() = default;
    Win32PortLister(Root root, std::wstring key) : root_(root), key_(std::move(key)) {}

    std::vector<std::string> ListPorts() override;

  private:
    Root root_ = Root::LocalMachine;
    std::wstring key_ = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
};

}  // namespace zentyl
