/*
 * Keeps one non-blocking socket and one Winsock event that outlives it. Connect tries the resolved
 * addresses in turn and stores the first socket that connects; Send, Receive and WaitForReadable
 * then work on that socket. A transfer error or a close by the peer goes through Lost, which
 * records the text and closes, so later calls see a closed client until the next Connect. Only
 * WaitForReadable also ends on a stop request; the waits in Connect and Send run on select alone.
 */
#include "platform_win32/win32_tcp_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>

#include "platform_win32/win32_stop.h"
#include "platform_win32/win32_text.h"

namespace zentyl {
namespace {

constexpr int kSendTimeoutMs = 5000;

// Winsock is started once for the process and stays up until it ends.
bool StartWinsock() {
    // A static local is initialised once even when threads race here, and a failed start is
    // remembered, not retried.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

SOCKET S(std::uintptr_t s) {
    return static_cast<SOCKET>(s);
}

// Waits up to ms until the socket is writable (connected) or failed.
bool WaitWritable(SOCKET s, int ms) {
    // Winsock reports a failed connect in the error set, so watching it ends the wait early; only
    // the write set counts as success.
    fd_set write_set;
    fd_set error_set;
    FD_ZERO(&write_set);
    FD_ZERO(&error_set);
    FD_SET(s, &write_set);
    FD_SET(s, &error_set);
    // For example, 1500 ms becomes 1 s and 500000 microseconds.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return ::select(0, nullptr, &write_set, &error_set, &tv) > 0 && FD_ISSET(s, &write_set);
}

}  // namespace

// Winsock must be up before the event is created; if it is not, the invalid event makes Connect
// refuse.
Win32TcpClient::Win32TcpClient()
    : socket_(INVALID_SOCKET), event_(StartWinsock() ? ::WSACreateEvent() : WSA_INVALID_EVENT) {}

Win32TcpClient::~Win32TcpClient() {
    Close();
    if (event_ != WSA_INVALID_EVENT) ::WSACloseEvent(event_);
}

bool Win32TcpClient::Connect(const std::string& host, int port, int timeout_ms) {
    Close();
    if (port < 1 || port > 65535) {
        error_ = "Invalid port " + std::to_string(port);
        return false;
    }
    if (event_ == WSA_INVALID_EVENT) {
        error_ = "Winsock is not available";
        return false;
    }
    addrinfoW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfoW* found = nullptr;
    const std::wstring service = std::to_wstring(port);
    if (const int r = ::GetAddrInfoW(win32::Widen(host).c_str(), service.c_str(), &hints, &found)) {
        error_ = win32::ErrorMessage(static_cast<unsigned long>(r));
        return false;
    }
    using Clock = std::chrono::steady_clock;
    // The clock starts after name resolution, and all addresses share the one deadline: with 3000
    // ms, a first address that takes 2000 leaves 1000 for the second.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    int last_error = WSAETIMEDOUT;
    for (addrinfoW* a = found; a != nullptr; a = a->ai_next) {
        const SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            last_error = ::WSAGetLastError();
            continue;
        }
        // Event selection makes the socket non-blocking, for the connect as for every later call.
        ::WSAEventSelect(s, event_, FD_READ | FD_CLOSE);
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        bool connected = ::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0;
        if (!connected && ::WSAGetLastError() == WSAEWOULDBLOCK)
            connected = WaitWritable(s, left > 0 ? left : 0);
        // Being writable is not yet proof of a connection, so the socket's own error must also
        // read zero.
        int so_error = 0;
        int len = sizeof so_error;
        if (connected &&
            ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len) == 0 &&
            so_error == 0) {
            const BOOL no_delay = TRUE;  // small frames, go at once
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
                         sizeof no_delay);
            // From here Close owns the socket; sockets that failed are closed in the loop.
            socket_ = static_cast<std::uintptr_t>(s);
            ::FreeAddrInfoW(found);
            error_.clear();
            return true;
        }
        last_error = so_error != 0 ? so_error : connected ? ::WSAGetLastError() : WSAETIMEDOUT;
        ::closesocket(s);
    }
    ::FreeAddrInfoW(found);
    error_ = win32::ErrorMessage(static_cast<unsigned long>(last_error));
    return false;
}

// May be called repeatedly. The event is reset so that a signal from this connection cannot wake a
// wait on the next.
void Win32TcpClient::Close() {
    if (socket_ == INVALID_SOCKET) return;
    ::closesocket(S(socket_));
    socket_ = INVALID_SOCKET;
    ::WSAResetEvent(event_);
}

bool Win32TcpClient::IsOpen() const {
    return socket_ != INVALID_SOCKET;
}

int Win32TcpClient::Lost(int code) {
    error_ = code == 0 ? "The remote host closed the connection" : win32::ErrorMessage(code);
    Close();
    return -1;
}

// Returns the bytes handed to Winsock, fewer than count if the peer stops reading, or -1 on a loss
// even when part was sent. The timeout applies to each wait, not to the whole call.
int Win32TcpClient::Send(const std::uint8_t* bytes, int count) {
    if (!IsOpen() || count <= 0) return 0;
    int sent = 0;
    while (sent < count) {
        const int n =
            ::send(S(socket_), reinterpret_cast<const char*>(bytes) + sent, count - sent, 0);
        if (n > 0) {
            sent += n;
            continue;
        }
        const int error = ::WSAGetLastError();
        if (error != WSAEWOULDBLOCK) return Lost(error);
        if (!WaitWritable(S(socket_), kSendTimeoutMs)) break;  // the peer takes nothing more
    }
    return sent;
}

// 0 means nothing has arrived yet or the client is closed; -1 is returned by the call that finds
// the loss.
int Win32TcpClient::Receive(std::uint8_t* destination, int max) {
    if (!IsOpen() || max <= 0) return 0;
    const int n = ::recv(S(socket_), reinterpret_cast<char*>(destination), max, 0);
    if (n > 0) return n;
    if (n == 0) return Lost(0);  // everything sent before the close has been read
    const int error = ::WSAGetLastError();
    return error == WSAEWOULDBLOCK ? 0 : Lost(error);
}

bool Win32TcpClient::WaitForReadable(int ms) {
    if (!IsOpen()) return false;
    // Data or a close already there: no need to wait.
    fd_set read_set;
    FD_ZERO(&read_set);
    FD_SET(S(socket_), &read_set);
    timeval zero{0, 0};
    if (::select(0, &read_set, nullptr, nullptr, &zero) > 0) return true;
    // A timeout, a stop request and a failed wait all come back as false.
    if (win32::WaitForHandleOrStop(event_, ms) != win32::WaitResult::Ready) return false;
    WSANETWORKEVENTS events{};
    ::WSAEnumNetworkEvents(S(socket_), event_, &events);  // also resets the event
    return true;
}

}  // namespace zentyl
