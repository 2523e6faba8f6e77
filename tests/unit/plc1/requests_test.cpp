/*
 * These tests hang child objects under a concentrator, call FillPlcIRequests and inspect what
 * lands in the conveyor's queue. Each COMMAND or meter child turns into zero or more frames,
 * queued in tree order with a timeout, an answer expectation and a node. A malformed child yields
 * a logged warning in place of frames and does not stop its siblings. Frames are compared as hex
 * without the protocol prefix, with addresses and other two-byte numbers low byte first.
 */
#include "core/plc1/requests.h"

#include "tests/unit/plc1/plc1_fixture.h"

namespace zentyl::testing {
namespace {

// The shared tail of the warning: the tests put the command text in front of it, and the table
// test also searches for it alone to prove that no warning was logged.
constexpr const char* kFormatWarning = "имеет неверный формат и будет проигнорирована.";

struct CommandCase {
    const char* name;
    const char* props;                // the COMMAND child (TYPE=COMMAND is added)
    std::vector<std::string> frames;  // sender, receiver, L and payload of each queued frame
    bool expect;
    const char* warning;  // text of the format warning, or null
};

class CommandRequestTest : public Plc1Test, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandRequestTest, QueuesFramesByteForByte) {
    const CommandCase& c = GetParam();
    TNode* command = AddChild(std::string("TYPE=COMMAND\n") + c.props);
    FillPlcIRequests(ctx, *concentrator, 200);
    EXPECT_EQ(PendingImages(), c.frames);
    for (const Queued& q : Pending()) {
        EXPECT_EQ(q.expect, c.expect);
        // One COMMAND can expand into several frames through intermediate objects, so a frame may
        // carry no node. A pointer to anything other than the COMMAND or null would fail here.
        EXPECT_TRUE(q.node == command || q.node == nullptr);
    }
    if (c.warning) {
        EXPECT_TRUE(Logged(std::string("Внимание, команда ") + c.warning + " " + kFormatWarning));
    } else {
        EXPECT_FALSE(Logged(kFormatWarning));
    }
}

// L counts the code byte and its data: SET_BILLINGDAY=15 gives 02 09 0F. A RUN that is no known
// command name is tried as a raw hex frame, which is why GET_CONFIGXX ends in the format warning.
// With ANSWER=YES a frame for a meter travels inside a request to the concentrator: 05 DC05100102
// becomes 06 0C DC05100102, L growing by one for the added code 0C. Without it the frame goes
// straight to the meter and no answer is expected. A HOST list repeats the request for each
// address.
const CommandCase kCommandCases[] = {
    {"GetConfig", "RUN=GET_CONFIG", {"FFFF012F0180"}, true, nullptr},
    {"SetConfigDefaults", "RUN=SET_CONFIG", {"FFFF012F0400100000"}, true, nullptr},
    {"SetConfigFlags",
     "RUN=SET_CONFIG\nMODE=SLAVE(SR)\nTRANSPARENT=YES\nDLS=YES\nSTOP=NO",
     {"FFFF012F040010001D"},
     true,
     nullptr},
    {"SetConfigUnknownModeIsMain",
     "RUN=SET_CONFIG\nMODE=MASTER-SR\nSTOP=YES\nNETSIZE=0",
     {"FFFF012F0400000020"},
     true,
     nullptr},
    {"SetBaudRate9600", "RUN=SET_BAUDRATE\nBAUDRATE=9600", {"FFFF012F020802"}, true, nullptr},
    {"SetBaudRateUnknown", "RUN=SET_BAUDRATE\nBAUDRATE=57600", {"FFFF012F0208FF"}, true, nullptr},
    {"SetBillingDay", "RUN=SET_BILLINGDAY\nBILLINGDAY=15", {"FFFF012F02090F"}, true, nullptr},
    {"SetPassword", "RUN=SET_PASSWORD\nPASSWORD=abc", {"FF03D0DA80CE26CD93"}, true, nullptr},
    {"SetPtEnable", "RUN=SET_PTENABLE\nPASSWORD=1", {"FFFF012F020B31"}, true, nullptr},
    {"GetAddrAlwaysToDefault", "RUN=GET_ADDR", {"FFFFFF2F0186"}, true, nullptr},
    {"ClearDevFile", "RUN=SET_CLEAR_DEV_FILE\nDEVICE=258", {"FFFF012F03780201"}, true, nullptr},
    {"GetMem",
     "RUN=GET_MEM\nPAGE=1A\nOFFSET=0100\nLEN=4",
     {"FFFF012F06771A00000104"},
     true,
     nullptr},
    {"Format", "RUN=FORMAT", {"FFFF012F017D"}, true, nullptr},
    {"HostList",
     "RUN=GET_VERINFO\nHOST=2F05,2F06",
     {"FFFF052F0183", "FFFF062F0183"},
     true,
     nullptr},
    {"RawToMeterWrappedWithAnswer",
     "RUN=FFFF051005DC05100102\nANSWER=YES",
     {"FFFF012F060CDC05100102"},
     true,
     nullptr},
    {"RawToMeterUnansweredAsWritten",
     "RUN=FFFF 0510 05DC 0510 0102",
     {"FFFF051005DC05100102"},
     false,
     nullptr},
    {"RawTooShort", "RUN=FFFF2F0180", {}, false, "FFFF2F0180"},
    {"RawNotHex", "RUN=GET_CONFIGXX", {}, false, "GET_CONFIGXX"},
    {"RawOddLength", "RUN=FIRMWARE_UPDATE", {}, false, "FIRMWARE_UPDATE"},
    {"HostNotHex", "RUN=GET_CONFIG\nHOST=2F0G", {}, false, "GET_CONFIG"},
    {"EmShortCommand",
     "RUN=EM_SHORT_COMMAND\nDEVICE=5\nCOM=1A\nARG=2",
     {"FFFF051005DC05101A02"},
     false,
     nullptr},
    {"EmShortCommandAnswered",
     "RUN=EM_SHORT_COMMAND\nDEVICE=5\nCOM=1A\nARG=2\nANSWER=YES",
     {"FFFF012F060CDC05101A02"},
     true,
     nullptr},
    {"EmSetDefMode", "RUN=EM_SET_DEFMODE", {"FFFFFF1F05DBFF1F0000"}, false, nullptr},
    {"EmSetTsMode", "RUN=EM_SET_TSMODE\nDEVICE=2", {"FFFF021005DC02100000"}, false, nullptr},
    {"E440",
     "RUN=E-440\nHEX=AABB",
     {"FFFFFF1F05D8FF1F0102", "FFFFFF1F05D9AABB0000", "FFFFFF1F05D902A3FC39"},
     false,
     nullptr},
    {"LongCommandBadHex", "RUN=EM_LONG_COMMAND\nHEX=0G", {}, false, "EM_LONG_COMMAND"},
    {"LongCommandWithoutHex", "RUN=EM_LONG_COMMAND", {}, false, "EM_LONG_COMMAND"},
    {"SetTt",
     "RUN=EM_SET_TT\nT1=07:00\nT2=23:30\nDEVICE=1",
     {"FFFF011005D801101003", "FFFF011005D900071E37", "FFFF011005D9FF0FFF00",
      "FFFF011005D9010753CE"},
     false,
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, CommandRequestTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Plc1Test, SetConfigRoundsNetsizeUpAndStoresIt) {
    TNode* command = AddChild("TYPE=COMMAND\nRUN=SET_CONFIG\nNETSIZE=20");
    FillPlcIRequests(ctx, *concentrator, 200);
    EXPECT_EQ(PendingImages(), std::vector<std::string>{"FFFF012F0400200000"});
    // The rounded size is written back into the command object, so the stored setting matches the
    // 0x0020 that was sent.
    EXPECT_EQ(command->GetProp("NETSIZE", ""), "32");
}

TEST_F(Plc1Test, SetTimeDateCarriesShiftedLocalTimeOfBuilding) {
    clock.wall = DateTime::FromCalendar({2011, 3, 6, 10, 20, 30, 0});  // a Sunday
    AddChild("TYPE=COMMAND\nRUN=SET_TIMEDATE\nTIMESHIFT=1");
    FillPlcIRequests(ctx, *concentrator, 200);
    // After the code 01 come seconds, minutes, hours, weekday, day, month and year. Weekday, day
    // and month count from zero: Sunday is 06, the 6th is 05, March is 02. The shift turns hour 10
    // into 0B.
    EXPECT_EQ(PendingImages(), std::vector<std::string>{"FFFF012F08011E140B0605020B"});
}

TEST_F(Plc1Test, SetTimeDateTakesShiftFromOptions) {
    clock.wall = DateTime::FromCalendar({2011, 3, 6, 23, 0, 0, 0});
    TNode options;
    options.SetPropsText("TYPE=OPTIONS\nTARGET_TIMESHIFT=2");
    // The context keeps a plain pointer, so the options object has to live until the requests are
    // filled. Its shift applies here because the command has no TIMESHIFT.
    ctx.options = &options;
    AddChild("TYPE=COMMAND\nRUN=SET_TIMEDATE");
    FillPlcIRequests(ctx, *concentrator, 200);
    // 01:00 on Monday the 7th.
    EXPECT_EQ(PendingImages(), std::vector<std::string>{"FFFF012F08010000010006020B"});
}

// The meter without RUN gets request 85 with its address, and ANSWER=NO does not switch off its
// answer expectation. MAXIDLE replaces the timeout passed in, 250, for its own command. Address
// 300 is 0x012C, sent as 2C01, and the child of another type adds nothing.
TEST_F(Plc1Test, MetersAndCommandsQueueInTreeOrderWithTheirTimeouts) {
    TNode* meter = AddChild("TYPE=PLC_I_METER\nADDR=5\nANSWER=NO");
    AddChild("TYPE=COMMAND\nRUN=GET_CONFIG\nMAXIDLE=700");
    AddChild("TYPE=PLC_I_METER\nADDR=300\nRUN=GET_LASTPACKET");
    AddChild("TYPE=OTHER\nRUN=GET_CONFIG");
    FillPlcIRequests(ctx, *concentrator, 250);
    const auto q = Pending();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].image, "FFFF012F03850500");
    EXPECT_TRUE(q[0].expect);
    EXPECT_EQ(q[0].node, meter);
    EXPECT_EQ(q[0].timeout, 250);
    EXPECT_EQ(q[1].image, "FFFF012F0180");
    EXPECT_EQ(q[1].timeout, 700);
    EXPECT_EQ(q[2].image, "FFFF012F03822C01");
}

TEST_F(Plc1Test, MeterRawRunIsSentAsWritten) {
    AddChild("TYPE=PLC_I_METER\nADDR=5\nRUN=FFFF0510018A");
    AddChild("TYPE=PLC_I_METER\nADDR=6\nRUN=FFFF05Q0018A");
    AddChild("TYPE=PLC_I_METER\nADDR=7");
    FillPlcIRequests(ctx, *concentrator, 200);
    // The second meter has a Q among its digits and is dropped with a warning, without falling
    // back to the default request that the third meter gets.
    EXPECT_EQ(PendingImages(), (std::vector<std::string>{"FFFF0510018A", "FFFF012F03850700"}));
    EXPECT_TRUE(Logged("Внимание, команда FFFF05Q0018A " + std::string(kFormatWarning)));
}

TEST_F(Plc1Test, MalformedObjectIsSkippedAndTheRestIsQueued) {
    AddChild("TYPE=COMMAND\nRUN=ZZZZZZZZZZZZ");
    AddChild("TYPE=COMMAND\nRUN=GET_CONFIG");
    FillPlcIRequests(ctx, *concentrator, 200);
    EXPECT_EQ(PendingImages(), std::vector<std::string>{"FFFF012F0180"});
}

TEST_F(Plc1Test, OverlongPasswordIsRefused) {
    AddChild("TYPE=COMMAND\nRUN=SET_PASSWORD\nPASSWORD=" + std::string(255, 'x'));
    // With the code byte, 254 characters make L = 255, the most one byte can hold; one more
    // character would overflow it.
    AddChild("TYPE=COMMAND\nRUN=SET_PASSWORD\nPASSWORD=" + std::string(254, 'x'));
    FillPlcIRequests(ctx, *concentrator, 200);
    ASSERT_EQ(Pending().size(), 1u);
    EXPECT_TRUE(Logged("Внимание, команда SET_PASSWORD " + std::string(kFormatWarning)));
}

TEST_F(Plc1Test, PasswordIsMaskedInTheRequestImage) {
    AddChild("TYPE=COMMAND\nRUN=SET_PASSWORD\nPASSWORD=secret");
    FillPlcIRequests(ctx, *concentrator, 200);
    const std::string& image = conveyor.PendingQueue()[0].FrameImage;
    // The code 0A stays readable, while the six password bytes and the byte closing the frame are
    // starred. L still shows 07.
    EXPECT_NE(image.find("-FFFF012F07-0A************-**"), std::string::npos) << image;
}

TEST_F(Plc1Test, TemporaryMeterCommandObjectsLeaveNoTrace) {
    AddChild("TYPE=COMMAND\nRUN=EM_SET_TT\nT1=07:00");
    AddChild("TYPE=COMMAND\nRUN=E-410\nHEX=01");
    FillPlcIRequests(ctx, *concentrator, 200);
    // Both commands go through objects built on the way to the frames. Any of them left in the
    // tree would raise the count above two.
    EXPECT_EQ(concentrator->ChildCount(), 2);
}

TEST_F(Plc1Test, ChildKeysOfTheConcentratorReachLongCommandFrames) {
    concentrator->Props.push_back("CHILD.MAXIDLE=900");
    AddChild("TYPE=COMMAND\nRUN=E-410\nHEX=01");
    AddChild("TYPE=COMMAND\nRUN=EM_SET_DEFMODE");
    FillPlcIRequests(ctx, *concentrator, 200);
    const auto q = Pending();
    // HEX=01 is padded to four bytes and closed by a count and a CRC, which makes two groups; with
    // the D8 frame that is three, and the short command adds the fourth.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].timeout, 900);
    EXPECT_EQ(q[3].timeout, 900);  // the COMMAND's own timeout, inherited as well
}

}  // namespace
}  // namespace zentyl::testing
