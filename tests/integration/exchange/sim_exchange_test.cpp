// The Conveyor on the real Qt serial port against a simulated PLC-I concentrator.
#include "sim/sim_network.h"
#include "tests/integration/exchange/real_conveyor.h"

namespace zentyl::testing {
namespace {

TEST_F(RealConveyorTest, ProbesASimulatedConcentrator) {
    auto net = sim::SimNetwork::StartFromTaskText(
        "OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; SIM_SPEED=19200\r\n");
    // Opened at the same speed the task text gives the simulated line.
    ASSERT_TRUE(port.Open(net->PtyPath("line1"), 19200)) << port.ErrorText();
    std::vector<std::uint16_t> senders;
    for (int i = 0; i < 5; ++i)
        conveyor.EnqueueRequest(
            nullptr,
            [&](RequestRecord& r) {
                // The sender's address sits at byte 3 of the frame, low byte first, so 0x2F01
                // arrives as 01 2F.
                senders.push_back(ReadLe16(&r.answer[kFrameOffsetInArea + 3]));
                ++conveyor.GoodAnswerCount;
            },
            BuildFrame(kOwnAddress, 0x2F01, 0x86), 1000, true);
    conveyor.RunConveyor(1, 1);
    // Comparing the whole list checks both that five answers came and that each came from the
    // probed address.
    EXPECT_EQ(senders, std::vector<std::uint16_t>(5, 0x2F01));
    EXPECT_EQ(conveyor.ErrorCount, 0);
}

}  // namespace
}  // namespace zentyl::testing
