/*
 * Checks how a task's tree of nodes becomes the description of the simulated network. A test
 * typically builds a small tree from KEY=value text, passes it to ReadNetwork and compares the
 * concentrators, lines, meters, PLC-II nodes and faults that come back. Two tests go through
 * tables of bad values and expect a ConfigError whose text leads the user to the object and the
 * key. The last test calls GenerateNodes directly and walks its list in order, because a node's
 * depth is worked out from parents listed before it.
 */
#include "sim/sim_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/model/node.h"

namespace zentyl::sim {
namespace {

// Hangs a new node under parent and fills it from lines of KEY=value text. The tests never free
// the returned pointer; they keep it only to add children below it, and hold on to the root for
// the whole test.
TNode* Add(TNode& parent, const char* props) {
    TNode* node = TNode::Create(parent);
    node->SetPropsText(props);
    return node;
}

TEST(SimConfig, TaskWithoutSimKeysIsServedWithDefaults) {
    auto root = TNode::CreateRoot();
    // ADDR is read as hexadecimal, so 2F01 becomes 0x2F01. The meters are added as 7 and 3 but
    // expected in ascending order, and the COMMAND beside them must not be taken for a meter.
    TNode* c = Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F01");
    Add(*c, "TYPE=PLC_I_METER\nADDR=7");
    Add(*c, "TYPE=PLC_I_METER\nADDR=3");
    Add(*c, "TYPE=COMMAND\nRUN=GET_CONFIG");
    Add(*root, "TYPE=PLC_II_CONCENTRATOR\nADDR=3F01");
    TNode* gsm = Add(*root, "TYPE=GSM_TERMINAL");
    Add(*gsm, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F09");  // not on a local line

    const NetworkConfig net = ReadNetwork(*root);
    ASSERT_EQ(net.concentrators.size(), 2u);
    EXPECT_EQ(net.concentrators[1].generation, Generation::PlcII);
    EXPECT_EQ(net.concentrators[1].address, 0x3F01);
    const ConcentratorConfig& cc = net.concentrators[0];
    EXPECT_EQ(cc.generation, Generation::PlcI);
    EXPECT_EQ(cc.address, 0x2F01);
    EXPECT_EQ(cc.line, "line1");
    EXPECT_EQ(cc.speed, 38400);
    EXPECT_EQ(cc.latency_ms, 0);
    EXPECT_TRUE(cc.faults.empty());
    EXPECT_TRUE(cc.password.empty());
    EXPECT_EQ(cc.meters, (std::vector<int>{3, 7}));
    // The GSM terminal gets a line of its own (its AT modem); its concentrator is reached by
    // dialling, never on the local line.
    EXPECT_EQ(net.LineNames(), (std::vector<std::string>{"line1", "gsm1"}));
    EXPECT_TRUE(net.not_served.empty());
}

TEST(SimConfig, SimKeysSetTheBehaviourAndOverridesWin) {
    auto root = TNode::CreateRoot();
    // There is no ADDR here, so the address falls back to 0x2FFF. In SIM_METERS the range 10-12 is
    // expanded and put in order with the single 4, giving 4, 10, 11, 12. The space after the comma
    // in SIM_FAULT must not spoil the second fault.
    Add(*root,
        "TYPE=PLC_I_CONCENTRATOR\nSIM_LINE=east\nSIM_SPEED=19200\nSIM_LATENCY=15\n"
        "SIM_FAULT=noise:3, late@85\nSIM_PASSWORD=secret\nSIM_METERS=10-12,4\nMAXIDLE=400");
    Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=0123\nSIM_LINE=west");
    // Shares the line "east" with the first concentrator at a different speed: the line must still
    // be named only once.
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
    // A forced zero counts as given: it must replace the 15 ms of the first concentrator, not be
    // taken for "no override".
    forced.latency_ms = 0;
    forced.faults = ParseFaultList("silence");
    const NetworkConfig all = ReadNetwork(*root, forced);
    for (const ConcentratorConfig& c : all.concentrators) {
        EXPECT_EQ(c.speed, 9600);
        EXPECT_EQ(c.latency_ms, 0);
        // Only the last fault is compared, because the first concentrator has faults of its own in
        // the task; the check leaves open whether those stay in front of the forced one.
        EXPECT_EQ(c.faults.back().kind, FaultKind::Silence);
    }
}

// What a meter counts: the concentrator's SIM_CONSUMPTION for all its meters, a meter's own
// keys (also through CHILD.) for that meter.
TEST(SimConfig, MeterKeysChooseConsumptionAndReadings) {
    auto root = TNode::CreateRoot();
    // The meters below have no TYPE of their own; CHILD.TYPE supplies it. CHILD.SIM_READING serves
    // meter 1 in the same way, while meter 2 replaces it with its own key.
    TNode* c = Add(*root,
                   "TYPE=PLC_I_CONCENTRATOR\nSIM_CONSUMPTION=250\nCHILD.TYPE=PLC_I_METER\n"
                   "CHILD.SIM_READING=1,2");
    Add(*c, "ADDR=1");
    Add(*c, "ADDR=2\nSIM_CONSUMPTION=0\nSIM_READING=1234, 567,89,0");
    // Taken by value, since the network returned by ReadNetwork is a temporary and a reference
    // into it would dangle after this statement.
    const ConcentratorConfig cfg = ReadNetwork(*root).concentrators.at(0);
    EXPECT_EQ(cfg.kwh_per_month, 250u);
    ASSERT_EQ(cfg.meter_keys.size(), 2u);
    // The concentrator's 250 is not copied into the meter. An empty value means "nothing chosen
    // here", which must stay distinct from the 0 that meter 2 sets.
    EXPECT_FALSE(cfg.meter_keys.at(1).kwh_per_month);
    // Two values were given for four registers; the rest are filled with zeros.
    EXPECT_EQ(cfg.meter_keys.at(1).reading, (std::array<std::uint32_t, 4>{1, 2, 0, 0}));
    EXPECT_EQ(cfg.meter_keys.at(2).kwh_per_month, 0u);
    EXPECT_EQ(cfg.meter_keys.at(2).reading, (std::array<std::uint32_t, 4>{1234, 567, 89, 0}));
}

TEST(SimConfig, NetworkWithoutConcentratorsHasOneEmptyLine) {
    auto root = TNode::CreateRoot();
    const NetworkConfig net = ReadNetwork(*root);
    EXPECT_TRUE(net.concentrators.empty());
    // Even an empty network keeps one line, under the default name.
    EXPECT_EQ(net.LineNames(), (std::vector<std::string>{"line1"}));
}

TEST(SimConfig, UnservableDescriptionsAreRefusedNamingObjectAndKey) {
    // Each row adds one bad line to an otherwise good concentrator. The rows cover unsupported and
    // non-numeric values, a range that runs backwards (5-1) or too far (1-70000), line names with
    // a space or a path, and too many or too large readings. For keys given through CHILD. the
    // message must name the meter that received them.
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
        // A fresh tree for each row keeps one bad key from hiding the next.
        auto root = TNode::CreateRoot();
        TNode* concentrator =
            Add(*root, (std::string("TYPE=PLC_I_CONCENTRATOR\nADDR=2F05\n") + c.props).c_str());
        Add(*concentrator, "TYPE=PLC_I_METER\nADDR=5");
        try {
            ReadNetwork(*root);
            // Reached only if ReadNetwork did not throw, which would mean that the bad value went
            // unnoticed.
            ADD_FAILURE() << c.props << " was accepted";
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find("2F05"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(SimConfig, PlcIIConcentratorServesItsMailboxesAndMoreNodes) {
    auto root = TNode::CreateRoot();
    // An entry of SIM_NODES is an ID or a range, followed by options after colons in either case:
    // 0012A0C0-0012A0C2:e-440f makes three E-440F nodes. 0012A0B1 is listed here and in two
    // mailboxes below, yet must come out as one node. SIM_DELAY=100 holds for nodes that set no
    // delay themselves.
    TNode* c = Add(*root,
                   "TYPE=PLC_II_CONCENTRATOR\nSIM_SEGMENTS=4\nSIM_DELAY=100\n"
                   "SIM_NODES=0012A0C0-0012A0C2:e-440f, 0012A0B1:E-440, 00ABCDEF:silent:unknown\n"
                   "SIM_SIGNAL=tone:5000:300+noise:20+const:2000+tone:70000\nSIM_SIGNAL_WAIT=2\n"
                   "SIM_FAULT=late@GET_SEG_ANS+A0");
    Add(*c, "TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-440");
    Add(*c, "TYPE=COMMAND\nRUN=GET_CONFIG");
    // The mailbox's own SIM_DELAY wins over the concentrator's 100. A SILENT node remains
    // registered, whereas the ABSENT one in the next mailbox is not registered at all.
    Add(*c, "TYPE=MAILBOX\nADDR=0012A0B2\nPROTOCOL=XXX\nSIM_NODE=SILENT\nSIM_DELAY=5000");
    // SIM_PROTOCOL wins over PROTOCOL, so the simulated meter can differ from what the task says
    // about it. The ID is in small letters and must be read all the same.
    Add(*c, "TYPE=MAILBOX\nADDR=0012a0b3\nPROTOCOL=E-440\nSIM_PROTOCOL=E-410F\nSIM_NODE=ABSENT");
    Add(*c, "TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-410");  // the same node again
    Add(*c, "TYPE=MAILBOX\nNAME=no node ID");

    const NetworkConfig net = ReadNetwork(*root);
    ASSERT_EQ(net.concentrators.size(), 1u);
    const ConcentratorConfig& cc = net.concentrators[0];
    EXPECT_EQ(cc.generation, Generation::PlcII);
    EXPECT_EQ(cc.address, 0x3FFF);
    EXPECT_EQ(cc.address_text, "3FFF");
    EXPECT_EQ(cc.segments, 4);
    EXPECT_EQ(cc.signal_wait, 2);
    EXPECT_EQ(cc.signal.level, 2000);
    EXPECT_EQ(cc.signal.noise, 20);
    ASSERT_EQ(cc.signal.tones.size(), 2u);
    EXPECT_EQ(cc.signal.tones[0].hz, 5000);
    EXPECT_EQ(cc.signal.tones[0].amplitude, 300);
    // The second tone, tone:70000, gives no amplitude and gets 800.
    EXPECT_EQ(cc.signal.tones[1].amplitude, 800);
    ASSERT_EQ(cc.faults.size(), 1u);
    // Codes after the @ may be names or hexadecimal numbers, joined by +: GET_SEG_ANS stands for
    // 0x9C and A0 for itself.
    EXPECT_EQ(cc.faults[0].codes, (std::vector<std::uint8_t>{0x9C, 0xA0}));

    struct Expected {
        std::uint32_t id;
        MeterProtocol protocol;
        bool registered, silent;
        int delay;
    };
    // 0012A0B1 keeps E-440 from its first mailbox; the E-410 of the repeated one changes nothing.
    // The mailbox without an ADDR yields no node, which leaves seven.
    const Expected expected[] = {
        {0x0012A0B1, MeterProtocol::E440, true, false, 100},
        {0x0012A0B2, MeterProtocol::E410, true, true, 5000},  // "XXX": some meter all the same
        {0x0012A0B3, MeterProtocol::E410F, false, false, 100},
        {0x0012A0C0, MeterProtocol::E440F, true, false, 100},
        {0x0012A0C1, MeterProtocol::E440F, true, false, 100},
        {0x0012A0C2, MeterProtocol::E440F, true, false, 100},
        {0x00ABCDEF, MeterProtocol::Unknown, true, true, 100},
    };
    ASSERT_EQ(cc.nodes.size(), std::size(expected));
    for (std::size_t i = 0; i < cc.nodes.size(); ++i) {
        const NodeConfig& n = cc.nodes[i];
        EXPECT_EQ(n.id, expected[i].id) << i;
        EXPECT_EQ(n.protocol, expected[i].protocol) << i;
        EXPECT_EQ(n.registered, expected[i].registered) << i;
        EXPECT_EQ(n.silent, expected[i].silent) << i;
        EXPECT_EQ(n.delay_ms, expected[i].delay) << i;
        // Without SIM_PRELOAD nothing is loaded in advance.
        EXPECT_TRUE(n.preload.empty()) << i;
    }
}

TEST(SimConfig, PreloadedSegmentsAreTheOnesTheProgramWouldHaveLoaded) {
    auto root = TNode::CreateRoot();
    TNode* c = Add(*root, "TYPE=PLC_II_CONCENTRATOR\nADDR=3F01\nSIM_PRELOAD=YES");
    TNode* m = Add(*c, "TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-440");
    Add(*m, "TYPE=SEGMENT\nRUN=GET_ENERGY.SUM/D\nPERIOD=DAY\nREQ=05C000");
    // Not a segment, but it still takes a place in the numbering: the next segment is number 2,
    // not 1.
    Add(*m, "TYPE=COMMAND\nRUN=GET_CONFIG");
    // The season patch changes the request itself: its first byte goes from 00 to E6 and the other
    // three stay zero.
    Add(*m, "TYPE=SEGMENT\nRUN=SET_TIMEDATE\nREQ=00000000\nE-440_SEASON_BIT_PATCH=YES");
    Add(*m, "TYPE=SEGMENT\nRUN=GET_POWER\nSINGLE=YES\nPERIOD=DAY\nREQ=081100");
    Add(*m, "TYPE=SEGMENT\nRUN=GET_TIMEDATE");            // never loaded: no REQ
    Add(*m, "TYPE=SEGMENT\nRUN=GET_TIMEDATE\nREQ=04zz");  // the program could not load it
    Add(*m, "TYPE=SEGMENT\nRUN=GET_TIMEDATE\nPERIOD=YEAR\nREQ=0400");

    const NetworkConfig net = ReadNetwork(*root);
    const auto& preload = net.concentrators.at(0).nodes.at(0).preload;
    // Four of the six segments remain. The two that cannot be loaded leave gaps instead of moving
    // the others up, so the last one is still number 6.
    ASSERT_EQ(preload.size(), 4u);
    // The GET requests have type 0x40 and SET_TIMEDATE 0x02. PERIOD=DAY gives status 0x60, but
    // 0x00 when SINGLE=YES is set as well; PERIOD=YEAR gives 0x20, the same as the segment without
    // a PERIOD.
    const struct {
        int number;
        std::uint8_t type;
        std::vector<std::uint8_t> request;
        std::uint8_t status;
    } expected[] = {
        {0, 0x40, {0x05, 0xC0, 0x00}, 0x60},
        {2, 0x02, {0xE6, 0, 0, 0}, 0x20},
        {3, 0x40, {0x08, 0x11, 0x00}, 0x00},
        {6, 0x40, {0x04, 0x00}, 0x20},
    };
    for (std::size_t i = 0; i < preload.size(); ++i) {
        EXPECT_EQ(preload[i].number, expected[i].number) << i;
        EXPECT_EQ(preload[i].type, expected[i].type) << i;
        EXPECT_EQ(preload[i].request, expected[i].request) << i;
        EXPECT_EQ(preload[i].status, expected[i].status) << i;
    }
}

TEST(SimConfig, MailboxKeysChooseWhatItsMeterCounts) {
    auto root = TNode::CreateRoot();
    TNode* c = Add(*root, "TYPE=PLC_II_CONCENTRATOR\nSIM_CONSUMPTION=250");
    Add(*c,
        "TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-410\nSIM_CONSUMPTION=0\n"
        "SIM_READING=1234,567,89,1");
    Add(*c, "TYPE=MAILBOX\nADDR=0012A0B2\nPROTOCOL=E-410");
    // A copy again, because the network itself is gone at the end of the statement.
    const ConcentratorConfig cc = ReadNetwork(*root).concentrators.at(0);
    EXPECT_EQ(cc.kwh_per_month, 250u);
    ASSERT_EQ(cc.nodes.size(), 2u);
    EXPECT_EQ(cc.nodes[0].keys.kwh_per_month, 0u);
    EXPECT_EQ(cc.nodes[0].keys.reading, (std::array<std::uint32_t, 4>{1234, 567, 89, 1}));
    // The second mailbox chose nothing, so both keys stay empty; the concentrator's 250 is kept
    // only in the concentrator's own field.
    EXPECT_FALSE(cc.nodes[1].keys.kwh_per_month);
    EXPECT_FALSE(cc.nodes[1].keys.reading);
}

TEST(SimConfig, UnservablePlcIIDescriptionsAreRefusedNamingObjectAndKey) {
    // A row gives extra keys for the concentrator or for its mailbox, and who is the address or
    // node ID the message must contain. Limits are tried just outside: 0 and 33 segments, 8193
    // generated nodes, a consumption of 100001. The limit of 8192 also holds for the sum: 5000
    // generated nodes and the 4095 of 00000001-00000FFF are each acceptable in number, but not
    // together.
    const struct {
        const char* concentrator;
        const char* mailbox;
        const char* who;
        const char* says;
    } cases[] = {
        {"SIM_SEGMENTS=0", "", "3F05", "SIM_SEGMENTS=0"},
        {"SIM_SEGMENTS=33", "", "3F05", "SIM_SEGMENTS=33"},
        {"SIM_DELAY=-1", "", "3F05", "SIM_DELAY=-1"},
        {"SIM_NODES=12zz", "", "3F05", "12zz"},
        {"SIM_NODES=00000009-00000001", "", "3F05", "SIM_NODES"},
        {"SIM_NODES=00000001-00010000", "", "3F05", "SIM_NODES"},
        {"SIM_NODES=00000001:E-999", "", "3F05", "E-999"},
        {"SIM_NODES=123456789", "", "3F05", "123456789"},
        {"SIM_SIGNAL=tone", "", "3F05", "tone"},
        {"SIM_SIGNAL=tone:200000", "", "3F05", "200000"},
        {"SIM_SIGNAL=square:5", "", "3F05", "square"},
        {"SIM_SIGNAL=noise:-3", "", "3F05", "-3"},
        {"SIM_SIGNAL_WAIT=x", "", "3F05", "SIM_SIGNAL_WAIT"},
        {"SIM_PRELOAD=maybe", "", "3F05", "SIM_PRELOAD=maybe"},
        {"SIM_FAULT=late@GET_NOTHING", "", "3F05", "GET_NOTHING"},
        {"", "SIM_PROTOCOL=E-999", "0012A0B1", "SIM_PROTOCOL=E-999"},
        {"", "SIM_NODE=GONE", "0012A0B1", "SIM_NODE=GONE"},
        {"", "SIM_DELAY=soon", "0012A0B1", "SIM_DELAY=soon"},
        {"", "SIM_PARENT=0012A0B0+xyz", "0012A0B1", "xyz"},
        {"", "SIM_PARENT=+", "0012A0B1", "SIM_PARENT"},
        {"", "SIM_MARK=1", "0012A0B1", "SIM_MARK=1"},
        {"SIM_NODES=00000001:parent=none+root", "", "3F05", "none"},
        {"SIM_GENERATE=8193", "", "3F05", "SIM_GENERATE=8193"},
        {"SIM_GENERATE=20:seed=-1", "", "3F05", "seed"},
        {"SIM_GENERATE=20:first=FFFFFC00", "", "3F05", "FFFF"},
        {"SIM_GENERATE=20:deep", "", "3F05", "deep"},
        {"SIM_GENERATE=5000\nSIM_NODES=00000001-00000FFF", "", "3F05", "8192"},
        {"SIM_CONSUMPTION=-5", "", "3F05", "SIM_CONSUMPTION=-5"},
        {"", "SIM_CONSUMPTION=100001", "0012A0B1", "SIM_CONSUMPTION=100001"},
        {"", "SIM_READING=1,2,3,4,5", "0012A0B1", "SIM_READING"},
    };
    for (const auto& c : cases) {
        auto root = TNode::CreateRoot();
        TNode* node = Add(
            *root, (std::string("TYPE=PLC_II_CONCENTRATOR\nADDR=3F05\n") + c.concentrator).c_str());
        // The mailbox is present in every row, so a bad concentrator key must be refused even when
        // a good mailbox stands below it.
        Add(*node, (std::string("TYPE=MAILBOX\nADDR=0012A0B1\n") + c.mailbox).c_str());
        try {
            ReadNetwork(*root);
            ADD_FAILURE() << c.concentrator << c.mailbox << " was accepted";
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.who), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// The structure of a network as a task describes it: parent tables, marks, foreign nodes.
TEST(SimConfig, NetworkStructureKeys) {
    auto root = TNode::CreateRoot();
    // The neighbouring literals join into one SIM_NODES list, so the comma at the end of a piece
    // is what separates its entries. Options after a range apply to each node in it: 00130002 and
    // 00130003 get the same parents.
    TNode* c = Add(*root,
                   "TYPE=PLC_II_CONCENTRATOR\nADDR=3F01\n"
                   "SIM_NODES=00130001:marked:parent=ROOT,00130002-00130003:parent=00130001+root,"
                   "00130004:foreign:E-440,00130005:parent=none");
    // 0012A0B0 is not a node of this network; a parent table may name it nevertheless.
    Add(*c, "TYPE=MAILBOX\nADDR=0012A0B1\nSIM_PARENT=0012A0B0\nSIM_MARK=YES");
    Add(*c, "TYPE=MAILBOX\nADDR=0012A0B2\nSIM_NODE=FOREIGN");
    Add(*c, "TYPE=MAILBOX\nADDR=0012A0B3\nSIM_PARENT=NONE");
    Add(*c, "TYPE=MAILBOX\nADDR=0012A0B4");
    const NetworkConfig net = ReadNetwork(*root);
    const auto& nodes = net.concentrators.at(0).nodes;
    using Table = std::optional<std::vector<std::uint32_t>>;
    // An empty table and no table are different results: parent=none gives an empty list, a node
    // without the key gives nullopt. ROOT, in capitals or not, becomes 0xFFFF3F01, which is FFFF
    // followed by the concentrator's address 3F01. Parents keep the order in which they were
    // written.
    const struct {
        std::uint32_t id;
        bool marked, foreign, silent;
        Table parents;
    } expected[] = {
        {0x0012A0B1, true, false, false, std::vector<std::uint32_t>{0x0012A0B0}},
        {0x0012A0B2, false, true, true, std::nullopt},
        {0x0012A0B3, false, false, false, std::vector<std::uint32_t>{}},
        {0x0012A0B4, false, false, false, std::nullopt},
        {0x00130001, true, false, false, std::vector<std::uint32_t>{0xFFFF3F01}},
        {0x00130002, false, false, false, std::vector<std::uint32_t>{0x00130001, 0xFFFF3F01}},
        {0x00130003, false, false, false, std::vector<std::uint32_t>{0x00130001, 0xFFFF3F01}},
        {0x00130004, false, true, true, std::nullopt},
        {0x00130005, false, false, false, std::vector<std::uint32_t>{}},
    };
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].id, expected[i].id) << i;
        EXPECT_EQ(nodes[i].marked, expected[i].marked) << i;
        // A foreign node must come out silent too, although neither entry asks for that.
        EXPECT_EQ(nodes[i].foreign, expected[i].foreign) << i;
        EXPECT_EQ(nodes[i].silent, expected[i].silent) << i;
        EXPECT_EQ(nodes[i].parents, expected[i].parents) << i;
    }
    // Being foreign does not discard the protocol given beside it; index 7 is 00130004.
    EXPECT_EQ(nodes[7].protocol, MeterProtocol::E440);
}

// A generated network: the size asked for, the same every time, a tree in which every node
// joins under one registered before it (or the concentrator), with the mix promised.
TEST(SimConfig, GeneratedNetworkIsATreeOfTheSizeAsked) {
    const std::uint32_t root = 0xFFFF3F01;
    const auto nodes = GenerateNodes("2000", 0x3F01, root);
    ASSERT_EQ(nodes.size(), 2000u);
    // Compares one node far down the list: the same text must give the same parents again, and
    // another seed must give different ones.
    EXPECT_EQ(GenerateNodes("2000", 0x3F01, root).at(1234).parents, nodes[1234].parents);
    EXPECT_NE(GenerateNodes("2000:seed=9", 0x3F01, root).at(1234).parents, nodes[1234].parents);

    // Filled while walking the list, so it holds just the nodes registered so far; that is what
    // lets the loop tell an earlier parent from a later one.
    std::map<std::uint32_t, int> depth;
    int marked = 0, orphans = 0, lost = 0, unknown = 0, at_root = 0, max_depth = 0;
    for (const NodeConfig& n : nodes) {
        ASSERT_GE(n.id, 0x3F010000u);
        ASSERT_LT(n.id, 0x3F010000u + 2000u);
        ASSERT_TRUE(n.parents.has_value());
        ASSERT_FALSE(depth.count(n.id)) << "listed twice";
        EXPECT_LE(n.parents->size(), 3u);
        marked += n.marked;
        unknown += n.protocol == MeterProtocol::Unknown;
        int d = 0;
        // The first parent alone decides the depth. Nodes without parents, directly under the
        // concentrator or under an unknown parent count as depth 0; any other is one deeper than
        // its first parent.
        if (n.parents->empty()) {
            ++orphans;
        } else if (n.parents->front() == root) {
            ++at_root;
        } else if (!depth.count(n.parents->front())) {
            // A first parent not seen yet must lie beyond the 2000 generated IDs, so that it
            // belongs to no node at all. An ID inside the range would be a parent registered after
            // its child.
            EXPECT_GE(n.parents->front(), 0x3F010000u + 2000u) << "a parent registered later";
            ++lost;
        } else {
            d = depth[n.parents->front()] + 1;
        }
        depth[n.id] = d;
        max_depth = std::max(max_depth, d);
    }
    // This count is exact, unlike the ranges below, so a change in how the generator draws its
    // nodes can break it while the mix is still fine.
    EXPECT_EQ(at_root, 53);
    EXPECT_GT(max_depth, 5);
    EXPECT_LE(max_depth, 25);
    // The tolerance is wide on purpose of the random mix: 190 to 310 marked nodes out of 2000
    // pass, and likewise 15 to 65 unknown ones.
    EXPECT_NEAR(marked, 250, 60);
    EXPECT_NEAR(unknown, 40, 25);
    EXPECT_NEAR(orphans, 20, 15);
    EXPECT_NEAR(lost, 10, 10);

    const auto moved = GenerateNodes("3:first=00400000", 0x3F01, root);
    ASSERT_EQ(moved.size(), 3u);
    // Shifting out the low byte checks that the IDs lie in 00400000 to 004000FF, without fixing
    // which three are used.
    for (const NodeConfig& n : moved)
        EXPECT_EQ(n.id >> 8, 0x004000u);
}

}  // namespace
}  // namespace zentyl::sim
