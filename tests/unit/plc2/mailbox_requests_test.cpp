/*
 * Checks the three mailbox phases: loading requests into the concentrator, reading its stored
 * answers and reading segment status. Loading composes a meter request from the segment's protocol
 * and RUN, writes it to REQ and queues one frame with the request and one with the mode. The two
 * reading phases queue a single short frame for each segment they select. The expected frames show
 * how a segment's position, HOST, MAXIDLE and the Ctrl key steer that choice, and that a phase
 * does not inherit the queue of the one before.
 */
#include "core/plc2/mailbox_requests.h"

#include "tests/unit/plc2/plc2_fixture.h"

namespace zentyl::testing {
namespace {

// Goes out ahead of all loading frames, unless the concentrator has SKIP_REQ_ERASE=YES.
constexpr const char* kClear = "FFFF012F011D";

struct SegmentCase {
    const char* name;
    const char* protocol;
    const char* segment;              // property lines of the mailbox's first child
    // Null demands that the property is missing altogether, which is stricter than being empty.
    const char* req;                  // the REQ written, or null when it must stay absent
    // Usually a pair: code 1B loads the request, then 1A sets how it runs. Both carry the mailbox
    // ID low byte first and the segment number.
    std::vector<std::string> frames;  // the segment's frames after SET_CLR_ALL_SEG
    const char* warning;              // a warning line, or null
};

class LoadSegmentTest : public Plc2Test, public ::testing::WithParamInterface<SegmentCase> {};

// The clearing frame is expected even when the segment itself yields nothing, so a refused segment
// leaves a queue of one.
TEST_P(LoadSegmentTest, ComposesAndLoads) {
    const SegmentCase& c = GetParam();
    TNode* mailbox = AddChild(std::string("TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=") + c.protocol);
    TNode* segment = Add(*mailbox, c.segment);
    LoadMailboxRequests(ctx, *concentrator, 200);
    if (c.req) {
        EXPECT_EQ(segment->GetProp("REQ", ""), c.req);
    } else {
        EXPECT_EQ(segment->FindOwnProp("REQ"), nullptr);
    }
    std::vector<std::string> frames = {kClear};
    frames.insert(frames.end(), c.frames.begin(), c.frames.end());
    EXPECT_EQ(PendingImages(), frames);
    for (const Queued& q : Pending()) {
        // The clearing frame belongs to the concentrator as a whole, so the node check is made for
        // the segment's frames.
        if (q.image != kClear) {
            EXPECT_EQ(q.node, segment);
        }
    }
    if (c.warning) {
        EXPECT_EQ(lines, std::vector<std::string>{std::string("ПРЕДУПРЕЖДЕНИЕ ... ") + c.warning});
    } else {
        EXPECT_TRUE(lines.empty());
    }
}

// The last byte of the 1A frame is 00 for SINGLE=YES, 60 for DAY, A0 for WEEK, E0 for MONTH and 20
// for another period or none. The monthly energy request ends in 02 because March counts from
// zero. The E-440 season patch puts E6 in the clock's frame while REQ keeps zeros. Tariff times go
// minute first with the tariff in the hour's upper bits: 23:30 for T2 is 1E 37 on E-410 and 1E 57
// on E-440. A time written 7:00 is not read, so its point is left out.
const SegmentCase kSegmentCases[] = {
    {"DailyEnergy",
     "E-440",
     "TYPE=SEGMENT\nRUN=GET_ENERGY.SUM/D\nPERIOD=DAY",
     "05C000",
     {"FFFF012F0A1BB1A01200004005C000", "FFFF012F071AB1A012000060"},
     nullptr},
    {"RunOnce",
     "E-440",
     "TYPE=SEGMENT\nRUN=GET_ENERGY.SUM/D\nPERIOD=DAY\nSINGLE=YES",
     "05C000",
     {"FFFF012F0A1BB1A01200004005C000", "FFFF012F071AB1A012000000"},
     nullptr},
    {"Weekly",
     "E-410",
     "TYPE=SEGMENT\nRUN=GET_TIMEDATE\nPERIOD=WEEK",
     "21",
     {"FFFF012F081BB1A01200004021", "FFFF012F071AB1A0120000A0"},
     nullptr},
    {"MonthlyMonthOfMarch",
     "E-410",
     "TYPE=SEGMENT\nRUN=GET_ENERGY/M\nPERIOD=MONTH",
     "3202",
     {"FFFF012F091BB1A0120000403202", "FFFF012F071AB1A0120000E0"},
     nullptr},
    {"OtherPeriod",
     "E-410",
     "TYPE=SEGMENT\nRUN=GET_POWER\nPERIOD=YEAR",
     "26",
     {"FFFF012F081BB1A01200004026", "FFFF012F071AB1A012000020"},
     nullptr},
    {"ClockWithSeasonPatch",
     "E-440",
     "TYPE=SEGMENT\nRUN=SET_TIMEDATE\nPERIOD=MONTH\nE-440_SEASON_BIT_PATCH=YES",
     "00000000",
     {"FFFF012F0B1BB1A012000002E6000000", "FFFF012F071AB1A0120000E0"},
     nullptr},
    {"ClockOfE410IgnoresThePatch",
     "E-410",
     "TYPE=SEGMENT\nRUN=SET_TIMEDATE\nE-440_SEASON_BIT_PATCH=YES",
     "00000000",
     {"FFFF012F0B1BB1A01200000200000000", "FFFF012F071AB1A012000020"},
     nullptr},
    {"TariffsOfE440",
     "E-440",
     "TYPE=SEGMENT\nRUN=EM_SET_TT\nT1=07:00\nT2=23:30\nM=ALL\nD=ALL",
     "031D0FFFFF00271E57003800380038003800380038",
     {"FFFF012F1C1BB1A012000040031D0FFFFF00271E57003800380038003800380038",
      "FFFF012F071AB1A012000020"},
     nullptr},
    {"TariffsOfE410",
     "E-410",
     "TYPE=SEGMENT\nRUN=EM_SET_TT\nT1=07:00\nT2=23:30",
     "7800071E37FFFFFFFFFFFFFFFFFFFFFFFFFF0FFF",
     {"FFFF012F1B1BB1A0120000407800071E37FFFFFFFFFFFFFFFFFFFFFFFFFF0FFF",
      "FFFF012F071AB1A012000020"},
     nullptr},
    {"TariffLineThatDoesNotReadAddsNoPoint",
     "E-410",
     "TYPE=SEGMENT\nRUN=EM_SET_TT\nT1=7:00\nT2=23:30\nM=1,2\nD=0",
     "781E37FFFFFFFFFFFFFFFFFFFFFFFFFFFF060001",
     {"FFFF012F1B1BB1A012000040781E37FFFFFFFFFFFFFFFFFFFFFFFFFFFF060001",
      "FFFF012F071AB1A012000020"},
     nullptr},
    {"UnsupportedPair",
     "E-410",
     "TYPE=SEGMENT\nRUN=RELAY_TOGGLE",
     nullptr,
     {},
     "Внимание, узел 0012A0B1: данное сочетание протокол/команда 'E-410.RELAY_TOGGLE' не "
     "подддерживается"},
    {"UnsupportedPairLoadsTheRequestLeftBefore",
     "E-410",
     "TYPE=SEGMENT\nRUN=RELAY_TOGGLE\nREQ=71AA",
     "71AA",
     {"FFFF012F091BB1A01200004071AA", "FFFF012F071AB1A012000020"},
     "Внимание, узел 0012A0B1: данное сочетание протокол/команда 'E-410.RELAY_TOGGLE' не "
     "подддерживается"},
    {"MissingRun",
     "E-410",
     "TYPE=SEGMENT\nPERIOD=DAY",
     nullptr,
     {},
     "Внимание, узел 0012A0B1: ключ RUN отсутствует или ничего не содержит"},
};

INSTANTIATE_TEST_SUITE_P(Mailboxes, LoadSegmentTest, ::testing::ValuesIn(kSegmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Plc2Test, RequestNotHexGetsTheFormatWarning) {
    TNode* mailbox = AddChild("TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-440");
    // RELAY_TOGGLE cannot be composed for this protocol, so the REQ already present is what gets
    // tried, and its non-hex digits are then refused.
    Add(*mailbox, "TYPE=SEGMENT\nRUN=RELAY_TOGGLE\nREQ=05ZZ");
    Add(*mailbox, "TYPE=SEGMENT\nRUN=GET_POWER");
    LoadMailboxRequests(ctx, *concentrator, 200);
    EXPECT_TRUE(Logged("ПРЕДУПРЕЖДЕНИЕ ... Внимание, команда 05ZZ имеет неверный формат"));
    // The next segment is still loaded.
    EXPECT_EQ(PendingImages(), (std::vector<std::string>{kClear, "FFFF012F0A1BB1A012000140081100",
                                                         "FFFF012F071AB1A012000120"}));
}

// SET_SEG_REQ carries the mailbox ID, the segment, the type and at most 248 request bytes.
TEST_F(Plc2Test, RequestLongerThanAFrameIsNotSent) {
    TNode* mailbox = AddChild("TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-440");
    // L is a single byte, and code, ID, segment and type already take seven of its 255. That
    // leaves 248 for the request; 249 would make L 256.
    Add(*mailbox, "TYPE=SEGMENT\nRUN=OWN\nREQ=" + std::string(2 * 249, 'A'));
    Add(*mailbox, "TYPE=SEGMENT\nRUN=OWN\nREQ=" + std::string(2 * 248, 'B'));
    LoadMailboxRequests(ctx, *concentrator, 200);
    EXPECT_TRUE(
        Logged("Внимание, команда " + std::string(2 * 249, 'A') + " имеет неверный формат"));
    const auto images = PendingImages();
    // The clearing frame plus two frames for the second segment; the longer request adds neither
    // of its own.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[1].substr(0, 24), "FFFF012FFF1BB1A012000140");
    // Ten hex digits for the addresses and L, then two for each of the 255 payload bytes.
    EXPECT_EQ(images[1].size(), 10 + 2 * 255u);
}

// HOST on a mailbox redirects both of its frames to 2F05, while the next mailbox goes back to the
// concentrator's own 2F01.
TEST_F(Plc2Test, LoadingWithoutEraseAndWithHosts) {
    concentrator->SetProp("SKIP_REQ_ERASE", "YES");
    TNode* hosted = AddChild("TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-410\nHOST=2F05");
    Add(*hosted, "TYPE=SEGMENT\nRUN=GET_POWER\nSINGLE=YES");
    TNode* own = AddChild("TYPE=MAILBOX\nADDR=0012A0B2\nPROTOCOL=E-410");
    Add(*own, "TYPE=SEGMENT\nRUN=GET_POWER\nSINGLE=YES");
    LoadMailboxRequests(ctx, *concentrator, 200);
    EXPECT_EQ(PendingImages(),
              (std::vector<std::string>{"FFFF052F081BB1A01200004026", "FFFF052F071AB1A012000000",
                                        "FFFF012F081BB2A01200004026", "FFFF012F071AB2A012000000"}));
}

// The number is the child's position, so the COMMAND in the middle is not asked for but still uses
// up 1, and the third child is segment 2. Without Ctrl the stored answer of segment 0 does not
// stop it from being read again.
TEST_F(Plc2Test, SegmentNumberCountsEveryChildOfTheMailbox) {
    TNode* mailbox = AddChild("TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-410");
    Add(*mailbox, "TYPE=SEGMENT\nRUN=GET_POWER\nANS=01");
    Add(*mailbox, "TYPE=COMMAND\nRUN=GET_CONFIG");
    TNode* third = Add(*mailbox, "TYPE=SEGMENT\nRUN=GET_TIMEDATE");
    ReadMailboxAnswers(ctx, *concentrator, 300);
    EXPECT_EQ(PendingImages(),
              (std::vector<std::string>{"FFFF012F069CB1A0120000", "FFFF012F069CB1A0120002"}));
    EXPECT_EQ(Pending()[1].node, third);
    EXPECT_EQ(Pending()[1].timeout, 300);
}

// Ctrl skips the segment that already has ANS, and also the whole mailbox that has no PROTOCOL.
// What remains is segment 1 of the first mailbox.
TEST_F(Plc2Test, CtrlAsksOnlyForMissingAnswersOfKnownMeters) {
    ctx.keys.Ctrl = true;
    TNode* known = AddChild("TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-440");
    Add(*known, "TYPE=SEGMENT\nRUN=GET_POWER\nANS=01");
    Add(*known, "TYPE=SEGMENT\nRUN=GET_ENERGY");
    TNode* unknown = AddChild("TYPE=MAILBOX\nADDR=0012A0B2");
    Add(*unknown, "TYPE=SEGMENT\nRUN=GET_ENERGY");
    ReadMailboxAnswers(ctx, *concentrator, 200);
    EXPECT_EQ(PendingImages(), std::vector<std::string>{"FFFF012F069CB1A0120001"});
}

// Status needs no PROTOCOL, unlike reading answers with Ctrl. The mailbox's MAXIDLE of 700
// overrides the 200 passed in, and its HOST sets the receiver.
TEST_F(Plc2Test, StatusOfEverySegmentWithTheMailboxTimeout) {
    TNode* unknown = AddChild("TYPE=MAILBOX\nADDR=0012A0B2\nMAXIDLE=700\nHOST=2F05");
    Add(*unknown, "TYPE=SEGMENT\nRUN=GET_ENERGY");
    Add(*unknown, "TYPE=COMMAND\nRUN=GET_ENERGY");
    Add(*unknown, "TYPE=SEGMENT\nRUN=GET_POWER");
    ReadMailboxStatus(ctx, *concentrator, 200);
    EXPECT_EQ(PendingImages(),
              (std::vector<std::string>{"FFFF052F069AB2A0120000", "FFFF052F069AB2A0120002"}));
    EXPECT_EQ(Pending()[0].timeout, 700);
}

TEST_F(Plc2Test, EveryPhaseStartsFromAnEmptyConveyor) {
    AddChild("TYPE=COMMAND\nRUN=GET_CONFIG");
    TNode* mailbox = AddChild("TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-440");
    Add(*mailbox, "TYPE=SEGMENT\nRUN=GET_POWER");
    // A nonzero count left from earlier work must not carry over into a new phase.
    conveyor.ErrorCount = 2;
    ReadMailboxStatus(ctx, *concentrator, 200);
    // The status frame queued just before is discarded, so the 9C request stands alone. The
    // COMMAND child adds nothing, since neither of these phases builds commands.
    ReadMailboxAnswers(ctx, *concentrator, 200);
    EXPECT_EQ(conveyor.ErrorCount, 0);
    EXPECT_EQ(PendingImages(), std::vector<std::string>{"FFFF012F069CB1A0120000"});
}

}  // namespace
}  // namespace zentyl::testing
