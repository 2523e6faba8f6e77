#pragma once
// The engine's line stack as a run builds it, on the real clock, the real Qt serial port and the
// real TCP client: for integration tests and benchmarks that drive whole sessions against
// zentyl-sim. Header only; its users link zentyl_channels and zentyl_platform_qt.
#include <atomic>

#include "core/exchange/channel_pump.h"
#include "core/exchange/conveyor.h"
#include "core/platform/clock.h"
#include "core/run/run_log.h"
#include "src/platform_qt/qt_serial_port.h"
#include "src/platform_qt/qt_tcp_client.h"

namespace zentyl::testing {

struct RealChannels {
    Clock& clock = SystemClock();
    QtSerialPort port;
    QtTcpClient tcp;
    ByteCounters counters;
    RunLog log{clock, counters};
    ChannelSession session;
    std::atomic<bool> stop{false};
    ChannelPump pump{clock, port, tcp, stop};
    Conveyor conveyor{log, counters, clock, pump, port, tcp, session};
};

}  // namespace zentyl::testing
