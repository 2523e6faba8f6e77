#include "sim/tcp_devices.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "sim/sim_network.h"

namespace zentyl::sim {
namespace {

constexpr int kDefaultResetAfter = 12;
constexpr int kDefaultTrickleMs = 2;

void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A socket bound to 127.0.0.1:port (0: any free port); returns it with the port it got.
int BindLoopback(int port, int& bound) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        throw std::system_error(error, std::generic_category(),
                                "bind 127.0.0.1:" + std::to_string(port));
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    bound = ntohs(address.sin_port);
    return fd;
}

}  // namespace

TcpDevices::TcpDevices(const std::vector<TcpDeviceConfig>& devices, DateTime started,
                       WallClock wall, TraceSink trace) {
    for (const TcpDeviceConfig& config : devices) {
        Served s;
        s.config = config;
        if (config.gate) {
            GateOptions options;
            options.out_of_order = config.fault == TcpFault::Reorder;
            s.device =
                std::make_unique<GateDevice>(config.concentrators, started, wall, options, trace);
        } else {
            s.device =
                std::make_unique<TransparentModem>(config.concentrators, started, wall, trace);
        }
        int port = 0;
        s.listener = BindLoopback(config.port, port);
        if (config.fault == TcpFault::Refuse) {
            // The port is known, and nobody listens there: a connection is refused.
            close(s.listener);
            s.listener = -1;
        } else if (listen(s.listener, 4) != 0) {
            throw std::system_error(errno, std::generic_category(), "listen");
        } else {
            SetNonBlocking(s.listener);
        }
        endpoints_.push_back({config.name, port});
        served_.push_back(std::move(s));
    }
    loop_.Start([this](std::vector<pollfd>& fds) { return Watch(fds); },
                [this](std::span<const pollfd> fds) { Serve(fds); });
}

TcpDevices::~TcpDevices() {
    Stop();
}

void TcpDevices::Stop() {
    if (!loop_.Stop()) return;
    std::lock_guard lock(mutex_);
    for (Served& s : served_) {
        Drop(s, false);
        if (s.listener >= 0) close(s.listener);
        s.listener = -1;
    }
}

std::int64_t TcpDevices::Watch(std::vector<pollfd>& fds) {
    owners_.clear();
    std::int64_t next_due = -1;
    for (std::size_t i = 0; i < served_.size(); ++i) {
        Served& s = served_[i];
        if (s.listener >= 0) {
            fds.push_back(pollfd{s.listener, POLLIN, 0});
            owners_.emplace_back(i, false);
        }
        if (s.client < 0) continue;
        fds.push_back(pollfd{s.client, POLLIN, 0});
        owners_.emplace_back(i, true);
        std::optional<std::int64_t> due = s.device->NextDue();
        if (!s.backlog.empty()) due = due ? std::min(*due, s.next_trickle_ns) : s.next_trickle_ns;
        if (due) next_due = next_due < 0 ? *due : std::min(next_due, *due);
    }
    return next_due;
}

void TcpDevices::Serve(std::span<const pollfd> fds) {
    for (std::size_t k = 0; k < fds.size(); ++k) {
        if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Served& s = served_[owners_[k].first];
        if (owners_[k].second) {
            if (s.client == fds[k].fd) ReadClient(s, MonotonicNs());
        } else {
            Accept(s);
        }
    }
    for (Served& s : served_)
        if (s.client >= 0) WriteDue(s, MonotonicNs());
}

void TcpDevices::Accept(Served& s) {
    const int fd = accept4(s.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // One connection at a time, as a modem has one line: a newer one replaces the older.
    Drop(s, false);
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    s.client = fd;
    ++s.connections;
    s.answered = 0;
    s.device->Restart();
}

void TcpDevices::ReadClient(Served& s, std::int64_t now_ns) {
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = read(s.client, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            Drop(s, false);
            return;
        }
        if (n < 0) return;
        // A silent device hears and never answers.
        if (s.config.fault != TcpFault::Silent)
            s.device->Receive(now_ns, buffer, static_cast<int>(n));
    }
}

void TcpDevices::WriteDue(Served& s, std::int64_t now_ns) {
    std::vector<std::uint8_t> out;
    s.device->TakeDue(now_ns, out);
    if (s.config.fault == TcpFault::Trickle) {
        if (s.backlog.empty() && !out.empty()) s.next_trickle_ns = now_ns;
        s.backlog.insert(s.backlog.end(), out.begin(), out.end());
        out.clear();
        const int gap = s.config.fault_arg >= 0 ? s.config.fault_arg : kDefaultTrickleMs;
        if (!s.backlog.empty() && now_ns >= s.next_trickle_ns) {
            out.push_back(s.backlog.front());
            s.backlog.erase(s.backlog.begin());
            s.next_trickle_ns = now_ns + std::int64_t{gap} * 1'000'000;
        }
    }
    if (out.empty()) return;
    std::size_t count = out.size();
    bool reset = false;
    if (s.config.fault == TcpFault::Reset) {
        const int limit = s.config.fault_arg >= 0 ? s.config.fault_arg : kDefaultResetAfter;
        if (s.answered + static_cast<std::int64_t>(count) >= limit) {
            count = static_cast<std::size_t>(std::max<std::int64_t>(0, limit - s.answered));
            reset = true;
        }
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = write(s.client, out.data() + done, count - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    s.answered += static_cast<std::int64_t>(done);
    if (reset) Drop(s, true);
}

void TcpDevices::Drop(Served& s, bool reset) {
    if (s.client < 0) return;
    if (reset) {
        // A reset rather than an orderly close: the program sees the connection break.
        linger hard{1, 0};
        setsockopt(s.client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close(s.client);
    s.client = -1;
    s.backlog.clear();
}

std::size_t TcpDevices::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < served_.size(); ++i)
        if (served_[i].config.name == name) return i;
    throw std::out_of_range("no simulated TCP device named \"" + name + "\"");
}

int TcpDevices::Port(const std::string& name) const {
    return endpoints_[IndexOf(name)].port;
}

int TcpDevices::Connections(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return served_[IndexOf(name)].connections;
}

std::vector<ConcentratorState> TcpDevices::States(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return served_[IndexOf(name)].device->States();
}

}  // namespace zentyl::sim
