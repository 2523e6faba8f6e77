// Recorded answers to the mailbox requests, stored in the segment they answer.
#include "core/exchange/request_record.h"
#include "core/plc2/answer_handler.h"
#include "tests/unit/plc2/plc2_fixture.h"

namespace zentyl::testing {
namespace {

// Builds a request and its answer by hand and gives them straight to HandlePlcIIAnswer, so no
// conveyor traffic is involved. The first segment already holds an answer and the second holds
// none, which shows both replacing and leaving alone.
class MailboxAnswerTest : public Plc2Test {
  protected:
    MailboxAnswerTest() {
        mailbox = AddChild("TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-440");
        // AA and 01 are values no test sends, so it is plain whether the stored answer was kept or
        // overwritten.
        first =
            Add(*mailbox, "TYPE=SEGMENT\nRUN=GET_ENERGY.SUM/D\nPERIOD=DAY\nANS=AA\nTIMEDATE=01");
        second = Add(*mailbox, "TYPE=SEGMENT\nRUN=GET_ENERGY");
    }
    // The request (code, mailbox 0012A0B1, segment s) answered with code + data.
    void Handle(std::uint8_t code, int s, const Bytes& data, TNode* node) {
        // The request always names the mailbox and segment, even when a test's answer leaves them
        // out; the handler can then fall back on it.
        const Frame q = BuildFrame(kOwnAddress, 0x2F01, code,
                                   {0xB1, 0xA0, 0x12, 0x00, static_cast<std::uint8_t>(s)});
        const Frame a = BuildFrame(0x2F01, kOwnAddress, code, data);
        RequestRecord r;
        // Both frames start at the same offset within their areas, not at the first byte.
        std::copy(q.bytes.begin(), q.bytes.end(), r.frame.begin() + kFrameOffsetInArea);
        std::copy(a.bytes.begin(), a.bytes.end(), r.answer.begin() + kFrameOffsetInArea);
        // The results are written to this node.
        r.Node = node;
        HandlePlcIIAnswer(ctx, r);
    }
    // Puts the echoed mailbox ID and segment number in front of the given bytes. With the code
    // added, L is six more than the number of bytes passed.
    static Bytes Answer(int s, std::initializer_list<std::uint8_t> rest) {
        Bytes b = {0xB1, 0xA0, 0x12, 0x00, static_cast<std::uint8_t>(s)};
        b.insert(b.end(), rest);
        return b;
    }
    static std::string Props(const TNode& node) {
        std::string text;
        for (const std::string_view p : node.Props)
            text += (text.empty() ? "" : "|") + std::string(p);
        return text;
    }

    TNode* mailbox = nullptr;
    TNode* first = nullptr;
    TNode* second = nullptr;
};

TEST_F(MailboxAnswerTest, StoredAnswerGoesIntoItsSegment) {
    // L = 20: time stamp 6 bytes, one byte not read, 7 answer bytes.
    Handle(0x9C, 0, Answer(0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xEE, 1, 2, 3, 4, 5, 6, 7}),
           first);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         " ", "Концентратор 2F01, mailbox 0012A0B1, segment 0: получено 7 байт."}));
    // Both values are replaced in place, so the properties keep their order.
    EXPECT_EQ(Props(*first),
              "TYPE=SEGMENT|RUN=GET_ENERGY.SUM/D|PERIOD=DAY|ANS=01020304050607|"
              "TIMEDATE=112233445566");
    EXPECT_EQ(conveyor.ErrorCount, 0);
}

// Six or seven bytes hold at most the time stamp and the unread byte, with nothing from the meter.
// The earlier answer and its time must both stay.
TEST_F(MailboxAnswerTest, AnswerNotYetThereKeepsTheStoredOne) {
    for (std::initializer_list<std::uint8_t> rest :
         {std::initializer_list<std::uint8_t>{1, 2, 3, 4, 5, 6},
          std::initializer_list<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}}) {
        lines.clear();
        Handle(0x9C, 0, Answer(0, rest), first);
        EXPECT_EQ(lines, (std::vector<std::string>{" ",
                                                   "Концентратор 2F01, mailbox 0012A0B1, segment "
                                                   "0: ответ на запрос ещё не поступил."}));
        EXPECT_EQ(first->GetProp("ANS", ""), "AA");
        EXPECT_EQ(first->GetProp("TIMEDATE", ""), "01");
    }
}

// Three bytes cannot hold the time stamp: L is 1 + 5 + 3 = 9, the count the message shows. The
// damage is logged, but the conveyor's error counter does not move.
TEST_F(MailboxAnswerTest, ShortStoredAnswerIsDamagedNotAnError) {
    Handle(0x9C, 1, Answer(1, {1, 2, 3}), second);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Концентратор 2F01, mailbox 0012A0B1, segment 1, ответ испорчен: "
                         "получено 9 байт. 9CB1A0120001010203"}));
    EXPECT_EQ(conveyor.ErrorCount, 0);
    EXPECT_EQ(second->GetProp("ANS", ""), "");
}

// With two data bytes the answer cannot identify its mailbox, so the ID and the segment number
// come from the request.
TEST_F(MailboxAnswerTest, AnswerTooShortForItsIdNamesTheMailboxAsked) {
    Handle(0x9C, 1, {0xB1, 0xA0}, second);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Концентратор 2F01, mailbox 0012A0B1, segment 1, ответ испорчен: "
                         "получено 3 байт. 9CB1A0"}));
}

// An answer of the code alone means the mailbox is absent, for all three read codes. The blank
// line appears here even though segment 1 was asked.
TEST_F(MailboxAnswerTest, MissingMailboxNamesItsOwnAddress) {
    for (std::uint8_t code : {0x9A, 0x9B, 0x9C}) {
        lines.clear();
        Handle(code, 1, {}, second);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             " ", "Концентратор 2F01: mailbox 0012A0B1, не существует."}));
    }
}

TEST_F(MailboxAnswerTest, StatusLine) {
    // E8 03 is 1000 in hundredths of a second, shown as 10.00, and the last byte is the error
    // count. Status 0x33 gives CYCLE, ARDY and OK.
    Handle(0x9A, 1, Answer(1, {0x33, 0xE8, 0x03, 0x02}), second);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Концентратор 2F01, mailbox 0012A0B1, segment 1: CYCLE, GET_ENERGY, "
                         "ARDY, STATE=OK,  10.00 сек,  ошибок 2."}));
}

TEST_F(MailboxAnswerTest, StatusOfFirstSegmentAfterABlank) {
    // Status 0x0F lacks the ARDY mark, and its place in the line stays empty between two commas.
    // 05 00 is five hundredths, shown as 0.05.
    Handle(0x9A, 0, Answer(0, {0x0F, 0x05, 0x00, 0x00}), first);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         " ",
                         "Концентратор 2F01, mailbox 0012A0B1, segment 0: SINGLE, "
                         "GET_ENERGY.SUM/D, , STATE=R8+.ERROR,  0.05 сек,  ошибок 0."}));
}

// One byte after the segment number is too few for status, time and error count, so the raw
// payload of seven bytes is logged instead.
TEST_F(MailboxAnswerTest, ShortStatusIsDamaged) {
    Handle(0x9A, 1, Answer(1, {0x33}), second);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Концентратор 2F01, mailbox 0012A0B1, segment 1, ответ испорчен: "
                         "получено 7 байт. 9AB1A012000133"}));
}

// The leading 40 is the type byte and is not part of REQ, which becomes 05C000. The period in the
// message comes from the segment's own property, not from the answer.
TEST_F(MailboxAnswerTest, StoredRequestReplacesRequest) {
    first->SetProp("REQ", "FF");
    Handle(0x9B, 0, Answer(0, {0x40, 0x05, 0xC0, 0x00}), first);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         " ",
                         "Концентратор 2F01, mailbox 0012A0B1, segment 0, загружен запрос: "
                         "'05C000', PERIOD=DAY"}));
    EXPECT_EQ(Props(*first),
              "TYPE=SEGMENT|RUN=GET_ENERGY.SUM/D|PERIOD=DAY|ANS=AA|TIMEDATE=01|REQ=05C000");
}

// With just the type byte there is no request, so REQ is removed altogether rather than kept as an
// empty value. A segment without PERIOD is logged with 0.
TEST_F(MailboxAnswerTest, EmptyStoredRequestLeavesNone) {
    second->SetProp("REQ", "FF");
    Handle(0x9B, 1, Answer(1, {0x40}), second);
    EXPECT_EQ(second->FindOwnProp("REQ"), nullptr);
    EXPECT_TRUE(Logged("segment 1, загружен запрос: '', PERIOD=0"));
}

}  // namespace
}  // namespace zentyl::testing
