#pragma once
#include <cstdint>
#include <string>

#include "core/platform/tcp_client.h"

namespace zentyl {

// TcpClient on Winsock. The socket is non-blocking from the start: Connect waits for the
// connection up to its timeout, Receive takes what has arrived, and WaitForReadable waits on
// a network event together with the stop request.
class Win32TcpClient : public TcpClient {
  public:
    Win32TcpClient();
    ~Win32TcpClient() override;
    Win32TcpClient(const Win32TcpClient&) = delete;
    Win32TcpClient& operator=(const Win32TcpClient&) = delete;

    bool Connect(const std::string& host, int port, int timeout_ms) override;
    void Close() override;
    bool IsOpen() const override;
    int Send(const std::uint8_t* bytes, int count) override;
    int Receive(std::uint8_t* destination, int max) override;
    bool WaitForReadable(int ms) override;
    std::string ErrorText() const override { return error_; }

  private:
    // Closes the connection after the peer went away or the network failed; returns -1.
    int Lost(int code);

    std::uintptr_t socket_;  // INVALID_SOCKET when closed
    void* event_;            // network events of the socket (data, close)
    std::string error_;
};

}  // namespace zentyl
