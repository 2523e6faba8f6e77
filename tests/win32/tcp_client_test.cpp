// The Winsock client against a listening socket of the test on 127.0.0.1 (port 0).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform_win32/win32_stop.h"
#include "platform_win32/win32_tcp_client.h"

namespace zentyl {
namespace {

using Ms = std::chrono::milliseconds;

// Runs the client and its peer in one thread over loopback: the listener takes a free port, the
// client connects to it, and the accepted socket plays the other side. The tests cover an exchange
// up to the peer's close, refused connections, and waits that end by timeout or by a stop request.
// Elapsed times are taken from the steady clock, so a change of the wall clock can't upset the
// bounds.
Ms Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t);
}

// A listening socket on 127.0.0.1 with a port the system chose.
class Listener {
  public:
    Listener() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Zeroed, so sin_port stays 0 and bind picks a free port; getsockname then fills in the
        // real number, which Port() hands to the client.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket_, 4);
        int len = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &len);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        // The socket has to be closed while Winsock is still started, so this comes before
        // WSACleanup.
        Close();
        ::WSACleanup();
    }
    int Port() const { return port_; }
    // Blocks until a connection is there. The tests call it after Connect has succeeded, when the
    // connection already waits in the backlog, so no second thread is needed.
    SOCKET Accept() { return ::accept(socket_, nullptr, nullptr); }
    void Close() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
        // Resetting the handle makes a second Close, such as the destructor's after an explicit
        // one, do nothing.
        socket_ = INVALID_SOCKET;
    }

  private:
    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
};

// Reads from a client socket until `count` bytes arrived (blocking; the peer sends them).
std::vector<std::uint8_t> ReadExactly(SOCKET s, int count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    int got = 0;
    while (got < count) {
        const int n = ::recv(s, reinterpret_cast<char*>(bytes.data()) + got, count - got, 0);
        // 0 means the peer closed, a negative value an error. Either way the result comes back
        // shorter than asked, and the caller's comparison fails.
        if (n <= 0) break;
        got += n;
    }
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

TEST(Win32TcpClientTest, ExchangesBytesAndSeesThePeerClose) {
    Listener listener;
    Win32TcpClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port(), 5000)) << client.ErrorText();
    const SOCKET peer = listener.Accept();
    ASSERT_NE(peer, INVALID_SOCKET);
    EXPECT_TRUE(client.IsOpen());

    const std::vector<std::uint8_t> request{1, 2, 3, 4, 5};
    EXPECT_EQ(client.Send(request.data(), 5), 5);
    EXPECT_EQ(ReadExactly(peer, 5), request);

    const char answer[] = "\x10\x20\x30";
    ::send(peer, answer, 3, 0);
    std::vector<std::uint8_t> received;
    const auto start = std::chrono::steady_clock::now();
    // TCP may deliver the three bytes in pieces, so they are gathered over several rounds. A
    // Receive of 0 only means nothing has come yet.
    while (received.size() < 3 && Since(start) < Ms(20000)) {
        client.WaitForReadable(1000);
        std::uint8_t buffer[16];
        const int n = client.Receive(buffer, sizeof buffer);
        ASSERT_GE(n, 0);
        received.insert(received.end(), buffer, buffer + n);
    }
    EXPECT_EQ(received, (std::vector<std::uint8_t>{0x10, 0x20, 0x30}));

    // What the peer sent before closing is still read; then the connection reports its end.
    ::send(peer, "\x7F", 1, 0);
    ::closesocket(peer);
    int last = 0;
    std::vector<std::uint8_t> tail;
    // Still measured from the first loop's start, so both loops together get 40 seconds.
    while (Since(start) < Ms(40000)) {
        client.WaitForReadable(1000);
        std::uint8_t buffer[16];
        last = client.Receive(buffer, sizeof buffer);
        if (last < 0) break;
        tail.insert(tail.end(), buffer, buffer + last);
    }
    EXPECT_EQ(tail, std::vector<std::uint8_t>{0x7F});
    EXPECT_EQ(last, -1);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_FALSE(client.ErrorText().empty());
    EXPECT_EQ(client.Send(request.data(), 5), 0);
}

TEST(Win32TcpClientTest, AClosedPortRefusesTheConnection) {
    int port = 0;
    {
        Listener gone;
        // The listener is gone after this block, which leaves a port number that was valid a
        // moment ago but has no one listening.
        port = gone.Port();
    }
    Win32TcpClient client;
    EXPECT_FALSE(client.Connect("127.0.0.1", port, 5000));
    EXPECT_FALSE(client.IsOpen());
    EXPECT_FALSE(client.ErrorText().empty());
    // Above 65535, the highest port; cut to 16 bits it would become 4464.
    EXPECT_FALSE(client.Connect("127.0.0.1", 70000, 5000));
}

TEST(Win32TcpClientTest, AQuietConnectionHonoursTimeoutsAndAStopEndsTheWait) {
    Listener listener;
    Win32TcpClient client;
    // The listener is bound to IPv4 only, while localhost may also resolve to ::1, so the client
    // has to end up at the IPv4 address.
    ASSERT_TRUE(client.Connect("localhost", listener.Port(), 5000)) << client.ErrorText();
    const SOCKET peer = listener.Accept();

    std::uint8_t buffer[16];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), 0);
    EXPECT_FALSE(client.WaitForReadable(300));
    EXPECT_GE(Since(start), Ms(250));

    std::atomic<bool> stop{false};
    // Set up before the thread starts, so the request 200 ms later finds this flag in place.
    win32::ConsoleStopHandler handler(stop);
    std::thread stopper([] {
        std::this_thread::sleep_for(Ms(200));
        win32::RequestStop();
    });
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.WaitForReadable(120000));
    stopper.join();
    // Far below the 120-second timeout, so staying under it shows that the stop ended the wait.
    EXPECT_LT(Since(start), Ms(60000));
    EXPECT_TRUE(stop.load());
    EXPECT_TRUE(client.IsOpen());
    ::closesocket(peer);
}

}  // namespace
}  // namespace zentyl
