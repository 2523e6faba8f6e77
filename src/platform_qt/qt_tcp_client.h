#pragma once
#include <memory>
#include <string>

#include "core/platform/tcp_client.h"

class QTcpSocket;

namespace zentyl {

// TcpClient over QTcpSocket in blocking use (no event loop): sends are flushed with
// waitForBytesWritten, receives first let Qt pull what has arrived (waitForReadyRead(0)).
// The socket is created on Connect, on the thread that uses it.
class QtTcpClient : public TcpClient {
  public:
    QtTcpClient();
    ~QtTcpClient() override;

    bool Connect(const std::string& host, int port, int timeout_ms) override;
    void Close() override;
    bool IsOpen() const override;
    int Send(const std::uint8_t* bytes, int count) override;
    int Receive(std::uint8_t* destination, int max) override;
    bool WaitForReadable(int ms) override;
    std::string ErrorText() const override { return error_; }

  private:
    bool Lost();

    std::unique_ptr<QTcpSocket> socket_;
    std::string error_;
};

}  // namespace zentyl
