#pragma once
#include <cstdint>
#include <string>

namespace zentyl {

// The one TCP connection of a channel. Receive never waits; the only waiting is Connect
// (bounded) and WaitForReadable.
//
// Failure model as for SerialPort: operations on a closed connection do nothing and return 0;
// when the peer closes or the connection breaks, the failing call returns -1 and IsOpen()
// turns false.
class TcpClient {
  public:
    virtual ~TcpClient() = default;

    // Connects to host:port, waiting at most timeout_ms. Returns false on failure.
    virtual bool Connect(const std::string& host, int port, int timeout_ms) = 0;
    virtual void Close() = 0;
    // The active state the Conveyor tests to choose the channel.
    virtual bool IsOpen() const = 0;

    // Sends the bytes; returns the count handed to the connection, -1 on failure.
    virtual int Send(const std::uint8_t* bytes, int count) = 0;
    // Copies up to max bytes that have already arrived; never blocks; -1 when the connection
    // is gone.
    virtual int Receive(std::uint8_t* destination, int max) = 0;
    // Waits up to ms for input; returns true as soon as some is readable.
    virtual bool WaitForReadable(int ms) = 0;

    virtual std::string ErrorText() const = 0;
};

}  // namespace zentyl
