#include <unistd.h>

#include "tests/integration/exchange/real_conveyor.h"
#include "tests/support/pty_pair.h"

namespace zentyl::testing {
namespace {

class SerialExchangeTest : public RealConveyorTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        // a pseudo-terminal has no modem lines; the open must succeed all the same
        ASSERT_TRUE(port.Open(pty.SlavePath(), 38400)) << port.ErrorText();
    }
    PtyPair pty;
};

TEST_F(SerialExchangeTest, RoundTripsThroughAPseudoTerminal) {
    FrameResponder device(pty.MasterFd(), EchoData);
    EnqueueMany(25, 2000);
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(answers, Expected(25));
    EXPECT_EQ(conveyor.ErrorCount, 0);
    EXPECT_EQ(counters.TotalSent, 25 * 11);
    EXPECT_EQ(counters.TotalReceived, 25 * 11);
}

TEST_F(SerialExchangeTest, WideningPoolKeepsEveryPairing) {
    FrameResponder device(pty.MasterFd(), EchoData);
    EnqueueMany(40, 2000);
    conveyor.RunConveyor(3, 10);
    EXPECT_EQ(answers, Expected(40));
}

TEST_F(SerialExchangeTest, VanishingPortEndsTheExchangeAndIsReported) {
    FrameResponder::Options unplug;
    unplug.close_after = 2;
    unplug.vanish = [this] { pty.CloseMaster(); };
    FrameResponder device(pty.MasterFd(), EchoData, unplug);
    EnqueueMany(6, 20000);
    EXPECT_THROW(conveyor.RunConveyor(1, 1), ETooManyErrors);
    EXPECT_EQ(answers, Expected(2));
    EXPECT_EQ(LinesContaining("Связь с устройством потеряна"), 1);
    EXPECT_EQ(LinesContaining("Время ожидания ответа истекло."), 0);
    EXPECT_FALSE(port.IsOpen());
}

// The wait, not a read, is the first to meet the hang-up: the port closes there, and the next
// read still reports the loss instead of taking it for silence.
TEST_F(SerialExchangeTest, ALossThatAWaitSeesIsReportedByTheNextRead) {
    pty.CloseMaster();
    EXPECT_TRUE(port.WaitForReadable(20000));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.ErrorText().empty());
    std::uint8_t buffer[16];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), -1);
    // Reported once; after that the port is simply closed.
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(port.Write(buffer, 1), 0);
}

TEST_F(SerialExchangeTest, ResetDiscardsWaitingInput) {
    const std::uint8_t noise[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(::write(pty.MasterFd(), noise, sizeof noise), 5);
    ASSERT_TRUE(port.WaitForReadable(2000));
    conveyor.ResetConveyor();
    std::uint8_t buffer[16];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
}

TEST_F(SerialExchangeTest, OpensAlthoughThePtyHasNoModemLines) {
    EXPECT_TRUE(port.IsOpen());
    EXPECT_FALSE(port.SetDtr(true));  // the modem-line call fails, the port stays usable
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Name(), pty.SlavePath());
    EXPECT_EQ(port.Baud(), 38400);
}

TEST_F(SerialExchangeTest, ReadsNeverWait) {
    std::uint8_t buffer[16];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
    EXPECT_FALSE(port.WaitForReadable(0));
}

TEST(QtSerialPort, MissingPortFailsToOpenWithAReason) {
    QtSerialPort port;
    EXPECT_FALSE(port.Open("/dev/zentyl-no-such-port", 38400));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.ErrorText().empty());
    std::uint8_t byte = 0;
    EXPECT_EQ(port.Write(&byte, 1), 0);
    EXPECT_EQ(port.Read(&byte, 1), 0);
}

TEST(QtPortLister, ListsBareNames) {
    for (const std::string& name : QtPortLister().ListPorts()) {
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace zentyl::testing
