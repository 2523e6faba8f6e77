#pragma once
#include <atomic>
#include <functional>

#include "core/platform/clock.h"
#include "core/platform/pump.h"
#include "core/platform/serial_port.h"
#include "core/platform/tcp_client.h"

namespace zentyl {

// The Pump of an exchange: waits on the open channel (the serial port first, else the TCP
// connection; with neither open, a plain sleep), runs the optional host hook, then throws
// ECancelledByUser when stop_requested is set.
class ChannelPump : public Pump {
  public:
    ChannelPump(Clock& clock, SerialPort& port, TcpClient& tcp,
                const std::atomic<bool>& stop_requested, std::function<void()> host_hook = {})
        : clock_(clock),
          port_(port),
          tcp_(tcp),
          stop_requested_(stop_requested),
          host_hook_(std::move(host_hook)) {}

    void PumpWait(int ms) override;

  private:
    Clock& clock_;
    SerialPort& port_;
    TcpClient& tcp_;
    const std::atomic<bool>& stop_requested_;
    std::function<void()> host_hook_;
};

}  // namespace zentyl
