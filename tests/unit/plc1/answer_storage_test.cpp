/*
 * Follows an answer past the log into the task tree: what HandlePlcIAnswer writes to the
 * properties of the node that asked. Each storage test adds a node, passes it one or more answers
 * and compares TIMEDATE, BINDATA, HOST or the reading lines afterwards. A second group calls
 * PlcIAnswerFits directly to pin down which answer belongs to which request. The last test joins
 * both sides by running the conveyor on a fake line where one answer arrives too late.
 */
#include "core/plc1/answer_handler.h"

#include "core/exchange/request_record.h"
#include "core/plc1/queue.h"
#include "core/plc1/reading_lines.h"
#include "core/plc1/requests.h"
#include "tests/support/frame_builders.h"
#include "tests/unit/plc1/plc1_fixture.h"

namespace zentyl::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One 11-byte meter record of type 15 (SUM) stamped y-m-d h:mi.
Bytes Record(int value, int y, int m, int d, int h, int mi) {
    // The value is stored low byte first in two bytes, so it must lie between 0 and 65535. Day and
    // month are stored from zero and the year from 2000: 2011-03-05 12:30 ends in 1E 0C 04 02 0B.
    // TIMEDATE holds the same five bytes as hex. Impossible dates are passed on unchecked, which
    // one test relies on.
    return {15,
            static_cast<std::uint8_t>(value & 0xFF),
            static_cast<std::uint8_t>(value >> 8),
            0,
            0,
            1,
            static_cast<std::uint8_t>(mi),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(d - 1),
            static_cast<std::uint8_t>(m - 1),
            static_cast<std::uint8_t>(y - 2000)};
}

// Builds code, meter number with the low byte first, then the records one after another. Meter 5
// with code 0x85 begins 85 05 00, and one record gives 3 + 11 = 14 bytes.
Bytes MeterAnswer(std::uint8_t code, int number, const std::vector<Bytes>& records) {
    Bytes data = {static_cast<std::uint8_t>(number & 0xFF), static_cast<std::uint8_t>(number >> 8)};
    for (const Bytes& r : records)
        data.insert(data.end(), r.begin(), r.end());
    data.insert(data.begin(), code);
    return data;
}

// A predictable decoder whose result reveals its arguments: the SUM value tells which base_only
// was passed, and the last digit of T1 is that of the payload length. The payload's content has no
// influence, but its first byte is read, so it may not be empty.
std::vector<std::string> FakeReadingLines(const std::uint8_t* payload, int length, bool base_only) {
    return {"SUM-2011.03.05-1230=" + std::string(base_only ? "00000001" : "00000002"),
            "T1-2011.03.05-1230=0000000" + std::to_string(length % 10 + 0 * payload[0])};
}

class StorageTest : public Plc1Test {
  protected:
    // The request is the same 0x85 for meter 5 whatever the answer holds. Tests can therefore vary
    // code and sender of the answer alone, and HandlePlcIAnswer stores what it is given; matching
    // the two is tested separately through PlcIAnswerFits.
    void Answer(TNode& node, const Bytes& answer, std::uint16_t sender = 0x2F01) {
        const Frame q = BuildFrame(kOwnAddress, 0x2F01, 0x85, {0x05, 0x00});
        const Frame a =
            BuildFrame(sender, kOwnAddress, answer[0], Bytes(answer.begin() + 1, answer.end()));
        RequestRecord r;
        std::copy(q.bytes.begin(), q.bytes.end(), r.frame.begin() + kFrameOffsetInArea);
        std::copy(a.bytes.begin(), a.bytes.end(), r.answer.begin() + kFrameOffsetInArea);
        r.Node = &node;
        HandlePlcIAnswer(answer_ctx, r);
    }
    PlcIAnswerContext answer_ctx{log, conveyor.ErrorCount, conveyor.GoodAnswerCount, false,
                                 FakeReadingLines};
};

// An answer made of the code alone carries no record to take a date from, so the stamp starts at
// ten zeros. The code byte itself still counts as payload and is stored.
TEST_F(StorageTest, NoDataAnswerStartsTheStampAndStoresThePayload) {
    TNode* meter = AddChild("TYPE=PLC_I_METER\nADDR=5");
    Answer(*meter, {0x85});
    EXPECT_EQ(meter->Props, (std::vector<std::string>{"TYPE=PLC_I_METER", "ADDR=5",
                                                      "TIMEDATE=0000000000", "BINDATA=85"}));
}

// The stamp in the node means 2011-03-01 00:00. Of the two records the one from February is older
// and the one from 5 March is newer, so the stamp becomes 1E0C04020B. A later answer with just the
// February record must leave it there, or the same data would count as new again.
TEST_F(StorageTest, StampMovesToTheNewestRecordAndNeverBack) {
    TNode* meter = AddChild("TYPE=PLC_I_METER\nADDR=5\nTIMEDATE=000000020B\nBINDATA=85\nX=1");
    Answer(*meter,
           MeterAnswer(0x85, 5, {Record(1, 2011, 2, 1, 0, 0), Record(2, 2011, 3, 5, 12, 30)}));
    EXPECT_EQ(meter->GetProp("TIMEDATE", ""), "1E0C04020B");
    EXPECT_EQ(meter->Props.back().substr(0, 14), "BINDATA=850500");  // moved to the end
    Answer(*meter, MeterAnswer(0x85, 5, {Record(3, 2011, 2, 1, 0, 0)}));
    EXPECT_EQ(meter->GetProp("TIMEDATE", ""), "1E0C04020B");
    // 14 payload bytes give 28 hex digits. The length also shows that the new payload replaces the
    // old one and is not appended to it.
    EXPECT_EQ(meter->GetProp("BINDATA", "").size(), 2u * (3 + 11));  // stored all the same
}

// 30 February and month 13 can't move the stamp, and text that is no stamp is treated as if none
// were there, which leaves zeros. In the second node the stamp is too short, while 29 February
// 2012 is a real leap day and is accepted: 3B 17 1C 01 0C.
TEST_F(StorageTest, ImpossibleRecordDatesAndUnreadableStampAreIgnored) {
    TNode* meter = AddChild("TYPE=PLC_I_METER\nTIMEDATE=NOT-A-STAMP");
    Answer(*meter,
           MeterAnswer(0x85, 5, {Record(1, 2011, 2, 30, 0, 0), Record(1, 2011, 13, 1, 0, 0)}));
    EXPECT_EQ(meter->GetProp("TIMEDATE", ""), "0000000000");
    TNode* other = AddChild("TYPE=PLC_I_METER\nTIMEDATE=01");
    Answer(*other, MeterAnswer(0x82, 5, {Record(1, 2012, 2, 29, 23, 59)}));
    EXPECT_EQ(other->GetProp("TIMEDATE", ""), "3B171C010C");
}

// The request went to 2F01 but the answer names 2F07 as its sender, so HOST must come from the
// answer.
TEST_F(StorageTest, HostSaveRemembersTheAnsweringConcentrator) {
    TNode* meter = AddChild("TYPE=PLC_I_METER\nHOST_SAVE=YES");
    Answer(*meter, {0x85}, 0x2F07);
    EXPECT_EQ(meter->GetProp("HOST", ""), "2F07");
}

TEST_F(StorageTest, CommandNodeGetsStampButNoBinData) {
    TNode* command = AddChild("TYPE=COMMAND\nRUN=FFFF012F03850500\nANSWER=YES");
    Answer(*command, MeterAnswer(0x85, 5, {Record(1, 2011, 3, 5, 12, 30)}));
    EXPECT_EQ(command->GetProp("TIMEDATE", ""), "1E0C04020B");
    EXPECT_EQ(command->GetProp("BINDATA", ""), "");
}

// The decoder's 00000002 is stored as 00020002: the higher digits come from the earlier reading
// 00019990, carried on to the next value that ends in 0002. The new SUM line goes before the older
// one, and all reading lines go behind TIMEDATE. T1 ends in 4 because the payload has 14 bytes.
TEST_F(StorageTest, DextMeterMergesReadingLinesAndDropsBinData) {
    TNode* meter =
        AddChild("TYPE=PLC_I_METER\nDEXT=YES\nBINDATA=85\nSUM-2011.02.28-2359=00019990\nNAME=x");
    Answer(*meter, MeterAnswer(0x85, 5, {Record(2, 2011, 3, 5, 12, 30)}));
    EXPECT_EQ(meter->Props, (std::vector<std::string>{
                                "TYPE=PLC_I_METER", "DEXT=YES", "NAME=x", "TIMEDATE=1E0C04020B",
                                "SUM-2011.03.05-1230=00020002", "SUM-2011.02.28-2359=00019990",
                                "T1-2011.03.05-1230=00000004"}));
}

// Puts the real decoder in place of the fake, so the record's bytes D2 04 must come out as 1234.
// With no earlier reading in the node there are no higher digits to carry over.
TEST_F(StorageTest, DextMeterStoresTheTableDecodersLines) {
    answer_ctx.make_reading_lines = PlcIReadingLines;
    TNode* meter = AddChild("TYPE=PLC_I_METER\nDEXT=YES");
    Answer(*meter, MeterAnswer(0x85, 5, {Record(1234, 2011, 3, 5, 12, 30)}));
    EXPECT_EQ(meter->GetProp("SUM-2011.03.05-1230", ""), "00001234");
}

// An answer without records brings no new readings and must not cost the meter its old ones.
// BINDATA goes all the same, because a DEXT meter keeps lines instead of the raw payload.
TEST_F(StorageTest, DextMeterKeepsReadingsOnLastPacket) {
    TNode* meter = AddChild("TYPE=PLC_I_METER\nDEXT=YES\nBINDATA=85\nT2-2011.02.28-2359=5");
    Answer(*meter, {0x82});
    EXPECT_EQ(meter->GetProp("T2-2011.02.28-2359", ""), "5");
    EXPECT_EQ(meter->GetProp("BINDATA", ""), "");
}

// Without DEXT the node keeps the raw payload, so reading lines left in it would no longer match
// the stored data.
TEST_F(StorageTest, PlainMeterLosesStaleReadingLines) {
    TNode* meter = AddChild("TYPE=PLC_I_METER\nSUM-2011.02.28-2359=5\nHOT_A-2011.02.28-2359=5");
    Answer(*meter, {0x85});
    EXPECT_EQ(meter->Props,
              (std::vector<std::string>{"TYPE=PLC_I_METER", "TIMEDATE=0000000000", "BINDATA=85"}));
}

struct FitCase {
    const char* name;
    Bytes request;
    Bytes answer;
    bool fits;
};

// Needs no conveyor or tree, since PlcIAnswerFits looks at nothing but the two frames.
class AnswerFitsTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(AnswerFitsTest, RequestTakesOnlyItsOwnAnswer) {
    const FitCase& c = GetParam();
    const Frame q = BuildFrame(kOwnAddress, 0x2F01, c.request[0],
                               Bytes(c.request.begin() + 1, c.request.end()));
    const Frame a =
        BuildFrame(0x2F01, kOwnAddress, c.answer[0], Bytes(c.answer.begin() + 1, c.answer.end()));
    EXPECT_EQ(PlcIAnswerFits(q.bytes.data(), a.bytes.data()), c.fits);
}

// The codes must agree, except that the refusal 0x40 fits any of the requests tried here. For
// meter requests both number bytes count: 5, 1 is meter 261 and not meter 5. An answer with the
// code alone fits, while one cut off after the first number byte does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerFitsTest,
    ::testing::Values(FitCase{"OwnMeter", {0x85, 5, 0}, {0x85, 5, 0, 1}, true},
                      FitCase{"OtherMeter", {0x85, 5, 0}, {0x85, 6, 0, 1}, false},
                      FitCase{"OtherHighByte", {0x82, 5, 1}, {0x82, 5, 0}, false},
                      FitCase{"OtherCode", {0x85, 5, 0}, {0x82, 5, 0}, false},
                      FitCase{"NoDataAnswer", {0x85, 5, 0}, {0x85}, true},
                      FitCase{"TruncatedNumber", {0x85, 5, 0}, {0x85, 5}, false},
                      FitCase{"PasswordRefusal", {0x85, 5, 0}, {0x40}, true},
                      FitCase{"CommandTakesItsOwnCode", {0x80}, {0x80, 0x20, 0, 0x19}, true},
                      FitCase{"CommandRefusesAMeterAnswer", {0x80}, {0x85, 6, 0}, false},
                      FitCase{"CommandRefusesAnotherCommandsAnswer", {0x81}, {0x80, 0x20}, false},
                      FitCase{"CommandTakesAPasswordRefusal", {0x7D}, {0x40}, true},
                      FitCase{"WrappedMeterCommandTakesItsOwnCode",
                              {0x0C, 0xFF, 0xFF, 0x05, 0x10, 0x05},
                              {0x0C, 0xFF, 0xFF, 0x05, 0x10, 0x05},
                              true}),
    [](const auto& info) { return std::string(info.param.name); });

// Meter 1 answers late, after its request timed out and meter 2 was asked: the late answer
// must not be stored on meter 2, and both meters end with their own data.
TEST_F(Plc1Test, LateAnswerIsNotTakenByTheNextMeter) {
    TNode* m1 = AddChild("TYPE=PLC_I_METER\nADDR=1");
    TNode* m2 = AddChild("TYPE=PLC_I_METER\nADDR=2");
    port.Open("ttyFAKE0", 38400);
    int writes = 0;
    // The responder holds references to locals of this test, so it may run no longer than the test
    // body does.
    port.Line.Responder = [&](const Bytes& w) {
        // Bytes 9 and 10 of a request carry the meter number. Copying them into the answer lets
        // the stored BINDATA show whose answer it was.
        const int number = w[9];
        const Bytes answer = WireBytes(BuildFrame(0x2F01, kOwnAddress, 0x85, {w[9], w[10], 0xAA}));
        // The first request for meter 1 is answered after its 200 ms timeout.
        const int delay = (++writes == 1 && number == 1) ? 300 : 50;
        port.Line.DeliverAt(clock.MonotonicMs() + delay, answer);
    };
    conveyor.MaxErrors = 3;
    FillPlcIRequests(ctx, *concentrator, 200);
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(m1->GetProp("BINDATA", ""), "850100AA");
    EXPECT_EQ(m2->GetProp("BINDATA", ""), "850200AA");
    // Two meters need one request each; the third is the repeat for the one that timed out.
    EXPECT_EQ(writes, 3);
}

}  // namespace
}  // namespace zentyl::testing
