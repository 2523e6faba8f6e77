/*
 * Checks how ChannelLink picks between the serial port and the TCP client, and how a link reports
 * that its device went away. InUse both chooses and remembers: an open serial port wins over TCP,
 * but a line already in use is kept until it closes. The remaining tests cover loss and recovery
 * of each link, and the pump, which waits on the chosen line in virtual time.
 */
#include "core/exchange/channel_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/unit/exchange/conveyor_fixture.h"

namespace zentyl::testing {
namespace {

// Which line a channel's exchange runs on, after the channel session opened or closed lines.
struct ChoiceCase {
    const char* name;
    std::function<void(FakeSerialPort&, FakeTcpClient&, ChannelLink&)> steps;
    const char* expected;  // "serial", "tcp" or "none"
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkChoice : public ConveyorTest, public ::testing::WithParamInterface<ChoiceCase> {
  protected:
    // Asking InUse is itself a choice, so this is called once, after the steps. The line is told
    // apart by address: whatever is neither null nor the serial link counts as TCP.
    std::string Chosen() {
        ByteLink* in_use = link.InUse();
        if (in_use == nullptr) return "none";
        return in_use == &link.SerialLine() ? "serial" : "tcp";
    }
};

void OpenTcp(FakeTcpClient& tcp) {
    tcp.Connect("127.0.0.1", 4001, 1000);
}

TEST_P(LinkChoice, TakesTheOpenLineAndKeepsItWhileItIsOpen) {
    port.Close();  // the fixture opens the serial port
    GetParam().steps(port, tcp, link);
    EXPECT_EQ(Chosen(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LinkChoice,
    ::testing::Values(ChoiceCase{"NothingOpen", [](auto&, auto&, auto&) {}, "none"},
                      ChoiceCase{"SerialPortOpen",
                                 [](auto& p, auto&, auto&) { p.Open("COM1", 9600); }, "serial"},
                      ChoiceCase{"TcpConnected", [](auto&, auto& t, auto&) { OpenTcp(t); }, "tcp"},
                      ChoiceCase{"BothOpenSerialFirst",
                                 [](auto& p, auto& t, auto&) {
                                     // TCP opens first, but nothing calls InUse before the port is
                                     // open too, so the choice is made with both open and serial
                                     // wins.
                                     OpenTcp(t);
                                     p.Open("COM1", 9600);
                                 },
                                 "serial"},
                      ChoiceCase{"TcpInUseStaysWhenThePortOpens",
                                 [](auto& p, auto& t, auto& l) {
                                     OpenTcp(t);
                                     // The result is ignored on purpose: the call makes TCP the
                                     // line in use, and without it this case would equal the
                                     // previous one and give serial.
                                     l.InUse();
                                     p.Open("COM1", 9600);
                                 },
                                 "tcp"},
                      ChoiceCase{"ClosedLineGivesWayToTheOpenOne",
                                 [](auto& p, auto& t, auto& l) {
                                     p.Open("COM1", 9600);
                                     // Makes serial the line in use, so that closing it afterwards
                                     // tests giving up a remembered line rather than a first
                                     // choice.
                                     l.InUse();
                                     p.Close();
                                     OpenTcp(t);
                                 },
                                 "tcp"},
                      ChoiceCase{"ClosedLineAndNothingElse",
                                 [](auto& p, auto&, auto& l) {
                                     p.Open("COM1", 9600);
                                     l.InUse();
                                     p.Close();
                                 },
                                 "none"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lost tells a vanished device from a deliberate Close. It turns true when a write fails with -1,
// and goes back to false once the port is open again, so the same link reference stays usable
// across sessions.
TEST_F(ConveyorTest, LinkIsLostOnlyWhenTheDeviceWentAwayUnderIt) {
    ByteLink& serial = link.SerialLine();
    const std::uint8_t byte = 0x55;
    ASSERT_EQ(serial.Write(&byte, 1), 1);
    EXPECT_FALSE(serial.Lost());
    port.Close();  // on purpose
    EXPECT_FALSE(serial.Lost());

    port.Open("ttyFAKE0", 38400);
    port.Line.FailAfter(1);
    EXPECT_EQ(serial.Write(&byte, 1), -1);
    EXPECT_TRUE(serial.Lost());
    EXPECT_EQ(serial.ErrorText(), "Device vanished");

    port.Line.Reset();
    port.Open("ttyFAKE0", 38400);  // the session opened the line again
    EXPECT_FALSE(serial.Lost());
}

// The serial port is closed first because it would otherwise be preferred. Read returns -1 even
// though three bytes had been delivered before the peer closed.
TEST_F(ConveyorTest, TcpLinkIsLostWhenThePeerCloses) {
    port.Close();
    OpenTcp(tcp);
    ByteLink* in_use = link.InUse();
    ASSERT_NE(in_use, nullptr);
    tcp.Line.Deliver({1, 2, 3});
    tcp.Line.FailAfter(0);
    std::uint8_t buffer[8];
    EXPECT_EQ(in_use->Read(buffer, sizeof buffer), -1);
    EXPECT_TRUE(in_use->Lost());
    EXPECT_EQ(in_use->ErrorText(), "Remote host closed the connection");
}

TEST_F(ConveyorTest, PumpWakesOnTheTcpLinkInUse) {
    port.Close();
    OpenTcp(tcp);
    tcp.Line.DeliverAt(30, {1});
    pump.PumpWait(100);
    EXPECT_EQ(clock.MonotonicMs(), 30);
    // The byte that arrived at 30 ms is still unread, so this second wait must return at once and
    // leave the clock at 30.
    pump.PumpWait(100);  // nothing read yet: still readable, no wait
    EXPECT_EQ(clock.MonotonicMs(), 30);
}

// Data due on a closed port must not wake the pump: the byte at 30 ms is ignored and the wait runs
// its full 100 ms.
TEST_F(ConveyorTest, PumpSleepsWhenNoLineIsOpen) {
    port.Close();
    port.Line.DeliverAt(30, {1});
    pump.PumpWait(100);
    EXPECT_EQ(clock.MonotonicMs(), 100);
}

}  // namespace
}  // namespace zentyl::testing
