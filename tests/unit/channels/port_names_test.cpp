/*
 * Checks the functions that order, find, merge and parse serial port names, and the one that reads
 * a speed. They keep no state between calls, so each test passes its input and compares the
 * result. Name matching ignores letter case and the /dev/ prefix, and merging relies on that to
 * drop duplicates.
 */
#include "core/channels/port_names.h"

#include <gtest/gtest.h>

#include "core/channels/local_port.h"
#include "core/model/ini_file.h"

namespace zentyl {
namespace {

using Names = std::vector<std::string>;

struct OrderCase {
    const char* name;
    Names input;
    Names ordered;
};

class OrderPortNamesTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderPortNamesTest, ComPortsFirstInNumericOrder) {
    Names names = GetParam().input;
    OrderPortNames(names);
    EXPECT_EQ(names, GetParam().ordered);
}

// COM numbers count up to 256. COM257 is treated like any other name and goes behind COM256,
// though it came first in the input.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderPortNamesTest,
    ::testing::Values(OrderCase{"Numeric", {"COM10", "COM2", "COM1"}, {"COM1", "COM2", "COM10"}},
                      OrderCase{"OthersAfter",
                                {"/dev/ttyUSB0", "COM3", "com1"},
                                {"com1", "COM3", "/dev/ttyUSB0"}},
                      OrderCase{"OthersKeepTheirOrder",
                                {"/dev/ttyS1", "/dev/ttyS0"},
                                {"/dev/ttyS1", "/dev/ttyS0"}},
                      OrderCase{"BeyondRangeIsOther", {"COM257", "COM256"}, {"COM256", "COM257"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Returns the index in the list, or -1 when nothing matches. NONE and an empty name match nothing.
TEST(FindPortName, CaseAndDevPrefixDoNotMatter) {
    const Names list = {"COM1", "COM2", "/dev/ttyS0", "ttyUSB1"};
    EXPECT_EQ(FindPortName(list, "com2"), 1);
    EXPECT_EQ(FindPortName(list, "ttyS0"), 2);
    EXPECT_EQ(FindPortName(list, "/dev/ttyUSB1"), 3);
    EXPECT_EQ(FindPortName(list, "COM9"), -1);
    EXPECT_EQ(FindPortName(list, "NONE"), -1);
    EXPECT_EQ(FindPortName(list, ""), -1);
}

TEST(ComposePortList, OperatorListReplacesAndKeepsItsOrder) {
    const Names given = {"/tmp/sim/b", "COM2", "/tmp/sim/a"};
    EXPECT_EQ(ComposePortList({"COM1"}, &given, {"COM7"}), given);
}

// "ttyS0" is the listed "/dev/ttyS0" and is not added twice; the merged list is then ordered, so
// the extra COM1 comes first.
TEST(ComposePortList, ExtraPortsJoinTheSystemListOnce) {
    EXPECT_EQ(ComposePortList({"COM3", "/dev/ttyS0"}, nullptr, {"COM1", "ttyS0", "/tmp/x"}),
              (Names{"COM1", "COM3", "/dev/ttyS0", "/tmp/x"}));
}

// A file without the section gives an empty list, not an error.
TEST(SettingsExtraPorts, ReadFromThePortsSection) {
    IniFile settings;
    settings.SetText("[Position]\r\nTop=1\r\n[ports]\r\nextra=/dev/ttyACM0, /tmp/line\r\n");
    EXPECT_EQ(SettingsExtraPorts(settings), (Names{"/dev/ttyACM0", "/tmp/line"}));
    EXPECT_TRUE(SettingsExtraPorts(IniFile()).empty());
}

// Empty items between separators are dropped, so ",," adds no name.
TEST(SplitPortList, CommasAndBlanks) {
    EXPECT_EQ(SplitPortList("a,b, c,,d"), (Names{"a", "b", "c", "d"}));
    EXPECT_TRUE(SplitPortList(" , ").empty());
}

TEST(BaudFromText, KnownSpeedsOrThe38400Default) {
    EXPECT_EQ(BaudFromText("9600"), 9600);
    EXPECT_EQ(BaudFromText("19200"), 19200);
    EXPECT_EQ(BaudFromText("38401"), 38400);
    EXPECT_EQ(BaudFromText(""), 38400);
}

}  // namespace
}  // namespace zentyl
