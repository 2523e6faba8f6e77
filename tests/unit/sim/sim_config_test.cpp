#include "sim/sim_config.h"

#include <gtest/gtest.h>

#include "core/model/node.h"

namespace zentyl::sim {
namespace {

TNode* Add(TNode& parent, const char* props) {
    TNode* node = TNode::Create(parent);
    node->SetPropsText(props);
    return node;
}

TEST(SimConfig, TaskWithoutSimKeysIsServedWithDefaults) {
    auto root = TNode::CreateRoot();
    TNode* c = Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F01");
    Add(*c, "TYPE=PLC_I_METER\nADDR=7");
    Add(*c, "TYPE=PLC_I_METER\nADDR=3");
    Add(*c, "TYPE=COMMAND\nRUN=GET_CONFIG");
    Add(*root, "TYPE=PLC_II_CONCENTRATOR\nADDR=3F01");
    TNode* gsm = Add(*root, "TYPE=GSM_TERMINAL");
    Add(*gsm, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F09");  // not on a local line

    const NetworkConfig net = ReadNetwork(*root);
    ASSERT_EQ(net.concentrators.size(), 1u);
    const ConcentratorConfig& cc = net.concentrators[0];
    EXPECT_EQ(cc.address, 0x2F01);
    EXPECT_EQ(cc.line, "line1");
    EXPECT_EQ(cc.speed, 38400);
    EXPECT_EQ(cc.latency_ms, 0);
    EXPECT_TRUE(cc.faults.empty());
    EXPECT_TRUE(cc.password.empty());
    EXPECT_EQ(cc.meters, (std::vector<int>{3, 7}));
    EXPECT_EQ(net.LineNames(), (std::vector<std::string>{"line1"}));
    EXPECT_EQ(net.not_served, (std::vector<std::string>{"PLC_II_CONCENTRATOR 3F01"}));
}

TEST(SimConfig, SimKeysSetTheBehaviourAndOverridesWin) {
    auto root = TNode::CreateRoot();
    Add(*root,
        "TYPE=PLC_I_CONCENTRATOR\nSIM_LINE=east\nSIM_SPEED=19200\nSIM_LATENCY=15\n"
        "SIM_FAULT=noise:3, late@85\nSIM_PASSWORD=secret\nSIM_METERS=10-12,4\nMAXIDLE=400");
    Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=0123\nSIM_LINE=west");
    Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=0124\nSIM_LINE=east\nSIM_SPEED=9600");

    Overrides none;
    const NetworkConfig net = ReadNetwork(*root, none);
    ASSERT_EQ(net.concentrators.size(), 3u);
    const ConcentratorConfig& a = net.concentrators[0];
    EXPECT_EQ(a.address, 0x2FFF);
    EXPECT_EQ(a.speed, 19200);
    EXPECT_EQ(a.latency_ms, 15);
    EXPECT_EQ(a.maxidle_ms, 400);
    ASSERT_EQ(a.faults.size(), 2u);
    EXPECT_EQ(a.faults[1].kind, FaultKind::Late);
    EXPECT_EQ(a.password, "secret");
    EXPECT_EQ(a.meters, (std::vector<int>{4, 10, 11, 12}));
    EXPECT_EQ(net.LineNames(), (std::vector<std::string>{"east", "west"}));

    Overrides forced;
    forced.speed = 9600;
    forced.latency_ms = 0;
    forced.faults = ParseFaultList("silence");
    const NetworkConfig all = ReadNetwork(*root, forced);
    for (const ConcentratorConfig& c : all.concentrators) {
        EXPECT_EQ(c.speed, 9600);
        EXPECT_EQ(c.latency_ms, 0);
        EXPECT_EQ(c.faults.back().kind, FaultKind::Silence);
    }
}

// What a meter counts: the concentrator's SIM_CONSUMPTION for all its meters, a meter's own
// keys (also through CHILD.) for that meter.
TEST(SimConfig, MeterKeysChooseConsumptionAndReadings) {
    auto root = TNode::CreateRoot();
    TNode* c = Add(*root,
                   "TYPE=PLC_I_CONCENTRATOR\nSIM_CONSUMPTION=250\nCHILD.TYPE=PLC_I_METER\n"
                   "CHILD.SIM_READING=1,2");
    Add(*c, "ADDR=1");
    Add(*c, "ADDR=2\nSIM_CONSUMPTION=0\nSIM_READING=1234, 567,89,0");
    const ConcentratorConfig cfg = ReadNetwork(*root).concentrators.at(0);
    EXPECT_EQ(cfg.kwh_per_month, 250u);
    ASSERT_EQ(cfg.meter_keys.size(), 2u);
    EXPECT_FALSE(cfg.meter_keys.at(1).kwh_per_month);
    EXPECT_EQ(cfg.meter_keys.at(1).reading, (std::array<std::uint32_t, 4>{1, 2, 0, 0}));
    EXPECT_EQ(cfg.meter_keys.at(2).kwh_per_month, 0u);
    EXPECT_EQ(cfg.meter_keys.at(2).reading, (std::array<std::uint32_t, 4>{1234, 567, 89, 0}));
}

TEST(SimConfig, NetworkWithoutConcentratorsHasOneEmptyLine) {
    auto root = TNode::CreateRoot();
    const NetworkConfig net = ReadNetwork(*root);
    EXPECT_TRUE(net.concentrators.empty());
    EXPECT_EQ(net.LineNames(), (std::vector<std::string>{"line1"}));
}

TEST(SimConfig, UnservableDescriptionsAreRefusedNamingObjectAndKey) {
    const struct {
        const char* props;
        const char* says;
    } cases[] = {
        {"SIM_SPEED=57600", "SIM_SPEED=57600"},
        {"SIM_SPEED=fast", "SIM_SPEED=fast"},
        {"SIM_LATENCY=-5", "SIM_LATENCY=-5"},
        {"SIM_FAULT=thunder", "thunder"},
        {"SIM_METERS=5-1", "SIM_METERS"},
        {"SIM_METERS=1-70000", "SIM_METERS"},
        {"SIM_LINE=a b", "SIM_LINE"},
        {"SIM_LINE=../x", "SIM_LINE"},
        {"SIM_CONSUMPTION=-1", "SIM_CONSUMPTION"},
        {"CHILD.SIM_CONSUMPTION=lots", "meter 5: SIM_CONSUMPTION=lots"},
        {"CHILD.SIM_READING=1,2,3,4,5", "meter 5: SIM_READING"},
        {"CHILD.SIM_READING=10000", "meter 5: SIM_READING"},
    };
    for (const auto& c : cases) {
        auto root = TNode::CreateRoot();
        TNode* concentrator =
            Add(*root, (std::string("TYPE=PLC_I_CONCENTRATOR\nADDR=2F05\n") + c.props).c_str());
        Add(*concentrator, "TYPE=PLC_I_METER\nADDR=5");
        try {
            ReadNetwork(*root);
            ADD_FAILURE() << c.props << " was accepted";
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find("2F05"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace zentyl::sim
