/*
 * Feeds a concentrator node's COMMAND children to FillPlcIICommandRequests and checks what that
 * leaves behind: frames pending in the conveyor, log lines and changes to the task tree. One table
 * covers commands that turn properties straight into frames, and single tests cover pauses, files,
 * duplicates and default addresses. The tests share the fixture's ctx, concentrator, lists, lines
 * and virtual clock, so each one builds its children first, makes the call, then reads the queue.
 * No answers are fed in here, so the results show request building alone.
 */
#include "core/plc2/commands.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/cursor_ui.h"
#include "tests/unit/plc2/plc2_fixture.h"

namespace zentyl::testing {
namespace {

// Tail of the format warning; the test puts the offending RUN text in front of it, so the whole
// line is compared.
constexpr const char* kFormatWarning = "имеет неверный формат и будет проигнорирована.";

struct CommandCase {
    // Becomes the test's name, so it must be unique and hold just letters, digits or underscores,
    // as GoogleTest requires.
    const char* name;
    // HOST replaces the receiver address for most rows, but GET_ADDR goes to the default address
    // even when HOST is given.
    const char* props;                // the COMMAND child (TYPE=COMMAND is added)
    // Hex text with two-byte addresses low byte first, so 2F01 reads 012F. L counts the code and
    // its data: in FFFF012F0515B1A01200 it is 05, for code 15 and the four bytes of node 0012A0B1.
    std::vector<std::string> frames;  // sender, receiver, L and payload of each queued frame
    const char* warning;              // the text the format warning names, or null
};

class CommandRequestTest : public Plc2Test, public ::testing::WithParamInterface<CommandCase> {};

// Passes 200 as the default timeout; a command's own MAXIDLE wins, as the row with 900 shows. When
// a row expects no frames the loop has nothing to check, and the comparison of images alone proves
// that the queue is empty.
TEST_P(CommandRequestTest, QueuesFramesByteForByte) {
    const CommandCase& c = GetParam();
    TNode* command = AddChild(std::string("TYPE=COMMAND\n") + c.props);
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    EXPECT_EQ(PendingImages(), c.frames);
    for (const Queued& q : Pending()) {
        // Holds for the raw image row too, because that row sets ANSWER=YES.
        EXPECT_TRUE(q.expect);
        // The queued request must point back at its command node, which is how an answer can later
        // be tied to it.
        EXPECT_EQ(q.node, command);
        EXPECT_EQ(q.timeout, command->GetPropInt("MAXIDLE", 200));
    }
    // The whole log is compared, so a second line, or a warning on a row that expects none, fails
    // the test.
    if (c.warning) {
        EXPECT_EQ(lines, std::vector<std::string>{"ПРЕДУПРЕЖДЕНИЕ ... Внимание, команда " +
                                                  std::string(c.warning) + " " + kFormatWarning})
            << lines.size();
    } else {
        EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines[0]);
    }
}

// The clock row turns 09:05:07 plus two hours into 07 05 0B, then 06 for Sunday, 0E for day 15, 02
// for March and 1A for 2026: weekday, day and month count from zero. Lists are read in pages of 32
// nodes, rounded up, so SIZE 32 gives one page, 33 two, 100 four and 0 none. A raw image may
// contain spaces, but an odd digit count, a non-hex digit or a bare five-byte header is refused
// with the warning. A baud rate outside the known ones is sent as FF.
const CommandCase kCommandCases[] = {
    {"GetConfig", "RUN=GET_CONFIG", {"FFFF012F0180"}, nullptr},
    {"SetConfigMasterWithDaylight",
     "RUN=SET_CONFIG\nMODE=MASTER\nDLS=YES",
     {"FFFF012F02008D"},
     nullptr},
    {"SetConfigSlaveWithAbc", "RUN=SET_CONFIG\nMODE=SLAVE\nABC=YES", {"FFFF012F020022"}, nullptr},
    {"SetConfigFlagsWithoutMode",
     "RUN=SET_CONFIG\nSLAVE=YES\nCHECK=YES",
     {"FFFF012F020006"},
     nullptr},
    {"SetConfigOtherModeIgnoresFlags",
     "RUN=SET_CONFIG\nMODE=SCAN\nSCAN=YES",
     {"FFFF012F020000"},
     nullptr},
    {"SetConfigEveryFlag",
     "RUN=SET_CONFIG\nSCAN=YES\nMAIL=YES\nDLS=YES",
     {"FFFF012F020089"},
     nullptr},
    // 2026-03-15 09:05:07 (a Sunday) two hours later.
    {"SetTimeDateShifted",
     "RUN=SET_TIMEDATE\nTIMESHIFT=2",
     {"FFFF012F080107050B060E021A"},
     nullptr},
    {"GetTimeDate", "RUN=GET_TIMEDATE", {"FFFF012F0181"}, nullptr},
    {"GetVerInfo", "RUN=GET_VERINFO", {"FFFF012F0183"}, nullptr},
    {"GetAddrAlwaysToDefault", "RUN=GET_ADDR\nHOST=2F05", {"FFFFFF3F0186"}, nullptr},
    {"SetAddr", "RUN=SET_ADDR\nADDR=2F05", {"FFFF012F0306052F"}, nullptr},
    {"SetAddrDefaultsToOwn", "RUN=SET_ADDR", {"FFFF012F0306012F"}, nullptr},
    {"GetBaudRate", "RUN=GET_BAUDRATE", {"FFFF012F0188"}, nullptr},
    {"SetBaudRateDefault", "RUN=SET_BAUDRATE", {"FFFF012F020800"}, nullptr},
    {"SetBaudRate9600", "RUN=SET_BAUDRATE\nBAUDRATE=9600", {"FFFF012F020802"}, nullptr},
    {"SetBaudRateUnknown", "RUN=SET_BAUDRATE\nBAUDRATE=57600", {"FFFF012F0208FF"}, nullptr},
    {"RegisterNode", "RUN=REGISTER_NODE\nNODE=0012A0B1", {"FFFF012F0515B1A01200"}, nullptr},
    {"DeleteNode", "RUN=DELETE_NODE\nNODE=FFFFFFFE", {"FFFF012F0516FEFFFFFF"}, nullptr},
    {"ReplaceId",
     "RUN=REPLACE_ID\nOLD=0012A0B1\nNEW=0012A0B2",
     {"FFFF012F091EB1A01200B2A01200"},
     nullptr},
    {"SetSegNumDefault", "RUN=SET_SEG_NUM", {"FFFF012F021904"}, nullptr},
    {"SetSegNum", "RUN=SET_SEG_NUM\nNUM=8", {"FFFF012F021908"}, nullptr},
    {"GetSegNum", "RUN=GET_SEG_NUM", {"FFFF012F0199"}, nullptr},
    {"ClearAllSegments", "RUN=SET_CLR_ALL_SEG", {"FFFF012F011D"}, nullptr},
    {"Format", "RUN=FORMAT", {"FFFF012F017D"}, nullptr},
    {"GetNlPage", "RUN=GET_NL_PAGE\nPAGE=1A", {"FFFF012F02901A"}, nullptr},
    {"GetLogFile", "RUN=GET_LOG_FILE", {"FFFF012F01F0"}, nullptr},
    {"HostReplacesAddress", "RUN=GET_CONFIG\nHOST=2F05", {"FFFF052F0180"}, nullptr},
    {"OwnTimeout", "RUN=GET_CONFIG\nMAXIDLE=900", {"FFFF012F0180"}, nullptr},
    {"NodeListOfHundredIsFourPages",
     "RUN=GET_NODE_LIST\nSIZE=100",
     {"FFFF012F029000", "FFFF012F029001", "FFFF012F029002", "FFFF012F029003"},
     nullptr},
    {"NodeListOfOne", "RUN=GET_NODE_LIST\nSIZE=1", {"FFFF012F029000"}, nullptr},
    {"NodeListOfNone", "RUN=GET_NODE_LIST\nSIZE=0", {}, nullptr},
    {"TreePagesToHost",
     "RUN=GET_NODE_TREE\nSIZE=64\nHOST=2F05",
     {"FFFF052F029000", "FFFF052F029001"},
     nullptr},
    {"ParentTables", "RUN=GET_P_LIST\nSIZE=32", {"FFFF012F029000"}, nullptr},
    {"Duplicates", "RUN=GET_DUPLICATES\nSIZE=33", {"FFFF012F029000", "FFFF012F029001"}, nullptr},
    {"DataAutoWithoutFile", "RUN=GET_DATA_AUTO\nSIZE=32", {"FFFF012F029000"}, nullptr},
    {"Timeslot", "RUN=GET_TIMESLOT", {"FFFF012F02A000"}, nullptr},
    {"CommandWithoutRunDoesNothing", "MAXIDLE=5", {}, nullptr},
    {"RawImage", "RUN=FFFF 012F 0181\nANSWER=YES", {"FFFF012F0181"}, nullptr},
    {"RawImageOddLength", "RUN=FFFF012F01810", {}, "FFFF012F01810"},
    {"RawImageTooShort", "RUN=FFFF012F01", {}, "FFFF012F01"},
    {"RawImageNotHex", "RUN=FFFF012F01XY", {}, "FFFF012F01XY"},
    {"UnknownName", "RUN=RELAY_TOGGLE", {}, "RELAY_TOGGLE"},
    {"FirmwareWithoutFile", "RUN=FIRMWARE_UPDATE_OBSOLETE", {}, "FIRMWARE_UPDATE_OBSOLETE"},
};

// The row's name field replaces the default numeric suffix, so a failing command can be picked out
// by name.
INSTANTIATE_TEST_SUITE_P(Commands, CommandRequestTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames are queued in child order, so index 0 is the command without ANSWER. A raw image without
// that key is sent without waiting for a reply.
TEST_F(Plc2Test, RawImageExpectsAnAnswerOnlyWithAnswerYes) {
    AddChild("TYPE=COMMAND\nRUN=FFFF012F0181");
    AddChild("TYPE=COMMAND\nRUN=FFFF012F0183\nANSWER=YES");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    const auto queued = Pending();
    // Stops the test here if the count is wrong, since the next lines index into the vector.
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_FALSE(queued[0].expect);
    EXPECT_TRUE(queued[1].expect);
}

// The new property text has no ADDR, so the receiver falls back to 3FFF, written FF3F low byte
// first. This is the address the GET_ADDR row uses.
TEST_F(Plc2Test, ConcentratorWithoutAddrIsAskedAtDefaultAddress) {
    concentrator->SetPropsText("TYPE=PLC_II_CONCENTRATOR");
    AddChild("TYPE=COMMAND\nRUN=GET_CONFIG");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    EXPECT_EQ(PendingImages(), std::vector<std::string>{"FFFFFF3F0180"});
}

// The segment carries a RUN of its own, yet neither it nor its mailbox may add a frame here.
TEST_F(Plc2Test, MailboxesAreLeftToTheMailboxPhases) {
    TNode* mailbox = AddChild("TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-440");
    Add(*mailbox, "TYPE=SEGMENT\nRUN=GET_ENERGY");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    EXPECT_TRUE(PendingImages().empty());
}

TEST_F(Plc2Test, WaitPausesWithoutARequest) {
    CursorUi ui;
    // Cursor events go into the same list as the log lines, stamped with virtual time, so one
    // comparison proves both their order and their moments.
    ui.OnCursor = [this](const std::string& event) {
        lines.push_back(event + " " + std::to_string(clock.MonotonicMs()));
    };
    // Points at a local object, which has to live until the call below returns.
    ctx.ui = &ui;
    AddChild("TYPE=COMMAND\nRUN=WAIT\nDELAY=1500");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    // The hourglass for the pause, and only for it.
    EXPECT_EQ(lines,
              (std::vector<std::string>{" ", "Пауза 1500 мс.", "[busy] 0", "[normal] 1500"}));
    // The pause moves the virtual clock by exactly DELAY, so the test itself does not wait 1.5
    // seconds.
    EXPECT_EQ(clock.MonotonicMs(), 1500);
    EXPECT_TRUE(PendingImages().empty());
}

TEST_F(Plc2Test, TimeslotStartsFromAFreshCapture) {
    // Seven differs from the expected 200, so a sample left untouched would be noticed.
    lists.SignalSamples.fill(7);
    AddChild("TYPE=COMMAND\nRUN=GET_TIMESLOT");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    // The samples are reset while the request is being built, before any answer arrives.
    for (int sample : lists.SignalSamples)
        ASSERT_EQ(sample, 200);
}

// ERASE_DUPLICATES turns the duplicates found earlier in the run into DELETE_NODE commands.
TEST_F(Plc2Test, EraseDuplicatesReplacesLaterCommandsAndKeepsMailboxes) {
    // A DELETE_NODE is made for each R entry, but just on lines that also hold a T entry. The
    // first line thus removes the node from 2F01 and the third from 2F03 and 2F04, while the
    // second has no T and yields nothing.
    lists.DuplicatesList = {"0012A0B1= 2F01R 2F02T", "0012A0B5= 2F01R 2F03R",
                            "0012A0B7= 2F03R 2F04R 2F01T"};
    AddChild("TYPE=COMMAND\nRUN=GET_CONFIG");
    AddChild("TYPE=COMMAND\nRUN=ERASE_DUPLICATES");
    TNode* mailbox = AddChild("TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-440");
    Add(*mailbox, "TYPE=SEGMENT\nRUN=GET_ENERGY\nANS=0102\nTIMEDATE=000000010100");
    // Stands after ERASE_DUPLICATES, so it is dropped before it can be built: no frame for 2F09
    // appears below.
    AddChild("TYPE=COMMAND\nRUN=DELETE_NODE\nHOST=2F09\nNODE=00000009");

    FillPlcIICommandRequests(ctx, *concentrator, 200);

    // Six are GET_CONFIG, ERASE_DUPLICATES, the mailbox and three new commands; the old
    // DELETE_NODE is gone.
    ASSERT_EQ(concentrator->ChildCount(), 6);
    EXPECT_EQ(concentrator->Child(2), mailbox);
    // The mailbox must survive as the same node with its segment and stored answer, since
    // collected readings live there.
    ASSERT_EQ(mailbox->ChildCount(), 1);
    EXPECT_EQ(mailbox->Child(0)->GetProp("ANS", ""), "0102");
    const std::vector<std::string> made = {"TYPE=COMMAND|RUN=DELETE_NODE|HOST=2F01|NODE=0012A0B1",
                                           "TYPE=COMMAND|RUN=DELETE_NODE|HOST=2F03|NODE=0012A0B7",
                                           "TYPE=COMMAND|RUN=DELETE_NODE|HOST=2F04|NODE=0012A0B7"};
    // The new commands follow the kept children, so they start at index 3.
    for (int i = 0; i < 3; ++i) {
        const TNode& c = *concentrator->Child(3 + i);
        std::string text;
        // Joining the properties in order makes the comparison cover their sequence as well as
        // their values.
        for (const std::string_view p : c.Props)
            text += (text.empty() ? "" : "|") + std::string(p);
        EXPECT_EQ(text, made[static_cast<std::size_t>(i)]);
        EXPECT_EQ(c.Level, concentrator->Level + 1);
    }
    // The new commands are built in the same pass, each sent to its own concentrator.
    EXPECT_EQ(PendingImages(),
              (std::vector<std::string>{"FFFF012F0180", "FFFF012F0516B1A01200",
                                        "FFFF032F0516B7A01200", "FFFF042F0516B7A01200"}));
}

// Files the commands name, in a folder of their own.
using CommandFileTest = Plc2FolderTest;

TEST_F(CommandFileTest, FirmwareUploadGoesToHostWithOneErrorAllowed) {
    // The file has two lines, matching the 0200 after code 7A, low byte first. Each line then
    // travels as text after code 7E without its CR LF: nine characters give L = 0A, eleven give
    // 0C.
    Put("sub/fw.hex", ":10000000\r\n:00000001FF\r\n");
    // The quotes around the name are removed and the backslash works as a folder separator,
    // relative to the test's folder.
    AddChild("TYPE=COMMAND\nRUN=FIRMWARE_UPDATE\nFILE=\"sub\\fw.hex\"\nHOST=2F05");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    EXPECT_EQ(PendingImages(),
              (std::vector<std::string>{"FFFF052F037A0200", "FFFF052F0A7E3A3130303030303030",
                                        "FFFF052F0C7E3A30303030303030314646"}));
    // The limit is written on the concentrator node, so it is not confined to this command.
    EXPECT_EQ(concentrator->GetProp("MAXERRORS", ""), "1");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], " ");
    EXPECT_EQ(lines[1], "ВНИМАНИЕ! В концентратор 2F05 будет загружена новая прошивка из файла '" +
                            (dir / "sub/fw.hex").string() + "'!");
}

// This variant sends 7F first and has no 7A frame with a count; the line AB becomes 4142.
TEST_F(CommandFileTest, ObsoleteUploadErasesFirst) {
    Put("fw.hex", "AB\r\n");
    AddChild("TYPE=COMMAND\nRUN=FIRMWARE_UPDATE_OBSOLETE\nFILE=fw.hex");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    EXPECT_EQ(PendingImages(), (std::vector<std::string>{"FFFF012F017F", "FFFF012F037E4142"}));
}

// A missing firmware file ends with its error line: no warning, no request, the run goes on.
TEST_F(CommandFileTest, MissingFirmwareFileIsItsErrorLineOnly) {
    for (const char* run : {"FIRMWARE_UPDATE", "FIRMWARE_UPDATE_OBSOLETE"}) {
        lines.clear();
        // Both passes share one fixture, so the children and log of the first must go before the
        // second is set up.
        concentrator->DeleteChildren();
        AddChild(std::string("TYPE=COMMAND\nFILE=none.hex\nRUN=") + run);
        AddChild("TYPE=COMMAND\nRUN=GET_CONFIG");
        FillPlcIICommandRequests(ctx, *concentrator, 200);
        EXPECT_EQ(lines, std::vector<std::string>{"ОШИБКА ... Файл '" +
                                                  (dir / "none.hex").string() + "' не найден!"});
        EXPECT_EQ(PendingImages(), std::vector<std::string>{"FFFF012F0180"});
        // The error limit is set when a file is really being uploaded, not merely because the
        // command was met.
        EXPECT_EQ(concentrator->GetProp("MAXERRORS", ""), "");
        // Empties the queue so the next pass sees just its own frame, and so no queued request
        // still holds a child that DeleteChildren is about to remove.
        conveyor.ResetConveyor();
    }
}

// Loading replaces the old list rather than adding to it. Lines are stored whole; they are split
// later, when a segment is made from them.
TEST_F(CommandFileTest, DataAutoLoadsItsTemplatesSkippingBlankLines) {
    lists.DataAutoMap = {"old"};
    Put("auto.txt",
        "TYPE=SEGMENT; RUN=GET_ENERGY/D; PERIOD=DAY\r\n\r\nTYPE=SEGMENT; RUN=GET_TIMEDATE\r\n");
    AddChild("TYPE=COMMAND\nRUN=GET_DATA_AUTO\nSIZE=1\nFILE=auto.txt");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    EXPECT_EQ(lists.DataAutoMap,
              (std::vector<std::string>{"TYPE=SEGMENT; RUN=GET_ENERGY/D; PERIOD=DAY",
                                        "TYPE=SEGMENT; RUN=GET_TIMEDATE"}));
    EXPECT_EQ(PendingImages(), std::vector<std::string>{"FFFF012F029000"});
}

// Unlike a firmware upload, the command goes on without its file: the error is logged, the earlier
// templates stay in force and the page is still requested.
TEST_F(CommandFileTest, DataAutoWithMissingFileKeepsTemplatesAndReadsPages) {
    lists.DataAutoMap = {"TYPE=SEGMENT; RUN=GET_ENERGY"};
    AddChild("TYPE=COMMAND\nRUN=GET_DATA_AUTO\nSIZE=1\nFILE=none.txt");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    EXPECT_EQ(lines, std::vector<std::string>{"ОШИБКА ... Файл '" + (dir / "none.txt").string() +
                                              "' не найден!"});
    EXPECT_EQ(lists.DataAutoMap.size(), 1u);
    EXPECT_EQ(PendingImages(), std::vector<std::string>{"FFFF012F029000"});
}

}  // namespace
}  // namespace zentyl::testing
