// The AT dialogue and the dial loop of the GSM terminal on the virtual clock: a scripted modem
// answers each command line, the call exchange is a stand-in the test chooses.
#include "core/channels/gsm_terminal.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "core/exchange/session_errors.h"
#include "core/model/node.h"
#include "tests/support/exchange_rig.h"
#include "tests/support/fake_channels.h"

namespace zentyl::testing {
namespace {

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// --- reply parsing --------------------------------------------------------------------------

struct CregCase {
    const char* name;
    const char* reply;
    // What the parser returns for this reply; 0 stands for a reply with no readable status.
    int status;
};

class CregParsing : public ::testing::TestWithParam<CregCase> {};

// The status is the number after the first comma, so "+CREG: 0,1" gives 1 and the leading 0 is
// skipped. Further fields, as in the ThreeFields case, do not disturb it.
TEST_P(CregParsing, ReadsTheSecondField) {
    EXPECT_EQ(ParseCregStatus(GetParam().reply), GetParam().status);
}

// The last three replies give 0 for different reasons: no prefix, a prefix with a single field,
// and a second field that is not a number. The caller sees the same value for all of them.
INSTANTIATE_TEST_SUITE_P(Replies, CregParsing,
                         ::testing::Values(CregCase{"Home", "\r\n+CREG: 0,1\r\n\r\nOK\r\n", 1},
                                           CregCase{"Roaming", "\r\n+CREG: 0,5\r\n\r\nOK\r\n", 5},
                                           CregCase{"Searching", "\r\n+CREG: 0,2\r\nOK\r\n", 2},
                                           CregCase{"ThreeFields",
                                                    "+CREG: 2,1,\"00C3\",\"1A2B\"\r\nOK", 1},
                                           CregCase{"NoPrefix", "\r\nERROR\r\n", 0},
                                           CregCase{"NoSecondField", "+CREG: 1\r\nOK", 0},
                                           CregCase{"Garbage", "+CREG: 0,x\r\n", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CsqCase {
    const char* name;
    const char* reply;
    int rssi;
};

class CsqParsing : public ::testing::TestWithParam<CsqCase> {};

// The level is the number before the comma. A missing or unreadable one gives 99, the value a
// modem itself sends for an unknown level, so one check for 99 covers both.
TEST_P(CsqParsing, ReadsTheRssi) {
    EXPECT_EQ(ParseCsqRssi(GetParam().reply), GetParam().rssi);
}

// 0 is a valid level, the weakest one, which is why failure cannot be reported as 0 the way
// ParseCregStatus does it.
INSTANTIATE_TEST_SUITE_P(Replies, CsqParsing,
                         ::testing::Values(CsqCase{"Strong", "\r\n+CSQ: 31,0\r\n\r\nOK\r\n", 31},
                                           CsqCase{"Weakest", "+CSQ: 0,0\r\nOK", 0},
                                           CsqCase{"Unknown", "+CSQ: 99,99\r\nOK", 99},
                                           CsqCase{"Missing", "\r\nOK\r\n", 99},
                                           CsqCase{"Unreadable", "+CSQ: ab,1\r\n", 99}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GsmText, ModemTextShowsControlBytesAsDots) {
    EXPECT_EQ(ModemText("\r\nOK\r\n"), "OK");
    // The CR LF bytes at both ends vanish and the run of four between the two lines becomes a
    // single space, so the reply fits on one protocol line.
    EXPECT_EQ(ModemText("\r\n+CSQ: 31,0\r\n\r\nOK\r\n"), "+CSQ: 31,0 OK");
    // Eight bytes go in and eight characters come out: 0x07, 0x1b and 0xff turn into dots while
    // the printable "[2J" stays. The literal is split after \x07 because the hex escape would
    // otherwise take the B as one more digit.
    EXPECT_EQ(ModemText(std::string("A\x07"
                                    "B\x1b[2J\xff",
                                    8)),
              "A.B.[2J.");
    EXPECT_EQ(ModemText(""), "");
}

// The separators go, but a leading plus is kept as part of an international number.
TEST(GsmText, DialDigitsDropDashesAndEquals) {
    EXPECT_EQ(DialDigits("8-900-000=00-01"), "89000000001");
    EXPECT_EQ(DialDigits("+79001234567"), "+79001234567");
}

TEST(GsmText, SpeedRange) {
    const std::vector<std::string> all = {"9600",  "14400", "19200", "38400",
                                          "56000", "57600", "115200"};
    // NONE and an unlisted speed both widen the search to the whole list, while a listed speed
    // narrows it to that one entry.
    EXPECT_EQ(GsmSpeedRange("NONE"), all);
    EXPECT_EQ(GsmSpeedRange("57600"), std::vector<std::string>{"57600"});
    EXPECT_EQ(GsmSpeedRange("38401"), all);
    // The custom-speed entry of the list is empty: an empty BAUDRATE must not select it.
    EXPECT_EQ(GsmSpeedRange(""), all);
}

// The arguments are the start of the call and the current time, in milliseconds. A start of 0
// means that there is no call and gives an empty text. 3723000 ms is 3723 s, that is 1 h 2 min 3
// s, and the hours get no leading zero.
TEST(GsmText, CallTimeOfTheStatusBar) {
    EXPECT_EQ(GsmCallTimeText(0, 5000), "");
    EXPECT_EQ(GsmCallTimeText(1000, 1000 + 75000), "GSM: 0:01:15");
    EXPECT_EQ(GsmCallTimeText(1000, 1000 + 3723000), "GSM: 1:02:03");
}

// --- the dialogue on a scripted modem --------------------------------------------------------

class GsmTerminalTest : public ::testing::Test,
                        protected ExchangeRig<VirtualClock, FakeSerialPort, FakeTcpClient> {
  protected:
    // Sends the log to lines and the port writes to Respond, and lists two ports with the modem on
    // the second. A test that gives no PORT therefore has to get past the silent COM1 first.
    GsmTerminalTest() {
        log.OnLine = [this](const std::string& line) {
            // Keeps what follows the first "): ", so expectations need not repeat the head of a
            // log line.
            std::string text = line.substr(line.find("): ") + 3);
            // The severity words go too, so Has and Count match a warning or an error by its bare
            // text. A test that must prove the severity cannot use them.
            for (const std::string prefix : {"ПРЕДУПРЕЖДЕНИЕ ... ", "ОШИБКА ... "}) {
                if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
            }
            lines.push_back(text);
        };
        ports.PortList = {"COM1", "COM2"};
        // Index of the last port to try, itself included: 1 is COM2.
        ports.PortRangeLast = 1;
        port.Line.Responder = [this](const Bytes& w) { Respond(w); };
        root = TNode::CreateRoot();
    }

    // The text becomes readable after_ms later on the virtual clock, so no real time is spent.
    // Several calls with growing delays split a reply into pieces or build a stream of noise.
    void Reply(std::string_view text, int after_ms = 40) {
        port.Line.DeliverAt(clock.MonotonicMs() + after_ms, ToBytes(text));
    }

    // The scripted modem. It sees what is written to the fake line, takes a write that ends in CR
    // as one command and schedules the answer through Reply; the code under test finds it when it
    // polls the port.
    void Respond(const Bytes& w) {
        const std::string text(w.begin(), w.end());
        if (text == "+++") return;  // escape: answered with the ATH that follows
        if (text.empty() || text.back() != '\r') return;
        const std::string line = text.substr(0, text.size() - 1);
        // Recorded before the port check, so commands sent to the port without a modem are counted
        // as well. A search over two ports at one speed thus shows two ATZ.
        commands.push_back(line);
        if (port.Name() != modem_port) return;
        if (line == "ATZ") {
            // A mute modem ignores just the probe, which is enough to keep the terminal from being
            // found.
            if (!mute) Reply("\r\nOK\r\n");
        } else if (line == "AT+CREG?") {
            Reply("\r\n+CREG: 0," + std::to_string(creg) + "\r\n\r\nOK\r\n");
        } else if (line == "AT+CSQ") {
            Reply(csq);
        } else if (line.rfind("ATD", 0) == 0) {
            // Results are used up in order, one per dial, and once the queue is empty the call
            // connects. A result takes 2 s instead of the usual 40 ms. The word "silent" sends
            // nothing, which leaves the line to the test.
            const std::string result = dial_results.empty() ? "CONNECT 9600" : dial_results.front();
            if (!dial_results.empty()) dial_results.pop_front();
            if (result != "silent") Reply("\r\n" + result + "\r\n", 2000);
        } else if (line == "ATH") {
            Reply(hangup_reply);
        } else {
            // Initialisation lines such as AT&F and ATE0 end up here and are accepted without a
            // look at their content.
            Reply("\r\nOK\r\n");
        }
    }

    TNode& Terminal(const std::string& props) {
        TNode* t = TNode::Create(*root);
        t->SetPropsText("TYPE=GSM_TERMINAL\n" + props);
        return *t;
    }
    TNode& Channel(TNode& terminal, const std::string& props) {
        TNode* c = TNode::Create(terminal);
        c->SetPropsText(props);
        return *c;
    }

    // The context is built anew at each run from the fixture's fields, so a test changes exchange
    // or the modem's replies before the call. What the run throws passes through to the test.
    void Run() {
        GsmContext ctx{conveyor, ports, call_start, duration, exchange};
        RunGsmTerminalChannels(ctx, *root);
    }

    // Compares whole lines, as Count does. CountPrefix serves lines whose tail varies, such as a
    // duration.
    bool Has(const std::string& text) const {
        for (const std::string& line : lines)
            if (line == text) return true;
        return false;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines)
            n += line == text;
        return n;
    }
    int CountPrefix(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines)
            n += line.rfind(text, 0) == 0;
        return n;
    }
    int CountCommands(const std::string& text) const {
        int n = 0;
        for (const std::string& c : commands)
            n += c == text;
        return n;
    }
    // The joined log is streamed into expectations, so a failure shows the dialogue that led to
    // it.
    std::string Protocol() const {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }

    std::unique_ptr<TNode> root;
    PortState ports;
    std::vector<std::string> lines;
    std::vector<std::string> commands;
    std::string modem_port = "COM2";
    bool mute = false;
    // Status given to AT+CREG?: 1 is the home network, 5 is roaming, and 2 makes the run fail.
    int creg = 1;
    std::string csq = "\r\n+CSQ: 31,0\r\n\r\nOK\r\n";
    std::string hangup_reply = "\r\nOK\r\n";
    std::deque<std::string> dial_results;
    // Not 0 while a call is open and back to 0 after the hang-up; StopDuringMinTimeStillHangsUp
    // relies on this to time its stop request.
    std::atomic<std::int64_t> call_start{0};
    DateTime duration;
    int exchanges = 0;
    // Stands in for the data exchange over an open call and returns at once, so the length of a
    // call is set by the dial loop unless a test replaces this.
    GsmCallExchange exchange = [this](TNode&) { ++exchanges; };
};

// Neither PORT nor BAUDRATE is given: COM1 stays silent at 9600 and COM2 answers at the same
// speed. Then come initialisation, the registration and signal checks, one call and the hang-up,
// after which the call start is 0 again and the port is closed.
TEST_F(GsmTerminalTest, FindsInitialisesChecksDialsAndHangsUp) {
    // The numbering jumps from INIT to INIT_3, and both lines must still be sent.
    TNode& t = Terminal("INIT=AT&F\nINIT_3=ATE0");
    Channel(t, "TYPE=GSM_MODEM\nNUMBER=8-900-000=00-01");
    Run();
    EXPECT_TRUE(Has("Начинаем поиск GSM-терминала.")) << Protocol();
    EXPECT_TRUE(Has("Пробуем порт COM1, скорость обмена 9600."));
    EXPECT_TRUE(Has("GSM-терминал обнаружен, порт COM2."));
    EXPECT_TRUE(Has("Посылаем команду инициализации GSM-терминала 'AT&F'."));
    EXPECT_TRUE(Has("Посылаем команду инициализации GSM-терминала 'ATE0'."));
    EXPECT_TRUE(Has("GSM-терминал зарегистрирован в домашней сети."));
    EXPECT_TRUE(Has("+CSQ: 31,0 OK"));
    EXPECT_TRUE(Has("Уровень GSM-сигнала: -51 дБм."));
    // ATTEMPTS is not given, so the default is 3. The log shows the number as the task writes it,
    // while the dial command carries it without separators.
    EXPECT_TRUE(Has("Попытка дозвона #1 из 3 на GSM-модем 8-900-000=00-01."));
    EXPECT_TRUE(Has("CONNECT 9600"));
    EXPECT_TRUE(Has("Связь с GSM-модемом 8-900-000=00-01 установлена."));
    EXPECT_TRUE(Has("Завершаем соединение с помощью последовательности '+++'."));
    EXPECT_EQ(CountCommands("ATD89000000001"), 1);
    EXPECT_EQ(CountCommands("ATH"), 1);
    EXPECT_EQ(exchanges, 1);
    EXPECT_EQ(call_start.load(), 0);
    EXPECT_GT(duration.Days(), 0.0);
    EXPECT_FALSE(port.IsOpen());
    // Initialisation lines in their order, after the probe.
    const std::vector<std::string> expected_start = {"ATZ",  "ATZ",      "AT+CREG?", "AT&F",
                                                     "ATE0", "AT+CREG?", "AT+CSQ"};
    // This has to end the test on failure, since begin() + 7 below would run past the end of a
    // shorter list.
    ASSERT_GE(commands.size(), expected_start.size());
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 7), expected_start);
}

struct SignalCase {
    const char* name;
    const char* reply;
    const char* line;
};

class GsmSignalTest : public GsmTerminalTest, public ::testing::WithParamInterface<SignalCase> {};

// The level is 2 * rssi - 113 dBm: 31 gives 62 - 113 = -51 and 0 gives -113, while 99 has no
// level. The terminal needs no channel for this check.
TEST_P(GsmSignalTest, LogsTheLevel) {
    csq = GetParam().reply;
    Terminal("PORT=COM2\nBAUDRATE=9600");
    Run();
    EXPECT_TRUE(Has(GetParam().line)) << Protocol();
}

INSTANTIATE_TEST_SUITE_P(
    Levels, GsmSignalTest,
    ::testing::Values(
        SignalCase{"Rssi31", "\r\n+CSQ: 31,0\r\nOK\r\n", "Уровень GSM-сигнала: -51 дБм."},
        SignalCase{"Rssi0", "\r\n+CSQ: 0,0\r\nOK\r\n", "Уровень GSM-сигнала: -113 дБм."},
        SignalCase{"Rssi99", "\r\n+CSQ: 99,99\r\nOK\r\n", "Уровень GSM-сигнала неопределён."},
        SignalCase{"NoReply", "", "Уровень GSM-сигнала неопределён."}),
    [](const auto& info) { return std::string(info.param.name); });

// Statuses 1 and 5 let the run continue, while 2 ends it with EError. The port must be closed on
// that way out too.
TEST_F(GsmTerminalTest, RoamingIsRegisteredSearchingEndsTheRun) {
    creg = 5;
    Terminal("PORT=COM2\nBAUDRATE=9600");
    Run();
    EXPECT_TRUE(Has("GSM-терминал зарегистрирован в роуминговой сети."));
    creg = 2;
    lines.clear();
    EXPECT_THROW(Run(), EError);
    EXPECT_TRUE(Has("GSM-терминал не зарегистрирован в сети, дальнейшая работа с ним невозможна."));
    EXPECT_FALSE(port.IsOpen());
}

// Two tries fail, yet the line is logged once, together with ENoDevice, because a silent port in
// the middle of the search is not an error yet.
TEST_F(GsmTerminalTest, AbsentTerminalIsReportedOnceAfterTheLastTry) {
    mute = true;
    Terminal("BAUDRATE=57600");
    EXPECT_THROW(Run(), ENoDevice);
    EXPECT_EQ(Count("GSM-терминал не обнаружен."), 1);
    EXPECT_EQ(CountCommands("ATZ"), 2);  // exactly one speed, both ports
    EXPECT_TRUE(Has("Пробуем порт COM2, скорость обмена 57600."));
    EXPECT_FALSE(port.IsOpen());
}

// BUSY uses up the first attempt. The dial loop logs the possible reasons, hangs up, pauses for 3
// s and dials again; as the second call connects, the line about exhausted attempts must not
// appear.
TEST_F(GsmTerminalTest, BusyThenConnectOnTheNextAttempt) {
    dial_results = {"BUSY", "CONNECT 9600"};
    TNode& t = Terminal("PORT=COM2\nBAUDRATE=9600");
    Channel(t, "TYPE=GSM_GATE\nNUMBER=123\nATTEMPTS=2");
    Run();
    EXPECT_TRUE(Has("BUSY")) << Protocol();
    EXPECT_TRUE(Has("Связь с GSM-шлюзом 123 в данный момент невозможна."));
    EXPECT_TRUE(Has("  4. Закончились деньги на счету GSM-шлюза."));
    EXPECT_EQ(Count("Пауза между звонками 3 сек."), 1);
    EXPECT_TRUE(Has("Попытка дозвона #2 из 2 на GSM-шлюз 123."));
    EXPECT_EQ(exchanges, 1);
    EXPECT_FALSE(Has("Все попытки дозвона на GSM-шлюз 123 исчерпаны."));
    EXPECT_EQ(CountCommands("ATH"), 2);  // every call is hung up, the busy one too
    // The prefix stops before the last digit of the seconds, so it matches a duration under ten
    // seconds.
    EXPECT_EQ(CountPrefix("Продолжительность сеанса GSM-связи составила: 0:00:0"),
              1);  // the busy call was never connected
}

struct AttemptsCase {
    const char* name;
    int attempts;
    int calls;
    bool exhausted_line;
};

class GsmAttemptsTest : public GsmTerminalTest,
                        public ::testing::WithParamInterface<AttemptsCase> {};

// Pauses lie between calls, so there is one fewer of them: three calls have two pauses and a
// single call has none.
TEST_P(GsmAttemptsTest, BusyEveryTime) {
    // Four results for at most three expected calls: one call too many would also meet BUSY and
    // show up in the count.
    dial_results = {"BUSY", "BUSY", "BUSY", "BUSY"};
    TNode& t = Terminal("PORT=COM2\nBAUDRATE=9600");
    Channel(t, "TYPE=GSM_GATE\nNUMBER=123\nATTEMPTS=" + std::to_string(GetParam().attempts));
    Run();
    EXPECT_EQ(CountCommands("ATD123"), GetParam().calls);
    EXPECT_EQ(Count("Пауза между звонками 3 сек."), GetParam().calls - 1);
    EXPECT_EQ(Has("Все попытки дозвона на GSM-шлюз 123 исчерпаны."), GetParam().exhausted_line);
    EXPECT_EQ(exchanges, 0);
}

// ATTEMPTS=0 still makes one call, but unlike ATTEMPTS=1 it ends without the line about exhausted
// attempts.
INSTANTIATE_TEST_SUITE_P(Attempts, GsmAttemptsTest,
                         ::testing::Values(AttemptsCase{"One", 1, 1, true},
                                           AttemptsCase{"Zero", 0, 1, false},
                                           AttemptsCase{"Three", 3, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// NO ANSWER arrives after 2 s and does not end the attempt; the wait goes on until MAXDIAL, given
// in milliseconds, has run out.
TEST_F(GsmTerminalTest, NoAnswerRunsIntoTheDialLimit) {
    dial_results = {"NO ANSWER"};
    TNode& t = Terminal("PORT=COM2\nBAUDRATE=9600");
    Channel(t, "TYPE=GSM_MODEM\nNUMBER=5\nATTEMPTS=1\nMAXDIAL=60000");
    const std::int64_t before = clock.MonotonicMs();
    Run();
    EXPECT_TRUE(Has("Максимальное время дозвона до GSM-модема истекло.")) << Protocol();
    // Only empty polls count against MAXDIAL: the minute passed on the virtual clock.
    EXPECT_GE(clock.MonotonicMs() - before, 60000);
}

// Noise arrives every 100 ms up to 3000 ms and the result at 3100 ms, well past MAXDIAL=1000. The
// call still connects, because polls that bring data do not use up the limit.
TEST_F(GsmTerminalTest, ChattyLineNeverHidesTheResult) {
    TNode& t = Terminal("PORT=COM2\nBAUDRATE=9600");
    Channel(t, "TYPE=GSM_MODEM\nNUMBER=5\nATTEMPTS=1\nMAXDIAL=1000");
    // Keeps the script from sending a result of its own at 2 s, in the middle of the noise.
    dial_results = {"silent"};
    // inner is a copy of the fixture's responder, taken before the assignment, so commands are
    // still recorded and answered. Calling port.Line.Responder from inside would make the wrapper
    // call itself.
    port.Line.Responder = [this, inner = port.Line.Responder](const Bytes& w) {
        inner(w);
        if (std::string(w.begin(), w.end()).rfind("ATD", 0) != 0) return;
        for (int i = 0; i < 30; ++i)
            Reply(std::string(100, 'x'), 100 * (i + 1));
        Reply("\r\nCONNECT 9600\r\n", 3100);
    };
    Run();
    EXPECT_TRUE(Has("Связь с GSM-модемом 5 установлена.")) << Protocol();
    EXPECT_EQ(exchanges, 1);
}

struct CallEndCase {
    const char* name;
    std::function<void()> raise;
    const char* line;
};

class GsmCallEndTest : public GsmTerminalTest, public ::testing::WithParamInterface<CallEndCase> {};

// These exceptions end a call, not the run: the reason is logged, and after the pause the number
// is dialled again. Both calls were connected, so both log a duration, unlike a busy one.
TEST_P(GsmCallEndTest, RedialsWhileAttemptsRemain) {
    TNode& t = Terminal("PORT=COM2\nBAUDRATE=9600");
    Channel(t, "TYPE=GSM_GATE\nNUMBER=77\nATTEMPTS=2");
    // The first exchange throws and the second returns normally, which completes the channel.
    exchange = [this](TNode&) {
        if (++exchanges == 1) GetParam().raise();
    };
    Run();
    EXPECT_TRUE(Has(GetParam().line)) << Protocol();
    EXPECT_EQ(exchanges, 2);
    EXPECT_EQ(CountCommands("ATD77"), 2);
    EXPECT_EQ(Count("Пауза между звонками 3 сек."), 1);
    EXPECT_EQ(CountPrefix("Продолжительность сеанса GSM-связи составила: 0:00:0"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GsmCallEndTest,
    ::testing::Values(CallEndCase{"NoCarrier", [] { throw ENoCarrier(); },
                                  "Нет несущей. Связь с GSM-шлюзом 77 в данный момент невозможна."},
                      CallEndCase{"MaxTime", [] { throw ECancelledByGlobalTimeout(); },
                                  "Максимальное время связи с GSM-шлюзом истекло."},
                      CallEndCase{"MaxIdle", [] { throw ECancelledByLocalTimeout(); },
                                  "Максимальное время простоя канала истекло."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GsmTerminalTest, NoCarrierFromTheLineMidExchangeRedials) {
    TNode& t = Terminal("PORT=COM2\nBAUDRATE=9600");
    Channel(t, "TYPE=GSM_MODEM\nNUMBER=77\nATTEMPTS=2");
    exchange = [this](TNode&) {
        if (++exchanges > 1) return;
        // The text comes in two pieces 100 ms apart, so the match has to span separate reads.
        Reply("\r\nNO CAR", 100);
        Reply("RIER\r\n", 200);
        // The loop has no exit of its own. It is left by the exception raised from the conveyor
        // calls once NO CARRIER is complete; without it the test would not end.
        for (;;) {
            conveyor.PumpWait(100);
            std::uint8_t b[64];
            conveyor.ReadComPort(b, sizeof b);
        }
    };
    Run();
    EXPECT_TRUE(Has("NO CARRIER")) << Protocol();
    EXPECT_EQ(exchanges, 2);
}

// The exchange returns at once, so MINTIME=60000 keeps the call open and the stop request falls
// into it. The modem must still get +++ and ATH before ECancelledByUser leaves the run, or the
// line would stay connected. One ATH also shows that nothing was redialled.
TEST_F(GsmTerminalTest, StopDuringMinTimeStillHangsUp) {
    TNode& t = Terminal("PORT=COM2\nBAUDRATE=9600");
    Channel(t, "TYPE=GSM_MODEM\nNUMBER=9\nMINTIME=60000");
    // Requests the stop once a call is open and no longer touches the flag after ATH has gone out.
    on_pass = [this] {
        if (call_start.load() != 0 && CountCommands("ATH") == 0) stop = true;
    };
    EXPECT_THROW(Run(), ECancelledByUser);
    EXPECT_EQ(CountCommands("ATH"), 1) << Protocol();
    EXPECT_TRUE(Has("Завершаем соединение с помощью последовательности '+++'."));
    EXPECT_EQ(call_start.load(), 0);
    EXPECT_FALSE(port.IsOpen());
}

// With an exchange that takes no time, the 20000 ms minimum makes up nearly the whole logged 21 s.
TEST_F(GsmTerminalTest, MinTimeIsWaitedOut) {
    TNode& t = Terminal("PORT=COM2\nBAUDRATE=9600");
    Channel(t, "TYPE=GSM_MODEM\nNUMBER=9\nMINTIME=20000");
    Run();
    EXPECT_TRUE(Has("Продолжительность сеанса GSM-связи составила: 0:00:21")) << Protocol();
}

// The modem answers ATH with NO CARRIER instead of OK. During an exchange that text means a lost
// call; here the call is ending anyway, so it must neither drop the duration nor turn the single
// attempt into a failed one.
TEST_F(GsmTerminalTest, NoCarrierDuringTheHangUpKeepsTheDuration) {
    hangup_reply = "\r\nNO CARRIER\r\n";
    TNode& t = Terminal("PORT=COM2\nBAUDRATE=9600");
    Channel(t, "TYPE=GSM_MODEM\nNUMBER=9\nATTEMPTS=1");
    Run();
    EXPECT_TRUE(Has("NO CARRIER")) << Protocol();
    EXPECT_EQ(CountPrefix("Продолжительность сеанса GSM-связи составила: 0:00:0"), 1);
    EXPECT_GT(duration.Days(), 0.0);
    EXPECT_FALSE(Has("Все попытки дозвона на GSM-модем 9 исчерпаны."));
}

// CANCEL=DTR takes the place of the +++ and ATH pair, hence no ATH among the commands.
TEST_F(GsmTerminalTest, CancelByDtrPulsesTheLine) {
    TNode& t = Terminal("PORT=COM2\nBAUDRATE=9600\nCANCEL=DTR");
    Channel(t, "TYPE=GSM_MODEM\nNUMBER=9");
    std::vector<bool> dtr;
    // Samples DTR during the exchange, where it must be up. The single entry also shows that one
    // call was made.
    exchange = [&](TNode&) { dtr.push_back(port.Dtr); };
    Run();
    EXPECT_TRUE(Has("Завершаем соединение с помощью сигнала DTR.")) << Protocol();
    EXPECT_EQ(CountCommands("ATH"), 0);
    EXPECT_EQ(dtr, std::vector<bool>{true});
}

// An empty CANCEL differs from a missing one: without the property the call ends by +++ and ATH,
// as in the tests above. The duration is logged all the same.
TEST_F(GsmTerminalTest, EmptyCancelSendsNothingButCountsTheCall) {
    TNode& t = Terminal("PORT=COM2\nBAUDRATE=9600\nCANCEL=");
    Channel(t, "TYPE=GSM_MODEM\nNUMBER=9");
    Run();
    EXPECT_EQ(CountCommands("ATH"), 0);
    EXPECT_EQ(CountPrefix("Продолжительность сеанса GSM-связи составила: 0:00:0"), 1) << Protocol();
}

// Reads from the opened port without a run. Of the 10000 bytes sent, the text keeps the first
// kAtReplyCapacity; the excess is dropped, so no B appears, and the reply still counts as ok.
TEST_F(GsmTerminalTest, RepliesAreBounded) {
    port.Open("COM2", 9600);
    Reply(std::string(5000, 'A'), 50);
    Reply(std::string(5000, 'B'), 150);
    const AtReply reply = ReadAtReply(conveyor, true);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.text, std::string(kAtReplyCapacity, 'A'));
    Reply(std::string(400, 'C'), 50);
    EXPECT_EQ(ReadShortReply(conveyor).text.size(), static_cast<std::size_t>(kShortReplyCapacity));
}

TEST_F(GsmTerminalTest, ReplyEndsAtItsFirstZeroByte) {
    port.Open("COM2", 9600);
    // Delivered as bytes rather than through Reply, since a string literal passed there would be
    // cut at the zero before it reached the line. The X after the zero must not show up in the
    // text.
    port.Line.DeliverAt(50, Bytes{'O', 'K', 0, 'X'});
    EXPECT_EQ(ReadAtReply(conveyor, false).text, "OK");
}

}  // namespace
}  // namespace zentyl::testing
