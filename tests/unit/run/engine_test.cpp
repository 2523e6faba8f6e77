// The one start-up path: the channel entries it gives a program are the ones a run needs.
#include "core/run/session/engine.h"

#include <gtest/gtest.h>

#include "core/model/node.h"
#include "tests/support/fake_channels.h"
#include "tests/support/program_rig.h"
#include "tests/unit/run/run_fixture.h"

namespace zentyl::testing {
namespace {

class EngineTest : public ::testing::Test,
                   protected ProgramRig<VirtualClock, FakeSerialPort, FakeTcpClient, ScriptedUi> {
  protected:
    EngineTest() { ports.PortList = {"COM1"}; }  // a port that does not open

    bool LogHas(std::string_view text) const {
        for (const auto& line : app.Log.Lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    FakePortLister lister;
    PortState ports;
    const PortListOptions options;
    PlcIIRunLists plc2_lists;
    RunState state;
    const EngineExchange exchange{conveyor, lister, ports, options, plc2_lists, state};
};

TEST_F(EngineTest, WithoutExchangeObjectsThereAreNoEntries) {
    const ChannelEntries entries = SetUpEngine(app);
    for (const ChannelEntryRef& e : kChannelOrder)
        EXPECT_FALSE(entries.*e.Entry) << e.Name;
}

// Every concentrator generation a run serves over a local port has its entry, and the entry
// serves the concentrators of its own generation.
TEST_F(EngineTest, EveryGenerationOnALocalPortHasItsEntry) {
    const ChannelEntries entries = SetUpEngine(app, &exchange);
    EXPECT_TRUE(entries.ListComPorts);
    ASSERT_TRUE(entries.RunLocalPlcIConcentrators);
    ASSERT_TRUE(entries.RunLocalPlcIIConcentrators);

    auto root = TNode::CreateRoot();
    TNode::Create(*root)->SetPropsText("TYPE=PLC_I_CONCENTRATOR\nADDR=2F05");
    TNode::Create(*root)->SetPropsText("TYPE=PLC_II_CONCENTRATOR\nADDR=3F07");
    entries.RunLocalPlcIIConcentrators(*root);
    EXPECT_TRUE(LogHas("3F07 не обнаружен")) << "the PLC-II entry serves its concentrator";
    EXPECT_FALSE(LogHas("2F05")) << "and leaves the PLC-I one to its own entry";
    entries.RunLocalPlcIConcentrators(*root);
    EXPECT_TRUE(LogHas("2F05 не обнаружен"));
}

}  // namespace
}  // namespace zentyl::testing
