#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exchange/hex.h"
#include "core/model/node.h"
#include "core/plc1/plc1_context.h"
#include "tests/support/exchange_rig.h"
#include "tests/support/fake_channels.h"
#include "tests/support/virtual_clock.h"

namespace zentyl::testing {

// A clock whose wall time a test can set (SET_TIMEDATE takes the time of building).
class SettableClock : public VirtualClock {
  public:
    DateTime Now() override {
        return wall + DateTime::FromMilliseconds(static_cast<double>(MonotonicMs()));
    }
    DateTime wall = DateTime::FromCalendar({2026, 1, 15, 9, 5, 7, 0});
};

// A Conveyor on fakes, a concentrator object and the protocol lines without their prefixes.
class Plc1Test : public ::testing::Test,
                 protected ExchangeRig<SettableClock, FakeSerialPort, FakeTcpClient> {
  protected:
    Plc1Test() {
        log.OnLine = [this](const std::string& line) {
            const std::size_t cut = line.find("): ");
            lines.push_back(cut == std::string::npos ? line : line.substr(cut + 3));
        };
        concentrator = TNode::Create(*root);
        concentrator->SetPropsText("TYPE=PLC_I_CONCENTRATOR\nADDR=2F01");
    }

    TNode* AddChild(const std::string& props) {
        TNode* child = TNode::Create(*concentrator);
        child->SetPropsText(props);
        return child;
    }

    struct Queued {
        std::string image;  // bytes 3 .. 8+L-1 (sender, receiver, L, payload) as hex
        bool expect;
        TNode* node;
        std::int64_t timeout;
    };
    std::vector<Queued> Pending() const {
        std::vector<Queued> out;
        const auto& q = conveyor.PendingQueue();
        for (int i = 0; i < q.Count(); ++i) {
            const RequestRecord& r = q[i];
            const std::uint8_t* f = &r.frame[FrameOffsetInArea];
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
    bool Logged(const std::string& text) const {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    PlcIContext ctx{conveyor, {}, nullptr, nullptr};
    std::unique_ptr<TNode> root = TNode::CreateRoot();
    TNode* concentrator = nullptr;
    std::vector<std::string> lines;
};

}  // namespace zentyl::testing
