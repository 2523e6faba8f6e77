#pragma once
// A fixture with the exchange on fakes: the rig, a wall clock the test sets, the protocol lines
// and the requests the Conveyor holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/exchange/frame.h"
#include "core/exchange/hex.h"
#include "tests/support/exchange_rig.h"
#include "tests/support/fake_channels.h"
#include "tests/support/protocol_lines.h"
#include "tests/support/virtual_clock.h"

namespace zentyl::testing {

// A virtual clock whose wall time a test can set (commands that set or read the time take it).
class SettableClock : public VirtualClock {
  public:
    DateTime Now() override {
        return wall + DateTime::FromMilliseconds(static_cast<double>(MonotonicMs()));
    }
    DateTime wall;
};

class FakeExchangeTest : public ::testing::Test,
                         protected ExchangeRig<SettableClock, FakeSerialPort, FakeTcpClient>,
                         protected ProtocolLines {
  protected:
    explicit FakeExchangeTest(const CalendarTime& wall) {
        clock.wall = DateTime::FromCalendar(wall);
        CollectFrom(log);
    }

    struct Queued {
        std::string image;  // bytes 3 .. 8+L-1 (sender, receiver, L, payload) as hex
        bool expect;
        TNode* node;
        std::int64_t timeout;
    };
    // The queued requests, each checked for a sound header and payload checksum.
    std::vector<Queued> Pending() const {
        std::vector<Queued> out;
        const auto& queue = conveyor.PendingQueue();
        for (int i = 0; i < queue.Count(); ++i) {
            const RequestRecord& r = queue[i];
            const std::uint8_t* f = &r.frame[kFrameOffsetInArea];
            EXPECT_TRUE(CheckHeaderCrc(f));
            EXPECT_EQ(f[8 + f[7]], AdditiveSum(f + 8, f[7]));
            out.push_back({BytesToHex(f + 3, 5 + f[7], ""), r.ExpectAnswer, r.Node, r.Timeout});
        }
        return out;
    }
    std::vector<std::string> PendingImages() const {
        std::vector<std::string> out;
        for (const Queued& q : Pending())
            out.push_back(q.image);
        return out;
    }
};

}  // namespace zentyl::testing
