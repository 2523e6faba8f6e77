/*
 * Runs the gate session code against a scripted gate on a virtual clock and checks both the bytes
 * written and the lines logged. The fixture's constructor hooks Respond to the fake line, so a
 * port 0 command schedules its answer 50 ms later unless silent is set. Table-driven cases check
 * the encoding of the answer start and the text of decoded answers, the latter by handing a record
 * straight to the handler. The settings state survives between runs inside a test, and several
 * tests rest on that.
 */
#include "core/channels/gate_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/exchange/session_errors.h"
#include "core/model/node.h"
#include "tests/support/exchange_rig.h"
#include "tests/support/fake_channels.h"
#include "tests/support/frame_builders.h"

namespace zentyl::testing {
namespace {

// A gate on a fake line: answers port 0 commands as the fixture says, on the virtual clock.
class GateSessionTest : public ::testing::Test,
                        protected ExchangeRig<VirtualClock, FakeSerialPort, FakeTcpClient> {
  protected:
    GateSessionTest() {
        log.OnLine = [this](const std::string& line) {
            const std::size_t cut = line.find("): ");
            lines.push_back(line.substr(cut + 3));
        };
        port.Open("ttyFAKE0", 9600);
        session.GateMode = true;
        session.GatePort = GatePortRs485;
        session.Sequence = 0x0100;
        session.MaxIdle = 30000;
        session.MaxTime = 600000;
        session.Pause = 4;
        channel->SetPropsText("TYPE=GPRS/TCP_GATE");
        concentrator->SetPropsText("TYPE=PLC_I_CONCENTRATOR\nBAUDRATE=9600");
        port.Line.Responder = [this](const Bytes& w) { Respond(w); };
    }

    void Respond(const Bytes& w) {
        // The smallest Envelope with a carried byte has 10 bytes: 8 before it and 1 after.
        if (silent || w.size() < 10 || w[7] != GatePortSystem) return;
        Envelope answer;
        const int n = 4;
        const bool query = w[8] == 0x80;
        if (!query && w.size() < 13) return;
        // Firmware 7, signal 20 and bit error level 1; the query test expects them back as text,
        // the 20 as -73 dBm.
        const std::uint8_t state[4] = {0x80, 7, 20, 1};
        // The setting array is filled even for a query, whose 10 bytes end before w[10], so zeros
        // are used there instead of reading past the end.
        const auto carried = [&](std::size_t i) { return query ? std::uint8_t{0} : w[i]; };
        const std::uint8_t setting[4] = {0x81, carried(9), carried(10), carried(11)};
        std::copy_n(query ? state : setting, n, answer.Carried());
        WriteEnvelopeHeader(answer, ReadLe16(&w[3]), static_cast<std::uint16_t>(n), GatePortSystem);
        SealEnvelope(answer);
        port.Line.DeliverAt(clock.MonotonicMs() + 50, WireBytes(answer));
    }
    // Carried bytes of every port-0 Envelope written.
    std::vector<Bytes> GateCommands() const {
        std::vector<Bytes> out;
        for (const Bytes& w : port.Line.Writes)
            if (w.size() >= 9 && w[7] == GatePortSystem)
                out.emplace_back(w.begin() + 8, w.begin() + 8 + ReadLe16(&w[5]));
        return out;
    }
    // Leaves settings alone, so a second call meets what the first one confirmed.
    void SetUpAndRun() {
        conveyor.ResetConveyor();
        QueueGatePortSetup(gate, *concentrator, 1000);
        conveyor.MaxErrors = 3;
        conveyor.RunConveyor(1, 1);
    }
    bool Logged(const std::string& text) const {
        // warnings and errors carry their marker before the text
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.size() >= text.size() &&
                   line.compare(line.size() - text.size(), text.size(), text) == 0;
        });
    }

    std::unique_ptr<TNode> root = TNode::CreateRoot();
    TNode* channel = TNode::Create(*root);
    TNode* concentrator = TNode::Create(*channel);
    GateSettingsState settings;
    GateContext gate{conveyor, settings};
    std::vector<std::string> lines;
    bool silent = false;
};

struct StartCase {
    const char* name;
    std::int64_t ms;
    int exponent;
    int mantissa;
    bool clamped;
};

class AnswerStartTest : public ::testing::TestWithParam<StartCase> {};

// The time is mantissa times ten to the exponent, in ms: 350 is 3.5 times 100, rounded to 4, while
// 250 is 2.5 times 100, rounded to the even 2. Zero and negative times become 1 ms and 30000
// becomes 15000, with Clamped set.
TEST_P(AnswerStartTest, Encodes) {
    const StartCase c = GetParam();
    const AnswerStart a = EncodeAnswerStart(c.ms);
    EXPECT_EQ(a.Exponent, c.exponent);
    EXPECT_EQ(a.Mantissa, c.mantissa);
    EXPECT_EQ(a.Clamped, c.clamped);
    EXPECT_LT(a.Byte(), 0x40);  // never spills into bits 6-7
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswerStartTest,
                         ::testing::Values(StartCase{"Default200", 200, 2, 2, false},
                                           StartCase{"HalfToEven250", 250, 2, 2, false},
                                           StartCase{"HalfUp350", 350, 2, 4, false},
                                           StartCase{"One", 1, 0, 1, false},
                                           StartCase{"Nine", 9, 0, 9, false},
                                           StartCase{"RoundsToTen", 9999, 3, 10, false},
                                           StartCase{"TenSeconds", 10000, 3, 10, false},
                                           StartCase{"FifteenSeconds", 15000, 3, 15, false},
                                           StartCase{"ThirtySecondsClamped", 30000, 3, 15, true},
                                           StartCase{"ZeroClamped", 0, 0, 1, true},
                                           StartCase{"NegativeClamped", -5, 0, 1, true}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

// Speed numbers run from 1 to 12; 0 and 13, just outside, give empty text. Signal is -113 plus 2
// per step, so 20 gives -73, but 99 gives 0.
TEST(GateTables, SpeedsAndSignal) {
    EXPECT_EQ(GateSpeedText(1), "300");
    EXPECT_EQ(GateSpeedText(10), "38400");
    EXPECT_EQ(GateSpeedText(12), "115200");
    EXPECT_EQ(GateSpeedText(0), "");
    EXPECT_EQ(GateSpeedText(13), "");
    EXPECT_EQ(GateSignalDbm(0), -113);
    EXPECT_EQ(GateSignalDbm(1), -111);
    EXPECT_EQ(GateSignalDbm(20), -73);
    EXPECT_EQ(GateSignalDbm(31), -51);
    EXPECT_EQ(GateSignalDbm(99), 0);
}

TEST_F(GateSessionTest, QueryIsTheExactEnvelopeAndItsAnswerIsLogged) {
    GateSession(gate, *channel);
    ASSERT_FALSE(port.Line.Writes.empty());
    // Three leading bytes, sequence 0x0100 low byte first, carried count 1, port 0, the query code
    // 0x80 and a closing byte.
    EXPECT_EQ(port.Line.Writes[0],
              (Bytes{0x7F, 0xBB, 0x16, 0x00, 0x01, 0x01, 0x00, 0x00, 0x80, 0x7F}));
    EXPECT_EQ(session.Sequence, 0x0101);
    EXPECT_TRUE(Logged("Параметры GSM-шлюза:"));
    EXPECT_TRUE(Logged("  Номер версии прошивки: 7."));
    EXPECT_TRUE(Logged("  Уровень GSM-сигнала: -73 дБм."));
    EXPECT_TRUE(Logged("  Условный уровень битовых ошибок: 1."));
}

TEST_F(GateSessionTest, SilentGateQueryIsNoErrorAndModemSendsNothing) {
    silent = true;
    conveyor.ResetConveyor();
    QueueGateQuery(gate, *channel, 1000);
    conveyor.MaxErrors = 3;
    conveyor.RunConveyor(1, 1);
    EXPECT_EQ(conveyor.ErrorCount, 0);
    EXPECT_TRUE(Logged("Запрос типа 'NoAnswer' '', нет ответа, OK."));
    // Drops the query recorded above, or the check for an empty list would fail.
    port.Line.Writes.clear();
    session.GateMode = false;
    GateSession(gate, *channel);
    EXPECT_TRUE(port.Line.Writes.empty());
}

TEST_F(GateSessionTest, SettingCarriesPortFormatStartAndEnd) {
    SetUpAndRun();
    ASSERT_EQ(GateCommands().size(), 1u);
    // 0x16 holds speed number 6, 9600, in its low half; 0x22 is 2 times 100 ms, the 200 ms used
    // when the concentrator has no MAXIDLE; the 4 matches session.Pause.
    EXPECT_EQ(GateCommands()[0], (Bytes{0x01, 0x16, 0x22, 0x04}));
    EXPECT_TRUE(Logged("Параметры порта RS-485 GSM-шлюза установлены:"));
    EXPECT_TRUE(Logged("  Скорость обмена: 9600."));
    EXPECT_TRUE(Logged("  Тайм-аут ожидания начала ответа: 200 мс."));
    EXPECT_TRUE(Logged("  Тайм-аут завершения ответа: 4 байт."));
    EXPECT_TRUE(Logged("  Чётность: не проверяется."));
}

// The second run finds the setting unchanged and only logs that. A MAXIDLE of 350 then turns the
// start byte into 0x24, 4 times 100 ms, which is enough to send the setting again.
TEST_F(GateSessionTest, SameSettingIsNotSentTwiceButAChangedOneIs) {
    SetUpAndRun();
    SetUpAndRun();
    EXPECT_EQ(GateCommands().size(), 1u);
    EXPECT_TRUE(Logged("Настройки порта шлюза не изменились."));
    concentrator->SetProp("MAXIDLE", "350");
    SetUpAndRun();
    ASSERT_EQ(GateCommands().size(), 2u);
    EXPECT_EQ(GateCommands()[1], (Bytes{0x01, 0x16, 0x24, 0x04}));
}

// A setting counts as known only once answered: the silent run writes it once, the next writes it
// again and is confirmed, and the third writes nothing, giving 2.
TEST_F(GateSessionTest, UnconfirmedSettingIsSentAgain) {
    silent = true;
    SetUpAndRun();
    EXPECT_TRUE(Logged("Время ожидания ответа истекло."));
    silent = false;
    SetUpAndRun();
    SetUpAndRun();
    EXPECT_EQ(GateCommands().size(), 2u);
}

TEST_F(GateSessionTest, ClearedStateSendsTheFirstSettingOfARunAgain) {
    SetUpAndRun();
    // Without this the second run would find the setting unchanged and the count would stay at 1.
    settings.Clear();
    SetUpAndRun();
    EXPECT_EQ(GateCommands().size(), 2u);
}

TEST_F(GateSessionTest, UnknownSpeedIsServedAt38400AndLongMaxIdleIsClampedWithAWarning) {
    concentrator->SetPropsText("TYPE=PLC_I_CONCENTRATOR\nBAUDRATE=\nMAXIDLE=60000");
    SetUpAndRun();
    ASSERT_EQ(GateCommands().size(), 1u);
    // The empty BAUDRATE gives speed number 10, 38400, in the low half of 0x1A; 60000 ms is cut to
    // 15 times 1000, the 0x3F.
    EXPECT_EQ(GateCommands()[0], (Bytes{0x01, 0x1A, 0x3F, 0x04}));
    EXPECT_TRUE(
        Logged("Тайм-аут ожидания начала ответа 60000 мс не задаётся в настройке "
               "порта шлюза, установлено 15000 мс."));
}

struct AnswerCase {
    const char* name;
    Bytes carried;
    std::vector<std::string> expected;
};

// WithParamInterface is used since GateSessionTest already derives from Test; TestWithParam would
// add a second Test base.
class GateAnswerTest : public GateSessionTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(GateAnswerTest, Logs) {
    const AnswerCase& c = GetParam();
    RequestRecord record;
    // The record is laid out like an Envelope: carried count at byte 5, carried bytes from byte 8.
    WriteLe16(&record.answer[5], static_cast<std::uint16_t>(c.carried.size()));
    std::copy(c.carried.begin(), c.carried.end(), record.answer.begin() + 8);
    HandleGateAnswer(gate, record);
    for (const std::string& line : c.expected)
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(conveyor.ErrorCount, 0);
    EXPECT_EQ(conveyor.GoodAnswerCount, 0);
}

// In 0xDA the low half is speed number 10 and the high half, 1101, reads as parity checked, even,
// one stop bit and 8 data bits. In 0xA3 they are speed number 3, 1200, and 1010: odd, two stop
// bits and 7 data bits. The start bytes 0x12 and 0x35 are 2 times 10 ms and 5 times 1000 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, GateAnswerTest,
    ::testing::Values(
        AnswerCase{
            "EvenParity38400",
            {0x81, 0xDA, 0x12, 0x08},
            {"  Скорость обмена: 38400.", "  Длина символа: 8 бит.", "  Число стоп-битов: 1.",
             "  Тайм-аут ожидания начала ответа: 20 мс.", "  Тайм-аут завершения ответа: 8 байт.",
             "  Чётность: проверяется. Проверка на чётность."}},
        AnswerCase{"OddParity7Bit2Stop",
                   {0x81, 0xA3, 0x35, 0x02},
                   {"  Скорость обмена: 1200.", "  Длина символа: 7 бит.", "  Число стоп-битов: 2.",
                    "  Тайм-аут ожидания начала ответа: 5000 мс.",
                    "  Чётность: проверяется. Проверка на нечётность."}},
        AnswerCase{"Empty", {}, {"Поступил ответ от порта SYSTEM GSM-шлюза длиной 0 байт."}},
        AnswerCase{
            "Other", {0x55, 1}, {"Поступил ответ от порта SYSTEM GSM-шлюза длиной 2 байт."}}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentyl::testing
