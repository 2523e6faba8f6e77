// The phases of a PLC-II session on the virtual clock against a fake concentrator.
#include "core/plc2/session.h"

#include <algorithm>

#include "core/channels/local_session.h"
#include "core/exchange/session_errors.h"
#include "tests/unit/plc2/fake_concentrator.h"
#include "tests/unit/plc2/plc2_fixture.h"

namespace zentyl::testing {
namespace {

// Stored answers come back in ANS as hex text in the same byte order, so these five bytes are
// expected as 0500001234.
const Bytes kEnergy = {0x05, 0x00, 0x00, 0x12, 0x34};

// Runs whole sessions: a test shapes the node tree and the fake device, calls Run, then checks
// what the device received, which properties the nodes gained and which lines were logged.
class SessionTest : public Plc2Test {
  protected:
    // RunPlcIISession is called directly here, so the port must already be open. The device member
    // is attached to it before this body runs.
    SessionTest() { port.Open("COM1", 38400); }

    // A mailbox 0012A0Bn with two segments, known to the device with an answer in segment 0.
    TNode* AddMailbox(std::uint8_t n, const char* protocol = "E-440") {
        TNode* mailbox =
            AddChild("TYPE=MAILBOX\nADDR=0012A0B" + std::to_string(n) + "\nPROTOCOL=" + protocol);
        Add(*mailbox, "TYPE=SEGMENT\nRUN=GET_ENERGY.SUM/D\nPERIOD=DAY");
        Add(*mailbox, "TYPE=SEGMENT\nRUN=GET_TIMEDATE\nPERIOD=WEEK");
        // The key must equal the ADDR text built above, which holds only while n is a single
        // decimal digit: 10 would give the text 0012A0B10 but the key 0012A0BA. Segment 1 is left
        // without an answer, so reading it yields nothing to store.
        device.mailboxes[0x0012A0B0u + n] = {{{}, 0, kEnergy}, {}};
        return mailbox;
    }
    void Run(int initial_pool = 1, int later_pool = 1) {
        RunPlcIISession(ctx, *concentrator, initial_pool, later_pool, 200);
    }

    FakePlcIIConcentrator device{port, clock, 0x2F01};
};

TEST_F(SessionTest, CommandsOnlyMakeOnePhase) {
    AddChild("TYPE=COMMAND\nRUN=GET_NODE_LIST\nSIZE=32");
    AddChild("TYPE=COMMAND\nRUN=GET_CONFIG");
    Run();
    // SIZE=32 asks for a single page, and an empty page queues no follow-up questions, so one page
    // request and one configuration request are all that is sent.
    EXPECT_EQ(device.received.size(), 2u);
    EXPECT_TRUE(Logged("Концентратор 2F01, получена страница #0 со списком из 0 узлов."));
    EXPECT_TRUE(Logged("Концентратор 2F01, параметры конфигурации: MODE=MASTER"));
    EXPECT_FALSE(Logged("считывание ответов"));
}

TEST_F(SessionTest, MailboxesAreReadAfterTheCommands) {
    TNode* mailbox = AddMailbox(1);
    AddChild("TYPE=COMMAND\nRUN=GET_CONFIG");
    Run();
    ASSERT_EQ(device.received.size(), 3u);
    // The command was added after the mailbox, yet its request goes out first: the phase decides
    // the order, not the position among the children.
    EXPECT_EQ(device.received[0][0], 0x80);
    EXPECT_EQ(device.CountReceived(0x9C), 2);
    EXPECT_EQ(Count(", считывание ответов."), 1);
    EXPECT_TRUE(Logged("Концентратор 2F01, считывание ответов."));
    EXPECT_FALSE(Logged("чтение регистров статуса"));
    EXPECT_EQ(mailbox->Child(0)->GetProp("ANS", ""), "0500001234");
    EXPECT_EQ(mailbox->Child(0)->GetProp("TIMEDATE", ""), "00150C0E0218");
    // An empty answer leaves ANS unset and is reported as not yet arrived.
    EXPECT_EQ(mailbox->Child(1)->GetProp("ANS", ""), "");
    EXPECT_TRUE(Logged("segment 1: ответ на запрос ещё не поступил."));
}

TEST_F(SessionTest, StatusIsReadBeforeTheAnswersWhenAsked) {
    concentrator->SetProp("STATUS_CHECK", "YES");
    AddMailbox(1);
    Run();
    ASSERT_EQ(device.received.size(), 4u);
    EXPECT_EQ(device.received[0][0], 0x9A);
    EXPECT_EQ(device.received[1][0], 0x9A);
    EXPECT_EQ(device.received[2][0], 0x9C);
    const auto status = std::find(lines.begin(), lines.end(),
                                  "Концентратор 2F01, чтение регистров статуса почтовых ящиков.");
    const auto answers =
        std::find(lines.begin(), lines.end(), "Концентратор 2F01, считывание ответов.");
    EXPECT_LT(status, answers);
    // If the answers line were missing, its iterator would be the end and the comparison above
    // would still pass, so its presence is checked separately.
    EXPECT_NE(answers, lines.end());
}

TEST_F(SessionTest, ShiftLoadsRequestsAndReadsNothing) {
    ctx.keys.Shift = true;
    AddMailbox(1);
    AddMailbox(2, "E-410");
    Run();
    EXPECT_TRUE(device.cleared);
    // E-410 has no GET_ENERGY.SUM/D: three of the four segments are loaded.
    EXPECT_TRUE(Logged("протокол/команда 'E-410.GET_ENERGY.SUM/D' не подддерживается"));
    EXPECT_EQ(device.CountReceived(0x1B), 3);
    EXPECT_EQ(device.CountReceived(0x1A), 3);
    EXPECT_EQ(device.CountReceived(0x9C), 0);
    EXPECT_EQ(device.mailboxes[0x0012A0B1][0].request, (Bytes{0x40, 0x05, 0xC0, 0x00}));
    // The refused segment 0 does not shift the others: the request of segment 1 is still loaded at
    // index 1.
    EXPECT_EQ(device.mailboxes[0x0012A0B2][1].request, (Bytes{0x40, 0x21}));
    EXPECT_EQ(device.mailboxes[0x0012A0B2][1].status, 0xA0);
    EXPECT_FALSE(Logged("считывание ответов"));
    // Status confirmations are not looked at.
    EXPECT_EQ(Count("SET_SEG_STATUS"), 0);
    EXPECT_EQ(Count("Поступил ответ на запрос 'SET_SEG_REQ'"), 3);
}

TEST_F(SessionTest, CtrlReadsOnlyTheMissingAnswers) {
    ctx.keys.Ctrl = true;
    TNode* mailbox = AddMailbox(1);
    // Differs from the device's kEnergy, so an unwanted read would show as an overwritten value.
    mailbox->Child(0)->SetProp("ANS", "01");
    Run();
    ASSERT_EQ(device.received.size(), 1u);
    // The code, the node ID low byte first (B1 A0 12 00 for 0012A0B1), then the segment index 1.
    EXPECT_EQ(device.received[0], (Bytes{0x9C, 0xB1, 0xA0, 0x12, 0x00, 0x01}));
    EXPECT_EQ(mailbox->Child(0)->GetProp("ANS", ""), "01");
}

// The tree starts with no mailbox at all. The command phase has to create it with its segments
// before the answer phase looks for something to read, hence two children afterwards and one 9C
// request for each of the three new segments.
TEST_F(SessionTest, MailboxesFoundByDataAutoAreReadInTheSameSession) {
    device.platforms = {{0x0012A0B5, 2}};
    device.mailboxes[0x0012A0B5] = {{}, {}, {{}, 0, kEnergy}};
    AddChild("TYPE=COMMAND\nRUN=GET_DATA_AUTO\nSIZE=32");
    ctx.keys.M = true;
    Run();
    ASSERT_EQ(concentrator->ChildCount(), 2);
    TNode* mailbox = concentrator->Child(1);
    EXPECT_EQ(mailbox->GetProp("ADDR", ""), "0012A0B5");
    EXPECT_EQ(mailbox->GetProp("PROTOCOL", ""), "E-440");
    ASSERT_EQ(mailbox->ChildCount(), 3);
    EXPECT_EQ(mailbox->Child(2)->GetProp("RUN", ""), "GET_ENERGY.SUM/M");
    EXPECT_EQ(mailbox->Child(2)->GetProp("ANS", ""), "0500001234");
    EXPECT_EQ(device.CountReceived(0x9C), 3);
}

// An answer that comes after its request timed out is not taken for the next segment's.
TEST_F(SessionTest, LateAnswerIsNotStoredInTheWrongSegment) {
    TNode* mailbox = AddMailbox(1);
    device.mailboxes[0x0012A0B1][1].answer = {0x04, 0x00, 0x07};
    // Segment 0's first answer misses its 200 ms and arrives while segment 1 waits for its own.
    device.late[0] = 230;
    device.late[1] = 100;
    Run();
    EXPECT_EQ(mailbox->Child(0)->GetProp("ANS", ""), "0500001234");
    EXPECT_EQ(mailbox->Child(1)->GetProp("ANS", ""), "040007");
    EXPECT_EQ(Count("Время ожидания ответа истекло."), 1);
    // Two segments and one repeat: segment 0 gets its value from being asked again, not from the
    // late answer.
    EXPECT_EQ(device.CountReceived(0x9C), 3);
}

TEST_F(SessionTest, TooManyErrorsInTheCommandsEndsTheSession) {
    AddMailbox(1);
    AddChild("TYPE=COMMAND\nRUN=GET_CONFIG");
    concentrator->SetProp("MAXERRORS", "1");
    // Far beyond the 200 ms timeout, so the first request already uses up the single error
    // allowed. The mailbox is there to show that its answers are not asked for.
    device.late[0] = 1000;
    EXPECT_THROW(Run(), ETooManyErrors);
    EXPECT_EQ(device.CountReceived(0x9C), 0);
    EXPECT_FALSE(Logged("считывание ответов"));
}

// On a gate the command phase starts with nothing in flight and the mailbox phases with as
// many requests as errors are allowed.
TEST_F(SessionTest, GatePoolsOfTheMailboxPhases) {
    concentrator->SetProp("MAXERRORS", "5");
    for (std::uint8_t n = 1; n <= 6; ++n)
        AddMailbox(n);
    AddChild("TYPE=COMMAND\nRUN=GET_CONFIG");
    RunPlcIISession(ctx, *concentrator, -1, 20, 200);
    // One configuration request plus six mailboxes of two segments each.
    ASSERT_EQ(device.received.size(), 13u);
    // Pool -1 admits nothing in the first pass.
    EXPECT_GT(device.received_at[0], 0);
    // The answer reading starts with five requests in flight (MAXERRORS), not one, not all.
    const std::vector<std::int64_t> at(device.received_at.begin() + 1, device.received_at.end());
    // The later pool of 20 is cut to MAXERRORS, 5: requests 0 to 4 leave at the same instant, and
    // the sixth has to wait.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(at[static_cast<std::size_t>(i)], at[0]) << i;
    EXPECT_GT(at[5], at[0]);
    EXPECT_EQ(device.CountReceived(0x9C), 12);
}

// Covers the entry that finds the concentrators under the root and opens the port itself, so the
// port opened by the base class is closed first.
class LocalEntryTest : public SessionTest {
  protected:
    LocalEntryTest() {
        port.Close();
        ports.PortList = {"COM1"};
        ports.PortRangeLast = 0;
    }
    PortState ports;
};

TEST_F(LocalEntryTest, ServesTopLevelConcentratorsOfTheSecondGeneration) {
    TNode* mailbox = AddMailbox(1);
    Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F01");
    RunLocalPlcIIConcentrators(ctx, ports, *root);
    const auto start =
        std::find(lines.begin(), lines.end(), "Начинаем обмен с концентратором 2F01, порт COM1.");
    ASSERT_NE(start, lines.end());
    EXPECT_EQ(*(start - 1), " ");
    EXPECT_EQ(*(start + 1), " ");
    EXPECT_EQ(*(start + 2), "Концентратор 2F01, считывание ответов.");
    EXPECT_EQ(mailbox->Child(0)->GetProp("ANS", ""), "0500001234");
    // The PLC_I concentrator has the same address, so a second start line would mean that it was
    // served too.
    EXPECT_EQ(Count("Начинаем обмен"), 1);
    EXPECT_FALSE(port.IsOpen());
}

// The error limit that makes RunPlcIISession throw is caught here for each concentrator, so the
// loop goes on to the next one.
TEST_F(LocalEntryTest, TooManyErrorsEndsOnlyThatConcentrator) {
    AddMailbox(1);
    concentrator->SetProp("MAXERRORS", "1");
    device.late[1] = 1000;  // the first answer request after the probe
    TNode* other = Add(*root, "TYPE=PLC_II_CONCENTRATOR\nADDR=2F07");
    RunLocalPlcIIConcentrators(ctx, ports, *root);
    EXPECT_EQ(Count("Слишком много ошибок, работа с концентратором завершена."), 1);
    // The fake answers only as 2F01, so 2F07 is reported as not found, which proves that it was
    // still tried.
    EXPECT_TRUE(Logged("Концентратор 2F07 не обнаружен."));
    (void)other;
}

}  // namespace
}  // namespace zentyl::testing
