/*
 * Talks to a simulated PLC-II concentrator the way a master does: request payloads go into
 * Handle() and the answer payloads are compared as hex. Most behaviour is written as scripts,
 * lists of steps played in order against one device, so a later step sees what an earlier one
 * changed. Separate tests look at State(), at readings that come from a node's own keys, and at
 * the network structure of parents, marks and foreign nodes. All instants are passed in, so the
 * expected clock, log and schedule bytes are fixed.
 */
#include "sim/plc2_concentrator.h"

#include <gtest/gtest.h>

#include "tests/unit/sim/sim_test_util.h"

namespace zentyl::sim {
namespace {

using test::Bytes;
using test::Hex;
using test::Request;

// Sunday 2011-03-06 10:20:30.
const DateTime kNow = DateTime::FromCalendar({2011, 3, 6, 10, 20, 30, 0});

// Node IDs as they travel (low byte first) and as the task writes them.
constexpr const char* kB1 = "B1A01200";  // 0012A0B1, E-440
// Never answers, so its segments show failed tries.
constexpr const char* kB2 = "B2A01200";  // 0012A0B2, E-410, silent
// Known to the simulation but missing from the node list until a script registers it, so commands
// for it at first get the short answers meant for unknown nodes.
constexpr const char* kB3 = "B3A01200";  // 0012A0B3, E-410, not registered

// Gives the device three nodes that differ in just the ways the scripts need. The address 0x3F01
// travels low byte first, which is why the probe answers 86 01 3F.
ConcentratorConfig Config(const char* password = "") {
    ConcentratorConfig c;
    c.generation = Generation::PlcII;
    c.address = 0x3F01;
    c.address_text = "3F01";
    c.version = "V2";
    c.segments = 4;
    c.password = password;
    NodeConfig b1;
    b1.id = 0x0012A0B1;
    b1.protocol = MeterProtocol::E440;
    NodeConfig b2 = b1;
    b2.id = 0x0012A0B2;
    b2.protocol = MeterProtocol::E410;
    b2.silent = true;
    // Copied from b2, so the silence has to be taken back here. Otherwise b3 would stay silent
    // after being registered.
    NodeConfig b3 = b2;
    b3.id = 0x0012A0B3;
    b3.silent = false;
    b3.registered = false;
    c.nodes = {b1, b2, b3};
    return c;
}

// "xx" in an expected answer stands for any byte.
bool Matches(const std::string& expected, const std::string& actual) {
    // Lengths must agree before the pairs are compared, so "xx" stands for exactly one byte and
    // cannot hide a missing or extra one.
    if (expected.size() != actual.size()) return false;
    for (std::size_t i = 0; i < expected.size(); i += 2) {
        if (expected.compare(i, 2, "xx") != 0 && expected.compare(i, 2, actual, i, 2) != 0) {
            return false;
        }
    }
    return true;
}

// One step: the request payload and the answer payload expected ("-" for none, "*" for any).
struct Step {
    std::string request;
    std::string answer;
};

// A script has its own device with its own password, so scripts do not influence each other and
// can run in any order.
struct Script {
    const char* name;
    const char* password;
    std::vector<Step> steps;
};

void PrintTo(const Script& s, std::ostream* os) {
    *os << s.name;
}

class Plc2Script : public testing::TestWithParam<Script> {};

// The steps share one device and the clock stands still at kNow, so every time stamp in the
// expected answers is that of kNow or of a clock setting made in the script.
TEST_P(Plc2Script, AnswersEachRequestByteForByte) {
    Plc2Concentrator device(Config(GetParam().password), kNow);
    int n = 0;
    for (const Step& step : GetParam().steps) {
        ++n;
        const auto answer = device.Handle(Request(0x3F01, Bytes(step.request)), kNow);
        if (step.answer == "-") {
            // The text after the check is built only if the check fails, and then there is an
            // answer, so reading it here is valid.
            EXPECT_FALSE(answer) << "step " << n << " " << step.request << " -> " << Hex(*answer);
        } else {
            // Stops the script, because the following steps build on this one and Hex() below
            // needs an answer.
            ASSERT_TRUE(answer) << "step " << n << " " << step.request;
            if (step.answer != "*") {
                EXPECT_PRED2(Matches, step.answer, Hex(*answer))
                    << "step " << n << " " << step.request;
            }
        }
    }
}

// Lets a step mix command bytes with the node ID constants, which as plain C strings could not be
// joined with +.
std::string Cat(std::initializer_list<std::string> parts) {
    std::string s;
    for (const auto& p : parts)
        s += p;
    return s;
}

// The first byte is the command; reading commands have the high bit set, so 9B reads what 1B
// loaded. Clock bytes are second, minute, hour, weekday, day, month, year, with day and month from
// 0: 1E 14 0A 06 05 02 0B is 10:20:30 on Sunday 6 March 2011. The weekday sent when setting is
// ignored: 00 comes back as 06 for 1 January 2012. Day 1E in month 01 would be 31 February, so it
// is refused with FF and the clock stays as it was.
const Script kScripts[] = {
    {"probe_gives_the_address", "", {{"86", "86013F"}}},
    {"configuration_is_kept", "", {{"80", "800D"}, {"0085", "00"}, {"80", "8085"}}},
    {"clock_reads_the_device_time", "", {{"81", "811E140A0605020B"}}},
    {"clock_can_be_set", "", {{"0100000C0000000C", "01"}, {"81", "8100000C0600000C"}}},
    {"impossible_clock_setting_is_refused",
     "",
     {{"01000000001E010B", "01FF"}, {"81", "811E140A0605020B"}}},
    {"speed_code_changes_the_speed",
     "",
     {{"88", "8800"}, {"0802", "0802"}, {"88", "8802"}, {"08FF", "08FF"}}},
    {"address_can_be_changed", "", {{"06023F", "06"}, {"86", "86023F"}}},
    {"version_text", "", {{"83", "835632"}}},
    {"segments_per_mailbox",
     "",
     {{"99", "9904"}, {"1908", "1908"}, {"99", "9908"}, {"1900", "19FF"}, {"1921", "19FF"}}},
    {"node_list_pages_hold_registered_nodes",
     "",
     {{"9000", Cat({"9000", kB1, kB2})}, {"9001", "9001"}}},
    {"nodes_are_registered_and_deleted",
     "",
     {{Cat({"15", kB3}), Cat({"15", kB3})},
      {"9000", Cat({"9000", kB1, kB2, kB3})},
      {Cat({"16", kB1}), Cat({"16", kB1})},
      {Cat({"16", kB1}), "16"},
      {"9000", Cat({"9000", kB2, kB3})}}},
    {"a_node_nobody_simulates_is_listed_but_silent",
     "",
     {{"1504030201", "1504030201"}, {"9704030201", "-"}}},
    {"node_id_is_replaced",
     "",
     {{Cat({"1E", kB1, "C1A01200"}), Cat({"1E", kB1, "C1A01200"})},
      {"9000", Cat({"9000C1A01200", kB2})},
      {Cat({"1E", kB1, "C2A01200"}), "1E"},
      {Cat({"1E", kB2, "C1A01200"}), "1E"}}},
    {"module_configuration",
     "",
     {{Cat({"97", kB1}), Cat({"97", kB1, "xx0200"})},
      {Cat({"97", kB2}), "-"},
      {Cat({"97", kB3}), Cat({"97", kB3})}}},
    {"slave_configuration_mark",
     "",
     {{Cat({"98", kB1}), Cat({"98", kB1, "00"})},
      {Cat({"18", kB1, "01"}), Cat({"18", kB1, "01"})},
      {Cat({"98", kB1}), Cat({"98", kB1, "01"})},
      {Cat({"98", kB3}), Cat({"98", kB3})}}},
    {"parents",
     "",
     {{Cat({"9F", kB1}), Cat({"9F", kB1, "013FFFFF"})},
      {Cat({"1F", kB1, kB2}), Cat({"9F", kB1, kB2})},
      {Cat({"9F", kB1}), Cat({"9F", kB1, kB2})},
      {Cat({"94", kB1}), Cat({"94", kB1, kB2})},
      {Cat({"14", kB1, "0102030405060708"}), Cat({"94", kB1, "0102030405060708"})},
      {Cat({"9F", kB3}), Cat({"9F", kB3})},
      {Cat({"1F", kB3, kB1}), Cat({"9F", kB3})}}},
    {"segments_are_loaded_and_read_back",
     "",
     {{Cat({"1B", kB1, "004005C000"}), Cat({"1B", kB1, "0000"})},
      {Cat({"1A", kB1, "0060"}), Cat({"1A", kB1, "0000"})},
      {Cat({"9B", kB1, "00"}), Cat({"9B", kB1, "004005C000"})},
      {Cat({"9A", kB1, "00"}), Cat({"9A", kB1, "0073xxxxxx"})},
      {Cat({"1B", kB1, "0202E6000000"}), Cat({"1B", kB1, "0200"})},
      {Cat({"9B", kB1, "02"}), Cat({"9B", kB1, "0202E6000000"})}}},
    {"loading_is_refused_beyond_the_mailbox_or_for_an_unknown_type",
     "",
     {{Cat({"1B", kB1, "04400400"}), Cat({"1B", kB1, "04FF"})},
      {Cat({"1B", kB1, "01070400"}), Cat({"1B", kB1, "01FF"})},
      {Cat({"1A", kB1, "0460"}), Cat({"1A", kB1, "04FF"})}}},
    {"a_mailbox_the_concentrator_does_not_have",
     "",
     {{Cat({"1B", kB3, "00400400"}), "1B"},
      {Cat({"9A", kB3, "00"}), "9A"},
      {Cat({"9B", kB3, "00"}), "9B"},
      {Cat({"9C", kB3, "00"}), "9C"}}},
    {"an_empty_segment_has_no_answer_yet",
     "",
     {{Cat({"9C", kB1, "01"}), Cat({"9C", kB1, "01", "000000000000", "00"})},
      {Cat({"9A", kB1, "01"}), Cat({"9A", kB1, "01", "00000000"})},
      {Cat({"9C", kB1, "07"}), Cat({"9C", kB1, "07", "000000000000", "00"})}}},
    {"clearing_empties_every_segment",
     "",
     {{Cat({"1B", kB1, "00400400"}), Cat({"1B", kB1, "0000"})},
      {"1D", "1D"},
      {Cat({"9A", kB1, "00"}), Cat({"9A", kB1, "0000000000"})},
      {Cat({"1B", kB1, "00400400"}), Cat({"1B", kB1, "0000"})},
      {"7D", "7D"},
      {Cat({"9B", kB1, "00"}), Cat({"9B", kB1, "0000"})}}},
    {"silent_node_keeps_trying",
     "",
     {{Cat({"1B", kB2, "004027"}), Cat({"1B", kB2, "0000"})},
      {Cat({"9A", kB2, "00"}), Cat({"9A", kB2, "0008xxxx01"})}}},
    {"meter_does_not_understand_the_request",
     "",
     {{Cat({"1B", kB1, "004027"}), Cat({"1B", kB1, "0000"})},
      {Cat({"9A", kB1, "00"}), Cat({"9A", kB1, "0004xxxx01"})},
      {Cat({"9C", kB1, "00"}), Cat({"9C", kB1, "00", "000000000000", "04"})}}},
    {"log_file_records_events",
     "",
     {{"F0", "F0011E140A05020B00"}, {"1D", "1D"}, {"F0", "F0011E140A05020B00041E140A05020B00"}}},
    {"password_protects_changes_for_the_session",
     "abc",
     {{"1D", "40"},
      {Cat({"1B", kB1, "00400400"}), "40"},
      {"80", "800D"},
      {"0B787878", "0B"},
      {"1D", "40"},
      {"0B616263", "0B616263"},
      {"1D", "1D"},
      {Cat({"1B", kB1, "00400400"}), Cat({"1B", kB1, "0000"})},
      {"86", "86013F"},
      {"1D", "40"}}},
    {"password_can_be_changed_and_removed",
     "",
     {{"0A717765", "0A717765"},
      {"1D", "40"},
      {"0B717765", "0B717765"},
      {"0A", "0A"},
      {"86", "86013F"},
      {"1D", "1D"}}},
    {"firmware_stream_takes_intel_hex_lines",
     "",
     {{"7E3A30303030303030314646", "7EFF"},
      {"7A0200", "7A"},
      {"7E3A30303030303030314646", "7E"},
      {"7E3A3130303030303030303030", "7EFF"},
      {"7F", "7F"}}},
    {"unknown_or_short_commands_get_no_answer",
     "",
     {{"55", "-"}, {"850100", "-"}, {"1B01", "-"}, {"9A0102", "-"}, {"A0", "-"}, {"90", "-"}}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, Plc2Script, testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// 7A announces how many lines will follow, low byte first, and must come before 7E. The single
// line sent is the Intel HEX end record :00000001FF, so one line of one expected completes the
// upload.
TEST(Plc2Concentrator, FirmwareStateAndLogFollowTheUpload) {
    Plc2Concentrator device(Config(), kNow);
    device.Handle(Request(0x3F01, Bytes("7A0100")), kNow);
    device.Handle(Request(0x3F01, Bytes("7E3A30303030303030314646")), kNow);
    const Plc2State s = device.State();
    EXPECT_EQ(s.firmware_expected_lines, 1);
    EXPECT_EQ(s.firmware_lines, 1);
    EXPECT_TRUE(s.firmware_complete);
    const auto log = device.Handle(Request(0x3F01, Bytes("F0")), kNow);
    ASSERT_TRUE(log);
    // A log entry is 8 bytes, or 16 hex digits: an event code, the time without weekday, and a
    // zero. Comparing just the last one leaves the earlier events out of this test.
    EXPECT_EQ(Hex(*log).substr(Hex(*log).size() - 16), "091E140A05020B00");
}

// The meter behind a node counts what its MAILBOX keys chose: with SIM_CONSUMPTION=0 an E-410
// reads back its SIM_READING in hundredths of kWh, whenever it is asked.
TEST(Plc2Concentrator, MeterReadingsComeFromTheConsumptionTheTaskChose) {
    ConcentratorConfig c = Config();
    NodeConfig n;
    n.id = 0x0012A0C0;
    n.protocol = MeterProtocol::E410;
    n.keys.kwh_per_month = 0;
    // Whole kWh per tariff, so the E-410 answer shows them times 100: 1234 becomes 00123400.
    n.keys.reading = std::array<std::uint32_t, 4>{1234, 567, 89, 1};
    c.nodes.push_back(n);
    Plc2Concentrator device(c, kNow);
    const std::string id = "C0A01200";
    EXPECT_EQ(Hex(*device.Handle(Request(0x3F01, Bytes(Cat({"1B", id, "004027"}))), kNow)),
              Cat({"1B", id, "0000"}));
    // Status 0x60 makes the segment run daily, so three days later the answer comes from a new
    // run. With no consumption it must still give the same numbers.
    EXPECT_TRUE(device.Handle(Request(0x3F01, Bytes(Cat({"1A", id, "0060"}))), kNow));
    const DateTime later(kNow.Days() + 3);
    const auto answer = device.Handle(Request(0x3F01, Bytes(Cat({"9C", id, "00"}))), later);
    ASSERT_TRUE(answer);
    const std::string hex = Hex(*answer);
    const std::string expected =
        "27"
        "00123400"
        "00056700"
        "00008900"
        "00000100";
    ASSERT_GE(hex.size(), expected.size()) << hex;
    // The meter's 17 bytes stand at the end, after the node ID, segment, time and status. Only
    // they are compared, as the minute of the daily run is not of interest here.
    EXPECT_EQ(hex.substr(hex.size() - expected.size()), expected) << hex;
}

TEST(Plc2Concentrator, StateTellsTheNodeListAndTheSessions) {
    Plc2Concentrator device(Config(), kNow);
    // Answering this request is what opens the one session counted below.
    device.Handle(Request(0x3FFF, Bytes("86")), kNow);
    const Plc2State s = device.State();
    EXPECT_EQ(s.address, 0x3F01);
    EXPECT_EQ(s.sessions, 1);
    EXPECT_EQ(s.segments, 4);
    // The third node is configured but not registered, so it is not in the list.
    EXPECT_EQ(s.node_list, (std::vector<std::uint32_t>{0x0012A0B1, 0x0012A0B2}));
    // The concentrator's own node ID is its address with FFFF above it. It appears as 01 3F FF FF
    // wherever a node hangs directly at the concentrator.
    EXPECT_EQ(device.OwnNodeId(), 0xFFFF3F01u);
    // 0x3FFF reaches the device at 0x3F01, while 0x2FFF does not.
    EXPECT_TRUE(device.Takes(0x3FFF, true, false));
    EXPECT_FALSE(device.Takes(0x2FFF, true, false));
}

// The network structure a description gives: parent tables, marks, a foreign node; and what
// registering, deleting and renaming nodes does to it.
TEST(Plc2Concentrator, NetworkStructure) {
    ConcentratorConfig c = Config();
    c.nodes.clear();
    // IDs run from 0x00100001 to 0x0010000C, so nodes[i] has the ID ending in i + 1. On the wire
    // 0x00100002 is 02 00 10 00.
    for (std::uint32_t i = 1; i <= 12; ++i) {
        NodeConfig n;
        n.id = 0x00100000 + i;
        c.nodes.push_back(n);
    }
    // The order counts: 9F gives the first parent only, 94 the whole list.
    c.nodes[1].parents = std::vector<std::uint32_t>{0x00100001, 0x00100003};
    c.nodes[2].foreign = c.nodes[2].silent = true;
    // An empty list is not the same as none given. It means the node has no parent, while a node
    // without a list gets its parents from its place in the list.
    c.nodes[3].parents = std::vector<std::uint32_t>{};
    c.nodes[3].marked = true;
    Plc2Concentrator device(c, kNow);
    // Turns a missing answer into "-", so that a refused request can be compared like any other.
    const auto ask = [&](const std::string& request) {
        const auto answer = device.Handle(Request(0x3F01, Bytes(request)), kNow);
        return answer ? Hex(*answer) : std::string("-");
    };
    // The first 8 places in the list (the foreign node takes none) hang at the concentrator,
    // the others four to a parent, hearing the next one up too.
    EXPECT_EQ(ask("9F01001000"), "9F01001000013FFFFF");
    EXPECT_EQ(ask("9F02001000"), "9F0200100001001000");
    EXPECT_EQ(ask("9402001000"), "94020010000100100003001000");
    // Node 0A is the ninth place, because 03 takes none: 01, 02 and 04 to 09 fill the first eight.
    // It is therefore the first child of 01, and it also hears 02.
    EXPECT_EQ(ask("940A001000"), "940A0010000100100002001000");
    EXPECT_EQ(ask("940C001000"), "940C0010000100100002001000");
    // The foreign node is listed, has no parent here and no known configuration.
    EXPECT_EQ(ask("9000").substr(0, 36), "900001001000020010000300100004001000");
    // An answer that only repeats the request means there is nothing to tell about this node.
    EXPECT_EQ(ask("9F03001000"), "9F03001000");
    EXPECT_EQ(ask("9703001000"), "9703001000");
    EXPECT_EQ(ask("9404001000"), "9404001000");
    EXPECT_EQ(ask("9804001000"), "980400100001");
    EXPECT_EQ(ask("9805001000"), "980500100000");

    Plc2State s = device.State();
    EXPECT_EQ(s.marked, std::vector<std::uint32_t>{0x00100004});
    EXPECT_EQ(s.parents.at(0x00100002), (std::vector<std::uint32_t>{0x00100001, 0x00100003}));
    EXPECT_TRUE(s.parents.at(0x00100004).empty());
    // There is an entry for every listed node, including those with an empty parent list.
    EXPECT_EQ(s.parents.size(), 12u);

    // Renamed: its children route through the new ID.
    EXPECT_EQ(ask("1E0100100099001000"), "1E0100100099001000");
    // The parent table of 02 must follow the new ID, or it would point to a node that is no longer
    // listed.
    EXPECT_EQ(ask("9F02001000"), "9F0200100099001000");
    // The renamed node keeps its own place, directly at the concentrator.
    EXPECT_EQ(ask("9F99001000"), "9F99001000013FFFFF");
    // Deleted and registered again: no parent, no mark until they are set.
    EXPECT_EQ(ask("1604001000"), "1604001000");
    EXPECT_EQ(ask("1504001000"), "1504001000");
    // The mark was set by the description. Deleting the node drops it, and registering the same ID
    // again does not bring it back.
    EXPECT_EQ(ask("9804001000"), "980400100000");
    EXPECT_EQ(ask("9F04001000"), "9F04001000");
    EXPECT_EQ(ask("1F0400100009001000"), "9F0400100009001000");
    EXPECT_EQ(ask("1804001000"), "-");  // the mark value is missing
    EXPECT_EQ(ask("180400100001"), "180400100001");
    // Fetched again, because s still holds the state from before the renaming.
    s = device.State();
    EXPECT_EQ(s.marked, std::vector<std::uint32_t>{0x00100004});
    EXPECT_EQ(s.parents.at(0x00100004), std::vector<std::uint32_t>{0x00100009});
}

}  // namespace
}  // namespace zentyl::sim
