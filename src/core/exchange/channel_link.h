#pragma once
// The line the exchange of a channel runs on.
#include "core/platform/byte_link.h"
#include "core/platform/device_links.h"
#include "core/platform/serial_port.h"
#include "core/platform/tcp_client.h"

namespace zentyl {

// The lines of a channel: the serial port (a local concentrator, the GSM terminal) and the TCP
// connection (a gate, a modem). The channel session opens the one it serves; the first use by
// its exchange (a Conveyor run, a wait of the pump) takes that line as the link in use, and it
// stays in use as long as it is open. The Conveyor and the pump of the channel run on that link
// alone.
class ChannelLink {
  public:
    ChannelLink(SerialPort& port, TcpClient& tcp)
        : port_(port), tcp_(tcp), serial_link_(port), tcp_link_(tcp) {}
    ChannelLink(const ChannelLink&) = delete;
    ChannelLink& operator=(const ChannelLink&) = delete;

    // The devices behind the links, for the channel sessions that open and set them up.
    SerialPort& ComPort() { return port_; }
    TcpClient& Tcp() { return tcp_; }

    // The link in use; null while no line is open.
    ByteLink* InUse();
    // The serial line's link, also when another one is in use (the AT dialogue of a GSM call).
    ByteLink& SerialLine() { return serial_link_; }
    // Only the serial line reaches the GSM terminal, whose "NO CARRIER" ends a call.
    bool MayCarryModemText(const ByteLink& link) const { return &link == &serial_link_; }

  private:
    SerialPort& port_;
    TcpClient& tcp_;
    SerialLink serial_link_;
    TcpLink tcp_link_;
    ByteLink* in_use_ = nullptr;
};

}  // namespace zentyl
