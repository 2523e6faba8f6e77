/*
 * These tests pass a finished request and its answer to the PLC-II answer handlers, then check the
 * protocol lines and the conveyor's counters. Frames are built with real headers and checksums and
 * copied into a RequestRecord, so the handlers see the same layout as after an exchange. An answer
 * is checked for damage first, then reported by its code; an unexpected length either stays silent
 * or counts as damage, depending on the code. Tables cover the regular answers, and single tests
 * cover damage, silence and masking.
 */
#include "core/plc2/answer_handler.h"

#include "core/exchange/request_record.h"
#include "tests/unit/plc2/plc2_fixture.h"

namespace zentyl::testing {
namespace {

// Handles one answer (code + data) from 0x2F01 to one request (code + data) sent to it.
class AnswerTest : public Plc2Test {
  protected:
    // The first byte of each list is the code and the rest is data, so neither list may be empty.
    // The answer frame is copied into the record, so a test that corrupts it has to do so before
    // this call.
    RequestRecord Record(const Bytes& request, const Frame& answer, TNode* node) {
        const Frame q =
            BuildFrame(kOwnAddress, 0x2F01, request[0], Bytes(request.begin() + 1, request.end()));
        RequestRecord r;
        std::copy(q.bytes.begin(), q.bytes.end(), r.frame.begin() + kFrameOffsetInArea);
        std::copy(answer.bytes.begin(), answer.bytes.end(), r.answer.begin() + kFrameOffsetInArea);
        r.Node = node;
        r.FrameImage = "IMAGE";
        return r;
    }
    static Frame AnswerFrame(const Bytes& answer) {
        return BuildFrame(0x2F01, kOwnAddress, answer[0], Bytes(answer.begin() + 1, answer.end()));
    }
    // The handler is a parameter because replies to the set-parent requests go through handlers of
    // their own, while the rest use HandlePlcIIAnswer.
    void Handle(const Bytes& request, const Bytes& answer, TNode* node = nullptr,
                PlcIIHandler handler = HandlePlcIIAnswer) {
        RequestRecord r = Record(request, AnswerFrame(answer), node);
        handler(ctx, r);
    }
};

struct LineCase {
    const char* name;
    Bytes request;
    Bytes answer;
    std::vector<std::string> lines;
};

class AnswerLinesTest : public AnswerTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(AnswerLinesTest, LogsExactly) {
    Handle(GetParam().request, GetParam().answer);
    EXPECT_EQ(lines, GetParam().lines);
    // This holds for the silent cases too: an intact frame whose data has an unexpected length
    // counts as a good answer and only its line is left out.
    EXPECT_EQ(conveyor.GoodAnswerCount, 1);
    EXPECT_EQ(conveyor.ErrorCount, 0);
}

// Node IDs travel low byte first, so these bytes appear in the lines as 0012A0B1.
const Bytes kNode1 = {0xB1, 0xA0, 0x12, 0x00};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The low four bits of the configuration are SCAN 1, SLAVE 2, CHECK 4 and MAIL 8. 0x0D, 0x02 and 0
// have mode names of their own; another mix, such as 0x03, lists its bits. ABC (0x20) and DLS
// (0x80) are appended either way, so 0x8D reads MODE=MASTER, DLS. Clock day and month count from
// zero: 1E and 01 mean 31 February, which is refused and shown as hex. A weekday or speed outside
// its table appears as a number, and byte 07 in the version as a dot. The default line counts code
// and data, not the whole frame.
const LineCase kLineCases[] = {
    {"ConfigMaster",
     {0x80},
     {0x80, 0x0D},
     {"Концентратор 2F01, параметры конфигурации: MODE=MASTER"}},
    {"ConfigSlave",
     {0x80},
     {0x80, 0x02},
     {"Концентратор 2F01, параметры конфигурации: MODE=SLAVE"}},
    {"ConfigBitNames",
     {0x80},
     {0x80, 0x03},
     {"Концентратор 2F01, параметры конфигурации: SCAN, SLAVE"}},
    {"ConfigIdle", {0x80}, {0x80, 0x00}, {"Концентратор 2F01, параметры конфигурации: MODE=IDLE"}},
    {"ConfigMasterDaylight",
     {0x80},
     {0x80, 0x8D},
     {"Концентратор 2F01, параметры конфигурации: MODE=MASTER, DLS"}},
    {"ConfigScanCheck",
     {0x80},
     {0x80, 0x05},
     {"Концентратор 2F01, параметры конфигурации: SCAN, CHECK"}},
    {"ConfigIdleAbc",
     {0x80},
     {0x80, 0x20},
     {"Концентратор 2F01, параметры конфигурации: MODE=IDLE, ABC"}},
    {"ConfigAllNames",
     {0x80},
     {0x80, 0xAF},
     {"Концентратор 2F01, параметры конфигурации: SCAN, SLAVE, CHECK, MAIL, ABC, DLS"}},
    {"ConfigWrongLengthSilent", {0x80}, {0x80, 0x0D, 0x00}, {}},
    {"Clock",
     {0x81},
     {0x81, 0x1E, 0x14, 0x0B, 0x06, 0x05, 0x02, 0x0B},
     {"Концентратор 2F01, показания часов/календаря: 11:20:30, 06.03.2011, воскресенье."}},
    {"ClockWeekdayBeyondTable",
     {0x81},
     {0x81, 0, 0, 0, 9, 0, 0, 0x0B},
     {"Концентратор 2F01, показания часов/календаря: 0:00:00, 01.01.2011, 9."}},
    {"ClockImpossibleDate",
     {0x81},
     {0x81, 0, 0, 0, 0, 0x1E, 0x01, 0x0B},
     {"Концентратор 2F01, показания часов/календаря имеют неверный формат: "
      "81-00-00-00-00-1E-01-0B"}},
    {"ClockShortSilent", {0x81}, {0x81, 0x1E, 0x14}, {}},
    {"Version",
     {0x83},
     {0x83, 'P', 'L', 'C', '2', 0x07, '1'},
     {"Концентратор 2F01, версия микропрограммы: 'PLC2.1'."}},
    {"Address", {0x86}, {0x86, 0x05, 0x2F}, {"Адрес концентратора: 2F05."}},
    {"Speed", {0x88}, {0x88, 0x01}, {"Порт концентратора работает на скорости: 19200."}},
    {"SpeedBeyondTable", {0x88}, {0x88, 0x07}, {"Порт концентратора работает на скорости: код 7."}},
    {"NodePage",
     {0x90, 0x00},
     Join({{0x90, 0x00}, kNode1, {0xB2, 0xA0, 0x12, 0x00}}),
     {"Концентратор 2F01, получена страница #0 со списком из узлов: 0012A0B1+0012A0B2"}},
    {"EmptyNodePage",
     {0x90, 0x03},
     {0x90, 0x03},
     {"Концентратор 2F01, получена страница #3 со списком из узлов: "}},
    {"NodePageWithoutNumberSilent", {0x90, 0x00}, {0x90}, {}},
    {"ParentTable",
     {0x94},
     Join({{0x94}, kNode1, kNode1}),
     {"Концентратор 2F01, получен список родительских узлов."}},
    {"SegmentCount",
     {0x99},
     {0x99, 0x04},
     {"Концентратор 2F01, параметры почтового ящика: сегментов 4."}},
    {"Parent",
     {0x9F},
     Join({{0x9F, 0xB2, 0xA0, 0x12, 0x00}, kNode1}),
     {"Концентратор 2F01, узел 0012A0B2: получен адрес родительского узла."}},
    {"NoParent",
     {0x9F},
     Join({{0x9F}, kNode1}),
     {"Концентратор 2F01, узел 0012A0B1: родительский узел отсутствует."}},
    {"LogFile", {0xF0}, {0xF0, 0x01, 0xAB}, {" ", "Концентратор 2F01, лог-файл: F0-01-AB"}},
    {"Registered",
     Join({{0x15}, kNode1}),
     Join({{0x15}, kNode1}),
     {" ", "Концентратор 2F01: узел 0012A0B1 зарегистрирован."}},
    {"RegisteredWrongLengthSilent", Join({{0x15}, kNode1}), Join({{0x15}, kNode1, {0}}), {}},
    {"Deleted",
     Join({{0x16}, kNode1}),
     Join({{0x16}, kNode1}),
     {" ", "Концентратор 2F01: узел 0012A0B1 удалён."}},
    {"SegmentsCleared",
     {0x1D},
     {0x1D},
     {" ", "Концентратор 2F01: все прежние запросы удалены.", " "}},
    {"IdReplaced",
     {0x1E},
     Join({{0x1E}, kNode1, {0xB2, 0xA0, 0x12, 0x00}}),
     {" ", "Концентратор 2F01: идентификатор узла 0012A0B1 изменён на 0012A0B2."}},
    {"FileSystemCleared", {0x7D}, {0x7D}, {" ", "Концентратор 2F01: файловая система очищена."}},
    {"SetTimeDateDefaultLine",
     {0x01},
     {0x01},
     {"Поступил ответ на запрос 'SET_TIMEDATE' (1 байт): 01"}},
    {"SetBaudRateDefaultLine",
     {0x08, 0x00},
     {0x08},
     {"Поступил ответ на запрос 'SET_BAUDRATE' (1 байт): 08"}},
    {"SetSegReqDefaultLine",
     {0x1B},
     {0x1B, 0x00, 0x01},
     {"Поступил ответ на запрос 'SET_SEG_REQ' (3 байт): 1B-00-01"}},
};

INSTANTIATE_TEST_SUITE_P(Answers, AnswerLinesTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnswerTest, UnnamedCodeShowsTheWholeFrame) {
    const Frame a = AnswerFrame({0x55, 0x01});
    RequestRecord r = Record({0x55}, a, nullptr);
    HandlePlcIIAnswer(ctx, r);
    // Two payload bytes make eleven on the wire: eight of header ahead of the code, then the
    // payload and a closing checksum.
    EXPECT_EQ(lines, std::vector<std::string>{"Поступил ответ на запрос 'XXX' (11 байт): " +
                                              BytesToHex(a.bytes.data(), 11, "-")});
}

TEST_F(AnswerTest, PasswordBytesNeverReachTheProtocol) {
    const Frame a = AnswerFrame({0x0A, 's', 'e', 'c'});
    RequestRecord r = Record({0x0A, 's', 'e', 'c'}, a, nullptr);
    HandlePlcIIAnswer(ctx, r);
    // The first nine bytes run up to and including the code 0A. The three password bytes and the
    // checksum are masked, one pair of stars each, so the length remains visible.
    EXPECT_EQ(lines, std::vector<std::string>{"Поступил ответ на запрос 'XXX' (13 байт): " +
                                              BytesToHex(a.bytes.data(), 9, "-") + "-**-**-**-**"});
}

TEST_F(AnswerTest, DamagedAnswerIsCountedAndShownDashed) {
    Frame a = AnswerFrame({0x80, 0x0D});
    // Flipping a single bit is enough to break the checksum, and it must happen before Record
    // copies the frame.
    a.bytes[10] ^= 0x01;  // the checksum
    RequestRecord r = Record({0x80}, a, nullptr);
    HandlePlcIIAnswer(ctx, r);
    EXPECT_EQ(lines,
              std::vector<std::string>{"ОШИБКА ... Концентратор 2F01, ответ испорчен, (11 байт): " +
                                       BytesToHex(a.bytes.data(), 11, "-")});
    EXPECT_EQ(conveyor.ErrorCount, 1);
    // A damaged answer raises both counters: something did arrive, and it was faulty.
    EXPECT_EQ(conveyor.GoodAnswerCount, 1);
}

TEST_F(AnswerTest, DamagedHeaderIsCounted) {
    Frame a = AnswerFrame({0x80, 0x0D});
    // Damage in the first header byte must be caught as well, although the code and data are still
    // intact.
    a.bytes[0] ^= 0x01;
    RequestRecord r = Record({0x80}, a, nullptr);
    HandlePlcIIAnswer(ctx, r);
    EXPECT_EQ(conveyor.ErrorCount, 1);
    EXPECT_TRUE(Logged("ответ испорчен"));
}

TEST_F(AnswerTest, GateReportsSilenceAsAnError) {
    session.GateMode = true;
    RequestRecord r = Record({0x80}, AnswerFrame({0x80, 0x0D}), nullptr);
    // With these two bytes zero the handler takes the record as unanswered, even though the rest
    // of a valid frame still lies in the area.
    r.answer[5] = r.answer[6] = 0;
    r.ExpectAnswer = true;
    HandlePlcIIAnswer(ctx, r);
    // The same silence is no error once the request did not expect an answer: the second line ends
    // in OK and the error count stays at one.
    r.ExpectAnswer = false;
    HandlePlcIIAnswer(ctx, r);
    EXPECT_EQ(lines, (std::vector<std::string>{"ОШИБКА ... Запрос 'IMAGE', нет ответа.",
                                               "Запрос типа 'NoAnswer' 'IMAGE', нет ответа, OK."}));
    EXPECT_EQ(conveyor.ErrorCount, 1);
    EXPECT_EQ(conveyor.GoodAnswerCount, 0);
}

// Answers whose cases read node IDs at fixed places are never read past their length.
struct ShortCase {
    const char* name;
    Bytes request;
    Bytes answer;
    PlcIIHandler handler;
};

class ShortAnswerTest : public AnswerTest, public ::testing::WithParamInterface<ShortCase> {};

// The frames here are intact and their checksums match; the fault lies in the length alone. A
// handler that trusted the code would read ID bytes beyond the data, so the answer is reported
// exactly like a corrupted one.
TEST_P(ShortAnswerTest, IsReportedAsDamaged) {
    const Frame a = AnswerFrame(GetParam().answer);
    RequestRecord r = Record(GetParam().request, a, nullptr);
    GetParam().handler(ctx, r);
    EXPECT_EQ(lines, std::vector<std::string>{"ОШИБКА ... Концентратор 2F01, ответ испорчен, (" +
                                              std::to_string(a.WireSize()) + " байт): " +
                                              BytesToHex(a.bytes.data(), a.WireSize(), "-")});
    EXPECT_EQ(conveyor.ErrorCount, 1);
}

// An ID takes four bytes, and these answers carry two, one and three of them. The set-parent
// requests 1F and 14 are answered under the codes 9F and 94.
const ShortCase kShortCases[] = {
    {"ParentWithoutWholeId", {0x9F}, {0x9F, 0xB1, 0xA0}, HandlePlcIIAnswer},
    {"SetParentWithoutWholeId", {0x1F}, {0x9F, 0xB1}, HandleSetParentAnswer},
    {"SetParentListWithoutWholeId", {0x14}, {0x94, 0xB1, 0xA0, 0x12}, HandleSetParentListAnswer},
};

INSTANTIATE_TEST_SUITE_P(Answers, ShortAnswerTest, ::testing::ValuesIn(kShortCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnswerTest, PayloadlessAnswerIsDamaged) {
    Frame a;
    // BuildFrame always puts in a code, so the empty payload needs a header written by hand. In
    // such a frame the place of the code is taken by the checksum, which must not be interpreted
    // as one.
    WriteFrameHeader(a, 0x2F01, kOwnAddress, 0, 0);
    SealFrame(a);
    RequestRecord r = Record({0x80}, a, nullptr);
    HandlePlcIIAnswer(ctx, r);
    EXPECT_EQ(conveyor.ErrorCount, 1);
    EXPECT_TRUE(Logged("ответ испорчен, (9 байт)"));
}

struct ParentCase {
    const char* name;
    Bytes request;
    Bytes answer;
    PlcIIHandler handler;
    std::vector<std::string> lines;
};

class ParentAnswerTest : public AnswerTest, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(ParentAnswerTest, LogsExactly) {
    Handle(GetParam().request, GetParam().answer, nullptr, GetParam().handler);
    EXPECT_EQ(lines, GetParam().lines);
    // The silent cases must not count as errors either, unlike the answers with a partial ID
    // above.
    EXPECT_EQ(conveyor.ErrorCount, 0);
}

// Two IDs after 9F are the node and its new parent, while a single ID means the parent could not
// be set. After 94 the first ID is the node and the others are its parents, joined by a plus; with
// no parents the colon is left out as well. An answer still carrying code 1F, or a bare 94 without
// IDs, produces no line.
const ParentCase kParentCases[] = {
    {"ParentSet",
     {0x1F},
     Join({{0x9F, 0xB2, 0xA0, 0x12, 0x00}, kNode1}),
     HandleSetParentAnswer,
     {"Концентратор 2F01, узел 0012A0B2: установлен адрес родительского узла - 0012A0B1."}},
    {"ParentNotSet",
     {0x1F},
     Join({{0x9F}, kNode1}),
     HandleSetParentAnswer,
     {"Концентратор 2F01, узел 0012A0B1: адрес родительского узла установить не удалось."}},
    {"ParentOtherCodeSilent", {0x1F}, {0x1F}, HandleSetParentAnswer, {}},
    {"ParentListOfThree",
     {0x14},
     Join({{0x94}, kNode1, {0xB0, 0xA0, 0x12, 0x00}, {0xAF, 0xA0, 0x12, 0x00}}),
     HandleSetParentListAnswer,
     {"Концентратор 2F01, узел 0012A0B1, список родительских узлов загружен: "
      "0012A0B1:0012A0B0+0012A0AF."}},
    {"ParentListOfOne",
     {0x14},
     Join({{0x94}, kNode1}),
     HandleSetParentListAnswer,
     {"Концентратор 2F01, узел 0012A0B1, список родительских узлов загружен: 0012A0B1."}},
    {"ParentListCodeAloneSilent", {0x14}, {0x94}, HandleSetParentListAnswer, {}},
};

INSTANTIATE_TEST_SUITE_P(Answers, ParentAnswerTest, ::testing::ValuesIn(kParentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnswerTest, IgnoredAnswerLeavesNoTrace) {
    Handle({0x1A}, {0x1A}, nullptr, IgnoreAnswer);
    EXPECT_TRUE(lines.empty());
    // This sets the handler apart from the silent cases of HandlePlcIIAnswer, which still count a
    // good answer.
    EXPECT_EQ(conveyor.GoodAnswerCount, 0);
}

}  // namespace
}  // namespace zentyl::testing
