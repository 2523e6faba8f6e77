#pragma once
// The client end of a simulated line, through plain termios: what a serial port library does.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zentyl::sim::test {

class PtyClient {
  public:
    PtyClient(const std::string& path, int speed) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        termios tio{};
        tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        const speed_t s = speed == 38400 ? B38400 : speed == 19200 ? B19200 : B9600;
        cfsetispeed(&tio, s);
        cfsetospeed(&tio, s);
        tcsetattr(fd_, TCSANOW, &tio);
        tcflush(fd_, TCIOFLUSH);
    }
    ~PtyClient() { Close(); }
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    bool Write(const std::vector<std::uint8_t>& bytes) {
        return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until `count` bytes have come, the line fails, or `limit` has passed (a generous
    // bound that only a broken simulator reaches).
    std::vector<std::uint8_t> Read(std::size_t count,
                                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::vector<std::uint8_t> out;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        failed_ = false;
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            std::uint8_t buf[512];
            const ssize_t n = read(fd_, buf, std::min(sizeof buf, count - out.size()));
            if (n <= 0) {
                if (p.revents & (POLLHUP | POLLERR) || n == 0) {
                    failed_ = true;
                    break;
                }
                continue;
            }
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    // True when the last Read ended because the line went away.
    bool LineFailed() const { return failed_; }

  private:
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace zentyl::sim::test
