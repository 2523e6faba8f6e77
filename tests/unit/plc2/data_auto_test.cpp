// GET_DATA_AUTO: every node a concentrator lists and the task does not know becomes a mailbox.
#include "core/plc2/commands.h"
#include "tests/unit/plc2/plc2_fixture.h"

namespace zentyl::testing {
namespace {

// Builds a task with the command as child 0 and one known mailbox as child 1, so mailboxes made
// from a page begin at child 2. Tests call ReadPage first, because it queues the configuration
// requests that Configure then answers.
class DataAutoTest : public Plc2Test {
  protected:
    DataAutoTest() {
        // HOST differs from the concentrator's own 2F01, which lets the tests tell the address of
        // the page request from that of the later configuration requests.
        command = AddChild("TYPE=COMMAND\nRUN=GET_DATA_AUTO\nSIZE=1\nHOST=2F05");
        // Written in lower case on purpose: the page's 0012A0B1 must still be matched to it.
        known = AddChild("TYPE=MAILBOX\nADDR=0012a0b1\nPROTOCOL=E-410");
    }
    // Page 0 listing 0012A0B1 (known), 0012A0B2 and 0012A0B3.
    void ReadPage() {
        // The 250 passed here is also the timeout expected on the configuration requests that
        // follow from the page.
        FillPlcIICommandRequests(ctx, *concentrator, 250);
        // After code 90 and the page number each node takes four bytes, low byte first, so B1 A0
        // 12 00 is 0012A0B1.
        AnswerPending(
            0, {0x90, 0x00, 0xB1, 0xA0, 0x12, 0x00, 0xB2, 0xA0, 0x12, 0x00, 0xB3, 0xA0, 0x12, 0x00},
            0x2F05);
    }
    TNode* NewMailbox(int k) { return concentrator->Child(2 + k); }
    // The configuration answer of the k-th new mailbox: revision 1.2, the platform code.
    void Configure(int k, std::uint8_t platform) {
        // Gives the same IDs as the page: k = 0 is 0012A0B2 and k = 1 is 0012A0B3.
        const std::uint8_t low = static_cast<std::uint8_t>(0xB2 + k);
        // Request 0 is the page itself, so the configuration request of mailbox k sits at 1 + k.
        // The byte 0x12 is read as revision 1.2.
        AnswerPending(1 + k, {0x97, low, 0xA0, 0x12, 0x00, 0x12, platform, 0x00});
    }
    // Joins the properties in stored order, so a changed order fails a comparison too.
    static std::string Props(const TNode& node) {
        std::string text;
        for (const std::string_view p : node.Props)
            text += (text.empty() ? "" : "|") + std::string(p);
        return text;
    }

    TNode* command = nullptr;
    TNode* known = nullptr;
};

// The count of three in the log includes the known node, though just two mailboxes are made. The
// line names 2F01, the concentrator's ADDR, although the page came from 2F05.
TEST_F(DataAutoTest, PageMakesMailboxesForUnknownNodesOnly) {
    ReadPage();
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Концентратор 2F01, получена страница #0 со списком из 3 узлов."});
    ASSERT_EQ(concentrator->ChildCount(), 4);
    EXPECT_EQ(Props(*NewMailbox(0)), "TYPE=MAILBOX|ADDR=0012A0B2");
    EXPECT_EQ(Props(*NewMailbox(1)), "TYPE=MAILBOX|ADDR=0012A0B3");
    EXPECT_EQ(NewMailbox(0)->Level, concentrator->Level + 1);
    // Their configuration is asked of the concentrator's own address.
    const auto queued = Pending();
    // The answered page request still counts in the queue, ahead of the two new ones.
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[1].image, "FFFF012F0597B2A01200");
    EXPECT_EQ(queued[2].image, "FFFF012F0597B3A01200");
    EXPECT_EQ(queued[1].node, NewMailbox(0));
    EXPECT_EQ(queued[1].timeout, 250);
}

// After the first page 0012A0B2 has a mailbox of its own, so meeting it again adds neither a child
// nor a request: four children and three requests remain.
TEST_F(DataAutoTest, SecondPageOfTheSameNodesMakesNothing) {
    ReadPage();
    lines.clear();
    AnswerPending(0, {0x90, 0x00, 0xB2, 0xA0, 0x12, 0x00});
    EXPECT_EQ(concentrator->ChildCount(), 4);
    EXPECT_EQ(conveyor.PendingQueue().Count(), 3);
}

struct ConfigCase {
    const char* name;
    std::uint8_t platform;
    // Goes into ctx.keys.M; for platform 1 it selects GET_ENERGY/M over GET_ENERGY.
    bool monthly;
    const char* protocol;
    // Each segment's properties joined with a bar, in child order; empty when the platform gets no
    // default segments.
    std::vector<std::string> segments;
    const char* line;
};

class NodeConfigTest : public DataAutoTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(NodeConfigTest, GivesProtocolAndDefaultSegments) {
    const ConfigCase& c = GetParam();
    // Has to be set before the configuration answer is handled, since the default segments are
    // chosen then.
    ctx.keys.M = c.monthly;
    ReadPage();
    lines.clear();
    Configure(0, c.platform);
    TNode* mailbox = NewMailbox(0);
    EXPECT_EQ(mailbox->GetProp("PROTOCOL", ""), c.protocol);
    std::vector<std::string> segments;
    for (int i = 0; i < mailbox->ChildCount(); ++i) {
        segments.push_back(Props(*mailbox->Child(i)));
        EXPECT_EQ(mailbox->Child(i)->Level, mailbox->Level + 1);
    }
    EXPECT_EQ(segments, c.segments);
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
}

// Platform 2 gets the .SUM form of the energy request and platform 1 the plain one. Platform 5 has
// a name for the log line but gets protocol XXX and no segments; 77 has no name either.
const ConfigCase kConfigCases[] = {
    {"E440Monthly",
     2,
     true,
     "E-440",
     {"TYPE=SEGMENT|RUN=SET_TIMEDATE|PERIOD=MONTH", "TYPE=SEGMENT|RUN=GET_TIMEDATE|PERIOD=WEEK",
      "TYPE=SEGMENT|RUN=GET_ENERGY.SUM/M|PERIOD=DAY"},
     "Концентратор 2F01, получена конфигурация узла 0012A0B2: Rev.1.2, hpE440"},
    {"E410Monthly",
     1,
     true,
     "E-410",
     {"TYPE=SEGMENT|RUN=SET_TIMEDATE|PERIOD=MONTH", "TYPE=SEGMENT|RUN=GET_TIMEDATE|PERIOD=WEEK",
      "TYPE=SEGMENT|RUN=GET_ENERGY/M|PERIOD=DAY"},
     "Концентратор 2F01, получена конфигурация узла 0012A0B2: Rev.1.2, hpE410"},
    {"E410Current",
     1,
     false,
     "E-410",
     {"TYPE=SEGMENT|RUN=SET_TIMEDATE|PERIOD=MONTH", "TYPE=SEGMENT|RUN=GET_TIMEDATE|PERIOD=WEEK",
      "TYPE=SEGMENT|RUN=GET_ENERGY|PERIOD=DAY"},
     "Концентратор 2F01, получена конфигурация узла 0012A0B2: Rev.1.2, hpE410"},
    {"OtherPlatformGetsNoSegments",
     5,
     true,
     "XXX",
     {},
     "Концентратор 2F01, получена конфигурация узла 0012A0B2: Rev.1.2, hpE410F"},
    {"UnlistedPlatform",
     77,
     false,
     "XXX",
     {},
     "Концентратор 2F01, получена конфигурация узла 0012A0B2: Rev.1.2, XXX"},
};

INSTANTIATE_TEST_SUITE_P(DataAuto, NodeConfigTest, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer repeats the node ID but brings no revision or platform. PROTOCOL then stays unset,
// which differs from the XXX given to a platform that was reported but has no segments.
TEST_F(DataAutoTest, UnknownConfigurationGivesNoSegments) {
    ReadPage();
    lines.clear();
    AnswerPending(1, {0x97, 0xB2, 0xA0, 0x12, 0x00});
    EXPECT_EQ(lines,
              std::vector<std::string>{"Концентратор 2F01, конфигурация узла 0012A0B2 неизвестна"});
    EXPECT_EQ(NewMailbox(0)->ChildCount(), 0);
    EXPECT_EQ(NewMailbox(0)->GetProp("PROTOCOL", ""), "");
}

// The second answer finds the segments in place, so the count stays at three instead of growing to
// six.
TEST_F(DataAutoTest, RepeatedConfigurationDoesNotDoubleTheSegments) {
    ReadPage();
    Configure(0, 2);
    Configure(0, 2);
    EXPECT_EQ(NewMailbox(0)->ChildCount(), 3);
}

// A template line is split as the task reader splits an object line, so the new segment is a
// SEGMENT with its RUN in this run's table and mailbox phases already.
TEST_F(DataAutoTest, TemplateLinesMakeWholeSegments) {
    // Stray semicolons and spaces at either end must not produce empty properties. These two
    // templates replace the three built-in segments instead of adding to them.
    lists.DataAutoMap = {"TYPE=SEGMENT; RUN=GET_ENERGY.T1/D; PERIOD=DAY;",
                         " ;TYPE=SEGMENT;RUN=GET_TIMEDATE ; SINGLE=YES"};
    ReadPage();
    Configure(0, 2);
    TNode* mailbox = NewMailbox(0);
    ASSERT_EQ(mailbox->ChildCount(), 2);
    EXPECT_EQ(Props(*mailbox->Child(0)), "TYPE=SEGMENT|RUN=GET_ENERGY.T1/D|PERIOD=DAY");
    EXPECT_EQ(Props(*mailbox->Child(1)), "TYPE=SEGMENT|RUN=GET_TIMEDATE|SINGLE=YES");
    EXPECT_TRUE(mailbox->Child(0)->IsType("SEGMENT"));
}

TEST_F(DataAutoTest, InfoEntryIsAttachedAndKeptWhenAsked) {
    // The entries are in a different order from the page and one ID is in lower case, so each must
    // be found by its ID, ignoring case. Text is split at semicolons and trimmed, while the comma
    // stays inside its piece.
    const std::vector<std::string> info = {"0012A0B3=ул. Ленина, 5; кв. 12 ", "0012a0b2=дом 7"};
    // ctx keeps a pointer to this local list, so the list must outlive ReadPage.
    ctx.info_entries = &info;
    TNode options;
    options.SetPropsText("TYPE=OPTIONS\nKEEP_INFO=YES");
    ctx.options = &options;
    ReadPage();
    EXPECT_EQ(NewMailbox(0)->Info, std::vector<std::string>{"дом 7"});
    EXPECT_EQ(NewMailbox(1)->Info, (std::vector<std::string>{"ул. Ленина, 5", "кв. 12"}));
    EXPECT_EQ(Props(*NewMailbox(1)), "TYPE=MAILBOX|ADDR=0012A0B3|ул. Ленина, 5|кв. 12");
}

// Without KEEP_INFO the text is still available in Info, but the properties gain nothing.
TEST_F(DataAutoTest, InfoEntryWithoutKeepInfoIsNotSaved) {
    const std::vector<std::string> info = {"0012A0B2=дом 7"};
    ctx.info_entries = &info;
    ReadPage();
    EXPECT_EQ(NewMailbox(0)->Info, std::vector<std::string>{"дом 7"});
    EXPECT_EQ(Props(*NewMailbox(0)), "TYPE=MAILBOX|ADDR=0012A0B2");
}

}  // namespace
}  // namespace zentyl::testing
