// The Win32 serial port against real devices: zentyl-sim's pseudo-terminals, reached through
// Wine's COM ports. Time bounds are generous on the upper side; lower bounds check that a
// timeout is not cut short.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform_win32/win32_serial_port.h"
#include "platform_win32/win32_stop.h"
#include "tests/support/frame_builders.h"
#include "tests/win32/test_ports.h"

namespace zentyl {
namespace {

using Ms = std::chrono::milliseconds;

Ms Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t);
}

class SilentPort : public ::testing::Test {
  protected:
    void SetUp() override {
        name_ = testing::TestPort("ZENTYL_TEST_SILENT_PORT");
        if (name_.empty()) GTEST_SKIP() << "no silent COM port (run through with-sim-ports)";
        ASSERT_TRUE(port_.Open(name_, 38400)) << port_.ErrorText();
    }
    std::string name_;
    Win32SerialPort port_;
};

TEST(Win32SerialPortTest, APortThatDoesNotExistDoesNotOpen) {
    Win32SerialPort port;
    EXPECT_FALSE(port.Open("COM199", 38400));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.ErrorText().empty());
    std::uint8_t byte = 0;
    EXPECT_EQ(port.Read(&byte, 1), 0);
    EXPECT_EQ(port.Write(&byte, 1), 0);
    EXPECT_FALSE(port.WaitForReadable(10));
}

TEST_F(SilentPort, OpensWithTheLineSettingsAndTakesWrites) {
    EXPECT_TRUE(port_.IsOpen());
    EXPECT_EQ(port_.Name(), name_);
    EXPECT_EQ(port_.Baud(), 38400);
    const std::vector<std::uint8_t> frame =
        testing::WireBytes(testing::BuildFrame(0xFFFF, 0x1234, 0x86));
    EXPECT_EQ(port_.Write(frame.data(), static_cast<int>(frame.size())),
              static_cast<int>(frame.size()));
    port_.PurgeInput();
    port_.PurgeOutput();
    EXPECT_TRUE(port_.IsOpen());
}

TEST_F(SilentPort, AWaitRunsItsWholeTimeoutAndAReadDoesNotWait) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port_.WaitForReadable(300));
    EXPECT_GE(Since(start), Ms(250));  // a timer tick of slack, no more
    EXPECT_LT(Since(start), Ms(30000));

    std::uint8_t buffer[64];
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(port_.Read(buffer, sizeof buffer), 0);
    // A read that waited for data would run into the port's one-second limit.
    EXPECT_LT(Since(start), Ms(900));
    EXPECT_TRUE(port_.IsOpen());
}

TEST_F(SilentPort, AStopEndsAWaitAtOnceAndIsSpentAfterwards) {
    std::atomic<bool> stop{false};
    win32::ConsoleStopHandler handler(stop);
    std::thread stopper([] {
        std::this_thread::sleep_for(Ms(200));
        win32::RequestStop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port_.WaitForReadable(120000));
    stopper.join();
    EXPECT_LT(Since(start), Ms(60000));
    EXPECT_TRUE(stop.load());

    // A new run clears the flag: the old request no longer cuts waits short.
    stop.store(false);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(port_.WaitForReadable(200));
    EXPECT_GE(Since(again), Ms(150));
}

TEST(Win32SerialPortTest, AVanishingDeviceClosesThePort) {
    const std::string name = testing::TestPort("ZENTYL_TEST_VANISH_PORT");
    if (name.empty()) GTEST_SKIP() << "no vanishing COM port (run through with-sim-ports)";
    Win32SerialPort port;
    ASSERT_TRUE(port.Open(name, 38400)) << port.ErrorText();
    // The probe; the device disappears halfway through its 12-byte answer.
    const std::vector<std::uint8_t> probe =
        testing::WireBytes(testing::BuildFrame(0xFFFF, 0x2F05, 0x86));
    ASSERT_EQ(port.Write(probe.data(), static_cast<int>(probe.size())), 10);

    // A read or a write reports the loss (Wine's pseudo-terminal port shows it on writing;
    // a Windows driver also on reading).
    int received = 0;
    int last = 0;
    const auto start = std::chrono::steady_clock::now();
    while (last >= 0 && Since(start) < Ms(20000)) {
        port.WaitForReadable(100);
        std::uint8_t buffer[64];
        last = port.Read(buffer, sizeof buffer);
        if (last > 0) received += last;
        if (last == 0 && Since(start) > Ms(500))
            last = port.Write(probe.data(), static_cast<int>(probe.size())) < 0 ? -1 : 0;
    }
    EXPECT_EQ(last, -1);
    // The terminal's hang-up may discard what it still held of the half answer.
    EXPECT_LE(received, 6);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.ErrorText().empty());
    std::uint8_t byte = 0;
    EXPECT_EQ(port.Read(&byte, 1), 0);
    EXPECT_EQ(port.Write(&byte, 1), 0);
}

// Here only waits look at the port until the device is gone, so the wait is what meets the
// hang-up (on a loaded machine the usual case: the terminal is gone before the reader looks).
// The port closes there, and the next read still reports the loss.
TEST(Win32SerialPortTest, ALossThatAWaitSeesIsReportedByTheNextRead) {
    const std::string name = testing::TestPort("ZENTYL_TEST_VANISH2_PORT");
    if (name.empty()) GTEST_SKIP() << "no second vanishing COM port (run through with-sim-ports)";
    Win32SerialPort port;
    ASSERT_TRUE(port.Open(name, 38400)) << port.ErrorText();
    const std::vector<std::uint8_t> probe =
        testing::WireBytes(testing::BuildFrame(0xFFFF, 0x2F06, 0x86));
    ASSERT_EQ(port.Write(probe.data(), static_cast<int>(probe.size())), 10);

    const auto start = std::chrono::steady_clock::now();
    while (port.IsOpen() && Since(start) < Ms(20000)) {
        port.WaitForReadable(100);
        std::this_thread::sleep_for(Ms(10));  // the answer's first half may sit there meanwhile
    }
    ASSERT_FALSE(port.IsOpen()) << "the device never vanished";
    EXPECT_FALSE(port.ErrorText().empty());
    std::uint8_t buffer[64];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), -1);
    // Reported once; after that the port is simply closed.
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(port.Write(buffer, 1), 0);
    EXPECT_FALSE(port.WaitForReadable(10));
}

}  // namespace
}  // namespace zentyl
