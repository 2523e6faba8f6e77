/*
 * Runs the conveyor over a real loopback connection whose far end is played by a responder. A test
 * first connects the client and accepts the device's end, then starts the responder on it, queues
 * requests and runs the conveyor. The cases cover plain exchange, gate envelopes, a peer that
 * closes and a refused connection.
 */
#include "tests/integration/exchange/real_conveyor.h"
#include "tests/support/tcp_listener.h"

namespace zentyl::testing {
namespace {

class TcpExchangeTest : public RealConveyorTest {
  protected:
    // Connects the client and returns the device's end of the connection.
    int ConnectDevice() {
        EXPECT_TRUE(listener.Ok());
        EXPECT_TRUE(tcp.Connect("127.0.0.1", listener.Port(), 5000)) << tcp.ErrorText();
        return listener.Accept(5000);
    }
    TcpListener listener;
};

TEST_F(TcpExchangeTest, RoundTripsOverLoopback) {
    const int fd = ConnectDevice();
    ASSERT_GE(fd, 0);
    FrameResponder device(fd, EchoData, FrameResponder::Owning());
    EnqueueMany(25, 2000);
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(answers, Expected(25));
    EXPECT_EQ(conveyor.ErrorCount, 0);
    // 25 answers of 11 bytes each, 275 in total.
    EXPECT_EQ(counters.TotalReceived, 25 * 11);
}

TEST_F(TcpExchangeTest, GateEnvelopesPairBySequence) {
    const int fd = ConnectDevice();
    ASSERT_GE(fd, 0);
    session.GateMode = true;
    session.GatePort = GatePortRs485;
    session.MaxTime = 60000;
    session.MaxIdle = 60000;
    // Both times start at the present moment, so the limits of 60000 cannot run out during the
    // exchange.
    session.SessionStart = session.LastReceive = clock.MonotonicMs();
    // The two bytes differ, so a swapped byte order would not go unnoticed.
    session.Sequence = 0x4321;
    FrameResponder::Options gate = FrameResponder::Owning();
    gate.gate = true;
    FrameResponder device(fd, EchoData, gate);
    EnqueueMany(10, 2000);
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(answers, Expected(10));
}

TEST_F(TcpExchangeTest, ClosedPeerEndsTheExchangeAndIsReported) {
    const int fd = ConnectDevice();
    ASSERT_GE(fd, 0);
    FrameResponder device(fd, EchoData, FrameResponder::Owning(2));
    // The long timeout makes sure that the closed connection, not a timeout, ends the run after
    // two answers.
    EnqueueMany(6, 20000);
    EXPECT_THROW(conveyor.RunConveyor(1, 1), ETooManyErrors);
    EXPECT_EQ(answers, Expected(2));
    EXPECT_EQ(LinesContaining("Связь с устройством потеряна"), 1);
    EXPECT_FALSE(tcp.IsOpen());
}

TEST_F(TcpExchangeTest, AnswerSentJustBeforeThePeerClosedIsStillHandled) {
    const int fd = ConnectDevice();
    ASSERT_GE(fd, 0);
    FrameResponder::Options options = FrameResponder::Owning(2);
    // The second answer and the close may arrive together, so the conveyor must handle the bytes
    // already received before it reports the loss.
    options.vanish_right_after_answer = true;
    FrameResponder device(fd, EchoData, options);
    EnqueueMany(3, 20000);
    EXPECT_THROW(conveyor.RunConveyor(1, 1), ETooManyErrors);
    EXPECT_EQ(answers, Expected(2));
    EXPECT_EQ(LinesContaining("Связь с устройством потеряна"), 1);
}

TEST(QtTcpClient, RefusedConnectionFailsWithAReason) {
    int port = 0;
    {
        // The listener lives only inside this block; it supplies a port number on which nothing
        // listens afterwards.
        TcpListener gone;
        port = gone.Port();
    }
    QtTcpClient tcp;
    EXPECT_FALSE(tcp.Connect("127.0.0.1", port, 5000));
    EXPECT_FALSE(tcp.IsOpen());
    EXPECT_FALSE(tcp.ErrorText().empty());
    EXPECT_FALSE(tcp.Connect("127.0.0.1", 0, 5000));
}

}  // namespace
}  // namespace zentyl::testing
