/*
 * Sends numbered requests through a real conveyor and checks that each answer returns to the
 * request it belongs to. EnqueueMany puts the number into the request, EchoData sends it back from
 * the device side, and the handler collects it in answers for comparison with Expected. Enqueueing
 * only fills the queue, so a test must open the port or connection and start its responder before
 * it runs the conveyor.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exchange/session_errors.h"
#include "platform_qt/qt_serial_port.h"
#include "platform_qt/qt_tcp_client.h"
#include "tests/support/exchange_rig.h"
#include "tests/support/frame_builders.h"
#include "tests/support/frame_responder.h"

namespace zentyl::testing {

// A Conveyor on the real clock and the real Qt serial port and TCP client.
class RealConveyorTest : public ::testing::Test,
                         protected ExchangeRig<RealTimeClock, QtSerialPort, QtTcpClient> {
  protected:
    static constexpr std::uint16_t kConcentrator = 0x2FFF;

    RealConveyorTest() {
        log.OnLine = [this](const std::string& line) { lines.push_back(line); };
        conveyor.MaxErrors = 3;
    }
    void EnqueueMany(int count, std::int64_t timeout_ms) {
        for (int i = 0; i < count; ++i)
            conveyor.EnqueueRequest(
                nullptr,
                [this](RequestRecord& r) {
                    // Byte 9 of the answer frame is the number echoed by the device. The handler
                    // itself counts the answer as good.
                    answers.push_back(r.answer[kFrameOffsetInArea + 9]);
                    ++conveyor.GoodAnswerCount;
                },
                BuildFrame(kOwnAddress, kConcentrator, 0x86, {static_cast<std::uint8_t>(i)}),
                timeout_ms, true);
    }
    // Answers each request with its own data byte, so the pairing can be checked.
    static std::optional<Bytes> EchoData(const Frame& request) {
        return FrameResponder::Echo(request, {request.Payload()[1]});
    }
    // The numbers in the order they were queued: 3 gives 0, 1, 2. They are single bytes, so they
    // repeat beyond 256.
    std::vector<std::uint8_t> Expected(int count) const {
        std::vector<std::uint8_t> v;
        for (int i = 0; i < count; ++i)
            v.push_back(static_cast<std::uint8_t>(i));
        return v;
    }
    int LinesContaining(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines)
            n += line.find(text) != std::string::npos;
        return n;
    }

    std::vector<std::string> lines;
    std::vector<std::uint8_t> answers;
};

}  // namespace zentyl::testing
