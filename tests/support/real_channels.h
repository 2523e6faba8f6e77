#pragma once
// The engine's line stack as a run builds it, on the real clock, the real Qt serial port and the
// real TCP client: for integration tests and benchmarks that drive whole sessions against
// zentyl-sim. Header only; its users link zentyl_channels, zentyl_platform_qt and
// zentyl_test_support.
#include "platform_qt/qt_serial_port.h"
#include "platform_qt/qt_tcp_client.h"
#include "tests/support/exchange_rig.h"

namespace zentyl::testing {

using RealChannels = ExchangeRig<RealTimeClock, QtSerialPort, QtTcpClient>;

}  // namespace zentyl::testing
