#pragma once

namespace zentyl::testing {

// A listening TCP socket on 127.0.0.1 with a port the system chose (port 0).
class TcpListener {
  public:
    TcpListener();
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    bool Ok() const { return fd_ >= 0 && port_ > 0; }
    int Port() const { return port_; }
    // Waits up to timeout_ms for a connection; returns its descriptor (non-blocking) or -1.
    int Accept(int timeout_ms);

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace zentyl::testing
