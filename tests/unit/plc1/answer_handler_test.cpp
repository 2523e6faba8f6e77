/*
 * Feeds hand-built request and answer frames to HandlePlcIAnswer and compares the Russian log text
 * and the error and good-answer counters with fixed values. A helper puts both frames into one
 * RequestRecord, the form in which the handler takes them, so no port or queue takes part. Intact
 * answers mostly run through a table of whole logs; separate tests cover the signal level table,
 * an unknown code, damaged frames and silence in gate mode. The context is built on the conveyor's
 * own counters, which is why the tests read the results there.
 */
#include "core/plc1/answer_handler.h"

#include "core/exchange/request_record.h"
#include "tests/support/frame_builders.h"
#include "tests/unit/plc1/plc1_fixture.h"

namespace zentyl::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Handles one answer (code + data) to one request (code + data) sent to 0x2F01.
class AnswerTest : public Plc1Test {
  protected:
    // Byte 0 of each list is the command code and the rest is its data, so neither list may be
    // empty. The node stays null unless a test passes one, which limits these tests to logging and
    // counting.
    void Handle(const Bytes& request, const Bytes& answer, TNode* node = nullptr,
                std::uint16_t sender = 0x2F01) {
        const Frame q =
            BuildFrame(kOwnAddress, 0x2F01, request[0], Bytes(request.begin() + 1, request.end()));
        const Frame a =
            BuildFrame(sender, kOwnAddress, answer[0], Bytes(answer.begin() + 1, answer.end()));
        HandleFrames(q, a, node);
    }
    // Takes finished frames, so that a test can flip bits after BuildFrame has filled in the
    // checksums.
    void HandleFrames(const Frame& q, const Frame& a, TNode* node) {
        RequestRecord r;
        // Both areas hold their frame at kFrameOffsetInArea, not at index 0; the two copies must
        // use the same offset that the handler reads from.
        std::copy(q.bytes.begin(), q.bytes.end(), r.frame.begin() + kFrameOffsetInArea);
        std::copy(a.bytes.begin(), a.bytes.end(), r.answer.begin() + kFrameOffsetInArea);
        r.Node = node;
        r.FrameImage = FrameImage(q);
        HandlePlcIAnswer(answer_ctx, r);
    }
    // The false is the gate mode, which one test switches on later. The null pointer stands in
    // place of the reading line decoder, which is not needed as long as no meter node is passed.
    PlcIAnswerContext answer_ctx{log, conveyor.ErrorCount, conveyor.GoodAnswerCount, false,
                                 nullptr};
};

struct LineCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits, as GoogleTest requires.
    const char* name;
    Bytes request;
    Bytes answer;
    // The complete log in order. An empty list demands silence, not a skipped check.
    std::vector<std::string> lines;
};

class AnswerLinesTest : public AnswerTest, public ::testing::WithParamInterface<LineCase> {};

// The counters are checked for each row too, so an answer that logs nothing, a refusal for a
// missing password and a reply without data all count as good answers and not as errors.
TEST_P(AnswerLinesTest, LogsExactly) {
    Handle(GetParam().request, GetParam().answer);
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_EQ(conveyor.GoodAnswerCount, 1);
    EXPECT_EQ(conveyor.ErrorCount, 0);
}

// Multi-byte numbers come low byte first: 0x02, 0x01 is meter 258, and 0x01, 0x2F is address 2F01.
// Clock bytes run second, minute, hour, weekday, day, month, year, with day and month counted from
// zero: 1E 14 0B 06 05 02 0B reads 11:20:30, 06.03.2011, Sunday. Day byte 1E with month byte 01
// would be 31 February, so the raw bytes are logged instead. In the version text control bytes
// turn into dots and C0 is the Windows-1251 letter А. The memory dump prints whole words, so the
// odd last byte 9A is left out.
const LineCase kLineCases[] = {
    {"Config",
     {0x80},
     {0x80, 0x20, 0x00, 0x19},
     {"Концентратор 2F01, параметры конфигурации: NETSIZE=32, SLAVE(SRT), TRANSPARENT, EXE",
      "   Размер сети: 32.", "   Режим работы концентратора: SLAVE-SRT.",
      "   \"Прозрачный\" режим: Да.", "   Автопереход на зимнее время: Да."}},
    {"ConfigDaylightFollowsBitSeven",
     {0x80},
     {0x80, 0x10, 0x00, 0xA0},
     {"Концентратор 2F01, параметры конфигурации: NETSIZE=16, MAIN, DLS, STOP",
      "   Размер сети: 16.", "   Режим работы концентратора: MAIN.",
      "   \"Прозрачный\" режим: Нет.", "   Автопереход на зимнее время: Нет."}},
    {"ConfigWrongLengthSilent", {0x80}, {0x80, 0x20, 0x00}, {}},
    {"Clock",
     {0x81},
     {0x81, 0x1E, 0x14, 0x0B, 0x06, 0x05, 0x02, 0x0B},
     {"Концентратор 2F01, показания часов/календаря: 11:20:30, 06.03.2011, воскресенье."}},
    {"ClockWeekdayOutOfRangeShowsNumber",
     {0x81},
     {0x81, 0, 0, 0, 200, 0, 0, 0x0B},
     {"Концентратор 2F01, показания часов/календаря: 0:00:00, 01.01.2011, 200."}},
    {"ClockImpossibleDate",
     {0x81},
     {0x81, 0, 0, 0, 0, 0x1E, 0x01, 0x0B},
     {"Концентратор 2F01, показания часов/календаря имеют неверный формат: 81000000001E010B"}},
    {"RestartTime",
     {0x75},
     {0x75, 0x1E, 0x14, 0x0B, 0x06, 0x05, 0x02, 0x0B},
     {"Концентратор 2F01, время/дата последней перезагрузки 11:20:30, 06.03.2011."}},
    {"VersionWithControlBytes",
     {0x83},
     {0x83, 'V', '1', 0x0D, 0x0A, 0x00, 0xC0, 'x'},
     {"Концентратор 2F01, версия микропрограммы: 'V1...Аx'."}},
    {"Address", {0x86}, {0x86, 0x01, 0x2F}, {"Адрес концентратора: 2F01."}},
    {"BaudRate", {0x88}, {0x88, 0x01}, {"Порт концентратора работает на скорости: 19200."}},
    {"BaudRateOutOfRangeShowsCode",
     {0x88},
     {0x88, 0x07},
     {"Порт концентратора работает на скорости: код 7."}},
    {"BillingDaySigned", {0x89}, {0x89, 0xFF}, {"Расчётный день: -1."}},
    {"PasswordSetNotShown",
     {0x0A, 'a', 'b'},
     {0x0A, 'a', 'b'},
     {"Концентратор 2F01, установлен пароль: "}},
    {"PasswordRemoved", {0x0A}, {0x0A}, {"Концентратор 2F01, пароль снят."}},
    {"ProtectionLifted",
     {0x0B, '1'},
     {0x0B, '1'},
     {"Концентратор 2F01, защита паролем снята на одну команду."}},
    {"ProtectionKept", {0x0B, '1'}, {0x0B}, {"Концентратор 2F01, снятие защиты не выполнено!"}},
    {"Protected",
     {0x80},
     {0x40},
     {"Концентратор 2F01 защищён паролем, для выполнения команды 'GET_CONFIG'",
      "  требуется предварительно снять защиту командой 'SET_PTENABLE'!"}},
    {"PlcEmpty", {0x8A}, {0x8A, 0x05}, {"Концентратор 2F01, свободных ячеек в PLC-буфере: 5"}},
    {"Fingerprint",
     {0x8B},
     {0x8B, 0x01, 0x02, 0x03, 0x04},
     {"Концентратор 2F01, отпечаток ключа шифрования: 04.03.02.01"}},
    {"ClearDevFile",
     {0x78, 0x02, 0x01},
     {0x78},
     {"Концентратор 2F01, счётчик 258, память очищена."}},
    {"HotReset", {0x76}, {0x76}, {"Концентратор 2F01, перезагрузка произведена."}},
    {"Format", {0x7D}, {0x7D}, {"Концентратор 2F01, память последних месяцев очищена."}},
    {"ClearLp", {0x7B}, {0x7B}, {"Концентратор 2F01, память последних пакетов очищена."}},
    {"MemoryShortAnswerShowsWordsPresent",
     {0x77, 0x1A, 0x00, 0x00, 0x01, 0x03},
     {0x77, 0x34, 0x12, 0x78, 0x56, 0x9A},
     {"Концентратор 2F01, SRAM:001A.0100: 1234 5678 "}},
    {"NamedOther", {0x01}, {0x01}, {"Поступил ответ на запрос 'SET_TIMEDATE' (1 байт): 01"}},
    {"NoData", {0x85, 0x05, 0x00}, {0x85}, {"Концентратор 2F01, счётчик 5, нет данных."}},
    {"ZeroBytes",
     {0x85, 0x05, 0x00},
     {0x85, 0x05, 0x00},
     {"Концентратор 2F01, счётчик 5, получено 0 байт."}},
    {"ShortMeterAnswer",
     {0x82, 0x05, 0x00},
     {0x82, 0x05},
     {"Концентратор 2F01, счётчик 5, получено 0 байт."}},
};

INSTANTIATE_TEST_SUITE_P(Cases, AnswerLinesTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer holds three blocks of 34 bytes, each with sixteen two-byte levels and a two-byte
// correction. The log turns this around: one line per frequency with the three blocks side by
// side, so 1 heading + 16 levels + 1 correction make 18 lines.
TEST_F(AnswerTest, LineStateShowsEveryLevel) {
    // One code byte plus 3 * 34 data bytes. All levels start at zero, so a value read from the
    // wrong place shows up as 00000 in the compared lines.
    Bytes answer(103, 0);
    answer[0] = 0x87;
    answer[1] = 0x39;  // block 1, 20 kHz: 12345
    answer[2] = 0x30;
    // Index 99: the code byte, two whole blocks, then offset 30, which is the sixteenth level.
    // Frequencies rise by 5 kHz from 20, so it belongs to 20 + 15 * 5 = 95.
    answer[1 + 34 * 2 + 30] = 7;  // block 3, 95 kHz
    answer[33 + 68] = 5;          // block 3 correction: 5 + 100 * 1
    answer[34 + 68] = 1;
    Handle({0x87}, answer);
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "Концентратор 2F01, уровни сигнала ведущего на разных частотах:");
    EXPECT_EQ(lines[1], "    F=20кГц\t\tA1=12345\tA2=00000\tA3=00000");
    EXPECT_EQ(lines[16], "    F=95кГц\t\tA1=00000\tA2=00000\tA3=00007");
    EXPECT_EQ(lines[17], "    Корр.\t\t0%\t\t0%\t\t105%");
}

// The name is looked up by the answer's code, since the request's 0x80 does have a name,
// GET_CONFIG. With no name to show, the dump covers the whole frame: 10 bytes of framing and code
// plus 1 data byte make 11.
TEST_F(AnswerTest, UnknownCodeShowsTheWholeFrame) {
    const Frame a = BuildFrame(0x2F01, kOwnAddress, 0x55, {0x01});
    HandleFrames(BuildFrame(kOwnAddress, 0x2F01, 0x80), a, nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"Поступил ответ на запрос 'XXX' (11 байт): " +
                                              BytesToHex(a.bytes.data(), 11, "")});
}

TEST_F(AnswerTest, DamagedAnswerIsCountedAndDumped) {
    Frame a = BuildFrame(0x2F01, kOwnAddress, 0x80, {0x20, 0x00, 0x19});
    // Three data bytes make a frame of 13 bytes, so index 12 is its last one. One flipped bit is
    // enough to have the answer counted as an error and dumped instead of decoded.
    a.bytes[12] ^= 0x01;  // checksum
    HandleFrames(BuildFrame(kOwnAddress, 0x2F01, 0x80), a, nullptr);
    EXPECT_EQ(conveyor.ErrorCount, 1);
    EXPECT_EQ(conveyor.GoodAnswerCount, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ОШИБКА ... Концентратор 2F01, ответ испорчен, (13 байт): " +
                            BytesToHex(a.bytes.data(), 13, ""));
}

// A damaged frame is dumped as hex, which would put the password into the log if the dump did not
// hide what follows the password command's code.
TEST_F(AnswerTest, DamagedPasswordEchoIsMasked) {
    Frame a = BuildFrame(0x2F01, kOwnAddress, 0x0A, {'p', 'w'});
    a.bytes[0] ^= 0x01;  // header CRC
    HandleFrames(BuildFrame(kOwnAddress, 0x2F01, 0x0A, {'p', 'w'}), a, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    // The code 0A stays readable. The six stars cover three bytes: the two password characters and
    // the closing checksum.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 8), "0A******");
    // 7077 is "pw" in hex, the form in which the password would show up in a dump.
    EXPECT_EQ(lines[0].find("7077"), std::string::npos);
}

// The answer area is left untouched, which stands for a device that never replied. The same
// silence is fine for a request that expects no answer and an error for one that does.
TEST_F(AnswerTest, GateSilenceIsReportedPerKind) {
    answer_ctx.gate_mode = true;
    RequestRecord r;
    r.FrameImage = "IMAGE";
    r.ExpectAnswer = false;
    HandlePlcIAnswer(answer_ctx, r);
    r.ExpectAnswer = true;
    HandlePlcIAnswer(answer_ctx, r);
    EXPECT_EQ(lines, (std::vector<std::string>{"Запрос типа 'NoAnswer' 'IMAGE', нет ответа, OK.",
                                               "ОШИБКА ... Запрос 'IMAGE', нет ответа."}));
    // Two silent requests were handled, but just the one that expected an answer adds to the
    // count.
    EXPECT_EQ(conveyor.ErrorCount, 1);
}

}  // namespace
}  // namespace zentyl::testing
