#pragma once
// The serial port and the TCP connection seen as byte links.
#include "core/platform/byte_link.h"
#include "core/platform/serial_port.h"
#include "core/platform/tcp_client.h"

namespace zentyl {

// Keeps track of whether the line went away under one of this link's own operations: an
// operation that began on an open line and left it closed.
class WatchedLink : public ByteLink {
  public:
    bool Lost() const override { return lost_ && !IsOpen(); }

  protected:
    template <class Operation>
    auto Watch(Operation operation) {
        const bool was_open = IsOpen();
        const auto result = operation();
        if (was_open) lost_ = !IsOpen();
        return result;
    }

  private:
    bool lost_ = false;
};

// The link over a serial port. Opening, speed, modem lines and purging stay with the port:
// they belong to the channel session, not to the exchange.
class SerialLink final : public WatchedLink {
  public:
    explicit SerialLink(SerialPort& port) : port_(port) {}

    bool IsOpen() const override { return port_.IsOpen(); }
    int Write(const std::uint8_t* bytes, int count) override {
        return Watch([&] { return port_.Write(bytes, count); });
    }
    int Read(std::uint8_t* destination, int max) override {
        return Watch([&] { return port_.Read(destination, max); });
    }
    bool WaitForReadable(int ms) override {
        return Watch([&] { return port_.WaitForReadable(ms); });
    }
    std::string ErrorText() const override { return port_.ErrorText(); }

  private:
    SerialPort& port_;
};

// The link over a TCP connection; connecting stays with the client.
class TcpLink final : public WatchedLink {
  public:
    explicit TcpLink(TcpClient& tcp) : tcp_(tcp) {}

    bool IsOpen() const override { return tcp_.IsOpen(); }
    int Write(const std::uint8_t* bytes, int count) override {
        return Watch([&] { return tcp_.Send(bytes, count); });
    }
    int Read(std::uint8_t* destination, int max) override {
        return Watch([&] { return tcp_.Receive(destination, max); });
    }
    bool WaitForReadable(int ms) override {
        return Watch([&] { return tcp_.WaitForReadable(ms); });
    }
    std::string ErrorText() const override { return tcp_.ErrorText(); }

  private:
    TcpClient& tcp_;
};

}  // namespace zentyl
