// Which answer a PLC-II request claims: its own code, and what it echoes must agree.
#include "core/plc2/queue.h"
#include "tests/unit/plc2/plc2_fixture.h"

namespace zentyl::testing {
namespace {

struct FitCase {
    const char* name;
    Bytes request;  // code + data
    Bytes answer;   // code + data
    bool fits;
};

class AnswerFitTest : public ::testing::TestWithParam<FitCase> {};

// Request and answer are built as complete frames with opposite directions, because the matcher
// gets raw bytes and has to find the code and the echoed data itself.
TEST_P(AnswerFitTest, ClaimsOnlyItsOwnAnswer) {
    const FitCase& c = GetParam();
    const Frame q = BuildFrame(kOwnAddress, 0x2F01, c.request[0],
                               Bytes(c.request.begin() + 1, c.request.end()));
    const Frame a =
        BuildFrame(0x2F01, kOwnAddress, c.answer[0], Bytes(c.answer.begin() + 1, c.answer.end()));
    EXPECT_EQ(PlcIIAnswerFits(q.bytes.data(), a.bytes.data()), c.fits);
}

// Codes must be equal, except that 0x40 is accepted as a refusal and 1F and 14 are answered as 9F
// and 94. Then the bytes the answer repeats are compared: four of node ID plus a segment number
// for 9C, a page number for 90. A short answer is compared as far as it goes, so a bare 9C fits
// while 9C B2 does not fit a request for B1. The answer A0 00 fits a request for page 3, as it is
// no full page.
const FitCase kFitCases[] = {
    {"SameCode", {0x80}, {0x80, 0x0D}, true},
    {"OtherCode", {0x80}, {0x81, 0, 0, 0, 0, 0, 0, 0}, false},
    {"PasswordRefusal", {0x80}, {0x40}, true},
    {"SegmentAnswerOfItsSegment",
     {0x9C, 0xB1, 0xA0, 0x12, 0x00, 0x01},
     {0x9C, 0xB1, 0xA0, 0x12, 0x00, 0x01, 1, 2, 3, 4, 5, 6, 0, 7},
     true},
    {"SegmentAnswerOfAnotherSegment",
     {0x9C, 0xB1, 0xA0, 0x12, 0x00, 0x01},
     {0x9C, 0xB1, 0xA0, 0x12, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 0, 7},
     false},
    {"SegmentAnswerOfAnotherMailbox",
     {0x9C, 0xB1, 0xA0, 0x12, 0x00, 0x01},
     {0x9C, 0xB2, 0xA0, 0x12, 0x00, 0x01, 1, 2, 3, 4, 5, 6, 0, 7},
     false},
    {"NoSuchMailboxCarriesNoId", {0x9C, 0xB1, 0xA0, 0x12, 0x00, 0x01}, {0x9C}, true},
    {"ShortSegmentAnswerAgreeingSoFar", {0x9C, 0xB1, 0xA0, 0x12, 0x00, 0x01}, {0x9C, 0xB1}, true},
    {"ShortSegmentAnswerOfAnotherMailbox",
     {0x9C, 0xB1, 0xA0, 0x12, 0x00, 0x01},
     {0x9C, 0xB2},
     false},
    {"StatusOfAnotherSegment",
     {0x9A, 0xB1, 0xA0, 0x12, 0x00, 0x01},
     {0x9A, 0xB1, 0xA0, 0x12, 0x00, 0x02, 0x33, 0, 0, 0},
     false},
    {"NodeConfigurationOfItsNode",
     {0x97, 0xB1, 0xA0, 0x12, 0x00},
     {0x97, 0xB1, 0xA0, 0x12, 0x00, 0x12, 0x02, 0x00},
     true},
    {"NodeConfigurationOfAnotherNode",
     {0x97, 0xB1, 0xA0, 0x12, 0x00},
     {0x97, 0xB3, 0xA0, 0x12, 0x00, 0x12, 0x02, 0x00},
     false},
    {"PageOfItsNumber", {0x90, 0x01}, {0x90, 0x01, 1, 2, 3, 4}, true},
    {"PageOfAnotherNumber", {0x90, 0x01}, {0x90, 0x00, 1, 2, 3, 4}, false},
    {"SetParentAnsweredAsParent",
     {0x1F, 0xB1, 0xA0, 0x12, 0x00, 0x01, 0x2F, 0xFF, 0xFF},
     {0x9F, 0xB1, 0xA0, 0x12, 0x00, 0x01, 0x2F, 0xFF, 0xFF},
     true},
    {"SetParentListAnsweredAsParentList",
     {0x14, 0xB1, 0xA0, 0x12, 0x00},
     {0x94, 0xB1, 0xA0, 0x12, 0x00},
     true},
    {"RegisteredOtherNode", {0x15, 0xB1, 0xA0, 0x12, 0x00}, {0x15, 0xB2, 0xA0, 0x12, 0x00}, false},
    {"SignalPageNotReady", {0xA0, 0x03}, {0xA0, 0x00}, true},
};

INSTANTIATE_TEST_SUITE_P(Match, AnswerFitTest, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST, so it runs as AnswerFitTest while the table cases run under Match/AnswerFitTest; a
// test filter has to cover both names.
TEST(AnswerFitTest, SignalPageOfAnotherNumber) {
    Bytes page(128, 0);
    // The page number goes in front of the 128 data bytes. With a page this long the number is
    // compared, unlike in the short answer A0 00.
    page.insert(page.begin(), 0x05);
    const Frame q = BuildFrame(kOwnAddress, 0x2F01, 0xA0, {0x03});
    const Frame other = BuildFrame(0x2F01, kOwnAddress, 0xA0, page);
    // Only the number changes between the two answers, so the differing results below can come
    // from nothing else.
    page[0] = 0x03;
    const Frame own = BuildFrame(0x2F01, kOwnAddress, 0xA0, page);
    EXPECT_FALSE(PlcIIAnswerFits(q.bytes.data(), other.bytes.data()));
    EXPECT_TRUE(PlcIIAnswerFits(q.bytes.data(), own.bytes.data()));
}

}  // namespace
}  // namespace zentyl::testing
