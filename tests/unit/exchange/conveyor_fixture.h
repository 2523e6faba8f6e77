#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exchange/session_errors.h"
#include "tests/support/exchange_rig.h"
#include "tests/support/fake_channels.h"
#include "tests/support/frame_builders.h"
#include "tests/support/virtual_clock.h"

namespace zentyl::testing {

// A Conveyor on a fake serial port and the virtual clock, with the protocol lines captured.
class ConveyorTest : public ::testing::Test,
                     protected ExchangeRig<VirtualClock, FakeSerialPort, FakeTcpClient> {
  protected:
    static constexpr std::uint16_t kConcentrator = 0x2FFF;

    ConveyorTest() {
        log.OnLine = [this](const std::string& line) { lines.push_back(line); };
        port.Open("ttyFAKE0", 38400);
        conveyor.MaxErrors = 3;
    }

    // Queues a request for command with a plain (non-gate) handler that records the answer.
    void Enqueue(std::uint8_t command, std::int64_t timeout = 200, bool expect = true) {
        conveyor.EnqueueRequest(
            nullptr, [this](RequestRecord& r) { Handle(r); },
            BuildFrame(kOwnAddress, kConcentrator, command), timeout, expect);
    }
    virtual void Handle(RequestRecord& r) {
        handled.push_back(r.answer[kFrameOffsetInArea + 8]);
        ++conveyor.GoodAnswerCount;
    }
    // The concentrator answers every request frame after delay_ms with the same command.
    void AnswerEveryRequest(std::int64_t delay_ms = 0) {
        port.Line.Responder = [this, delay_ms](const Bytes& written) {
            const std::uint8_t command = written[8];
            port.Line.DeliverAt(clock.MonotonicMs() + delay_ms,
                                WireBytes(BuildFrame(kConcentrator, kOwnAddress, command)));
        };
    }
    // Commands of the request frames written, in order.
    std::vector<std::uint8_t> SentCommands() const {
        std::vector<std::uint8_t> commands;
        for (const Bytes& w : port.Line.Writes)
            commands.push_back(w[8]);
        return commands;
    }
    int LinesContaining(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines)
            n += line.find(text) != std::string::npos;
        return n;
    }

    std::vector<std::string> lines;
    std::vector<std::uint8_t> handled;
};

}  // namespace zentyl::testing
