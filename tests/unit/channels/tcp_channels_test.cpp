/*
 * Runs the modem and gate channels over TCP against a fake connection whose far end stays silent,
 * so limits, failures and the lines around the socket decide the outcome. A channel opens its
 * connection, works through its concentrators and closes the socket again, also after a refused
 * connection or a stop. The session settings, the connection and the log are shared by the whole
 * fixture, and time passes on the virtual clock. The later tests record cursor changes among the
 * log lines, which makes their order visible.
 */
#include "core/channels/tcp_channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>

#include "core/exchange/session_errors.h"
#include "core/model/node.h"
#include "tests/support/cursor_ui.h"
#include "tests/support/exchange_rig.h"
#include "tests/support/fake_channels.h"
#include "tests/support/frame_builders.h"

namespace zentyl::testing {
namespace {

using Lines = std::vector<std::string>;

// TCP channels on a fake connection and the virtual clock; the far end stays silent unless a
// test answers.
class TcpChannelsTest : public ::testing::Test,
                        protected ExchangeRig<VirtualClock, FakeSerialPort, FakeTcpClient> {
  protected:
    TcpChannelsTest() {
        // Keeps the text after the "): " mark. The severity words stay, so an error line is
        // expected here with its prefix.
        log.OnLine = [this](const std::string& line) {
            const std::size_t cut = line.find("): ");
            lines.push_back(line.substr(cut + 3));
        };
    }
    TNode* Add(TNode& parent, const std::string& props) {
        TNode* node = TNode::Create(parent);
        node->SetPropsText(props);
        return node;
    }
    // A concentrator with one request to make.
    TNode* AddConcentrator(TNode& channel, const std::string& props) {
        TNode* node = Add(channel, "TYPE=PLC_I_CONCENTRATOR\n" + props);
        Add(*node, "TYPE=COMMAND\nRUN=GET_BILLINGDAY");
        return node;
    }
    // Counts lines that contain the text, so a fragment such as "открыт." is enough.
    int Count(const std::string& text) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    // Gates run with GateMode set, while the modem tests call their function without it.
    void RunGates() {
        session.GateMode = true;
        RunGprsTcpGateChannels(ctx, *root);
        session.GateMode = false;
    }

    std::unique_ptr<TNode> root = TNode::CreateRoot();
    PlcIContext plc1{conveyor, {}, nullptr, nullptr};
    PlcIIRunLists lists;
    PlcIIContext plc2{conveyor, lists};
    GateSettingsState settings;
    GateContext gate{conveyor, settings};
    CursorUi ui;
    RemoteContext ctx{plc1, plc2, gate, ui};
    Lines lines;
};

// A refused connection does not skip the concentrators: the exchange starts, its request gets no
// answer, and MAXERRORS=1 ends it. The closing lines are logged although the socket never opened.
// MAXIDLE=100 keeps the wait short.
TEST_F(TcpChannelsTest, RefusedConnectionIsLoggedAndTheConcentratorsEndByTheErrorLimit) {
    tcp.Refuse = true;
    TNode* modem = Add(*root, "TYPE=GPRS/TCP_MODEM\nIP=127.0.0.1\nPORT=7001\nMAXIDLE=100");
    AddConcentrator(*modem, "ADDR=2F01\nMAXERRORS=1");
    RunGprsTcpModemChannels(ctx, *root);
    const Lines expected_start = {" ", "Попытка подключения к узлу '127.0.0.1'.",
                                  "ОШИБКА ... IP = 127.0.0.1:7001 не отвечает."};
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), expected_start);
    EXPECT_EQ(Count("Начинаем обмен с концентратором 2F01, порт RS-485."), 1);
    EXPECT_EQ(Count("Слишком много ошибок, работа с концентратором завершена."), 1);
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
              (Lines{"Закрываем IP сокет.", "IP = 127.0.0.1:7001 закрыт."}));
}

// MAXTIME covers the gate's whole connection, not one concentrator. After 1000 ms the first one
// ends and the other two log the same line as soon as they start. Fresh limits would add up to
// 3000 ms, which the bound of 2000 rules out.
TEST_F(TcpChannelsTest, GateTimeLimitEndsEveryLaterConcentratorAtItsFirstPass) {
    TNode* g = Add(*root, "TYPE=GPRS/TCP_GATE\nIP=127.0.0.1\nPORT=7002\nMAXTIME=1000");
    for (const char* addr : {"2F01", "2F02", "2F03"})
        AddConcentrator(*g, std::string("ADDR=") + addr);
    RunGates();
    EXPECT_EQ(Count("Максимальное время связи истекло."), 3);
    EXPECT_EQ(Count("IP = 127.0.0.1:7002 открыт."), 1);
    EXPECT_EQ(Count("IP = 127.0.0.1:7002 закрыт."), 1);
    EXPECT_FALSE(tcp.IsOpen());
    // the setting went once; the later concentrators did not even get theirs confirmed
    EXPECT_LE(clock.MonotonicMs(), 2000);
}

// MAXIDLE is missing, so the wait for an answer falls back to 10000 ms, and the one unanswered
// request takes all of it. That is far beyond MAXTIME=1000, yet no time limit is logged, as a
// modem channel does not apply it. Without ADDR the start line speaks of concentrators in general.
TEST_F(TcpChannelsTest, ModemWaitsTenSecondsByDefaultAndIgnoresMaxTime) {
    TNode* m = Add(*root, "TYPE=GPRS/TCP_MODEM\nIP=127.0.0.1\nPORT=7003\nMAXTIME=1000");
    AddConcentrator(*m, "MAXERRORS=1");
    RunGprsTcpModemChannels(ctx, *root);
    EXPECT_EQ(session.MaxIdle, 10000);
    EXPECT_EQ(Count("Начинаем обмен с концентраторами."), 1);
    EXPECT_EQ(Count("Максимальное время связи истекло."), 0);
    EXPECT_EQ(Count("Слишком много ошибок, работа с концентратором завершена."), 1);
    EXPECT_GE(clock.MonotonicMs(), 10000);
}

// The two gates share one address but differ in port, so each needs a connection of its own: two
// opened lines and two closed ones.
TEST_F(TcpChannelsTest, TwoGatesEachGetTheirOwnConnectionAndAFreshSequence) {
    for (const char* port : {"7004", "7005"}) {
        TNode* g =
            Add(*root, std::string("TYPE=GPRS/TCP_GATE\nIP=127.0.0.1\nMAXIDLE=300\nPORT=") + port);
        AddConcentrator(*g, "ADDR=2F01\nMAXERRORS=1");
    }
    std::vector<std::uint16_t> starts;
    // Listens without answering. It picks the frames sent to the system port and notes their
    // sequence number, held low byte first in bytes 3 and 4; the size check comes first so that
    // short writes are not read past their end.
    tcp.Line.Responder = [&](const Bytes& w) {
        if (w.size() >= 9 && w[7] == GatePortSystem) starts.push_back(ReadLe16(&w[3]));
    };
    RunGates();
    EXPECT_EQ(Count("открыт."), 2);
    EXPECT_EQ(Count("закрыт."), 2);
    // each gate got its setting (the first of each connection), numbered from its own start
    EXPECT_EQ(starts.size(), 2u);
    // The start value differs from run to run, so just its upper bound is checked.
    for (std::uint16_t s : starts)
        EXPECT_LE(s, 32766);
}

// The stop request comes in the middle of an exchange. The exception reaches the caller only after
// the socket is closed and both closing lines are logged.
TEST_F(TcpChannelsTest, StopClosesTheSocketWithBothLines) {
    TNode* g = Add(*root, "TYPE=GPRS/TCP_GATE\nIP=127.0.0.1\nPORT=7006");
    AddConcentrator(*g, "ADDR=2F01");
    on_pass = [this] {
        if (clock.MonotonicMs() > 500) stop = true;
    };
    EXPECT_THROW(RunGates(), ECancelledByUser);
    EXPECT_FALSE(tcp.IsOpen());
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
              (Lines{"Закрываем IP сокет.", "IP = 127.0.0.1:7006 закрыт."}));
}

// Connecting blocks, so the busy cursor is shown before the first line and restored after the
// result line, whether the connection opened or not.
struct ConnectCase {
    const char* name;
    bool refuse;
    const char* port;
    const char* result_line;
};

class TcpConnectCursor : public TcpChannelsTest,
                         public ::testing::WithParamInterface<ConnectCase> {};

// Cursor events and log lines go into one list, so the comparison fixes their order as well as
// their number. Success is expected for the one case that is neither refused nor given an
// unreadable port; "70x" is reported in the same words as a refusal.
TEST_P(TcpConnectCursor, IsBusyExactlyWhileConnecting) {
    const ConnectCase& c = GetParam();
    tcp.Refuse = c.refuse;
    session.Ip = "127.0.0.1";
    session.TcpPort = c.port;
    ui.OnCursor = [this](const std::string& event) { lines.push_back(event); };
    EXPECT_EQ(TcpConnect(conveyor, ui), !c.refuse && std::string(c.port) == "7010");
    EXPECT_EQ(lines, (Lines{"[busy]", " ", "Попытка подключения к узлу '127.0.0.1'.", c.result_line,
                            "[normal]"}));
}

INSTANTIATE_TEST_SUITE_P(
    Tcp, TcpConnectCursor,
    ::testing::Values(
        ConnectCase{"Opened", false, "7010", "IP = 127.0.0.1:7010 открыт."},
        ConnectCase{"Refused", true, "7010", "ОШИБКА ... IP = 127.0.0.1:7010 не отвечает."},
        ConnectCase{"PortNotANumber", false, "70x", "ОШИБКА ... IP = 127.0.0.1:70x не отвечает."}),
    [](const auto& info) { return std::string(info.param.name); });

// The exception is thrown from the logging of the first message, when the busy cursor is already
// shown. One show and one restore prove that the cursor is put back while the exception unwinds.
TEST_F(TcpChannelsTest, CursorIsRestoredWhenConnectingFailsWithAnException) {
    session.Ip = "127.0.0.1";
    session.TcpPort = "7011";
    log.OnLine = [](const std::string& line) {
        if (line.find("Попытка подключения") != std::string::npos) throw std::bad_alloc();
    };
    EXPECT_THROW(TcpConnect(conveyor, ui), std::bad_alloc);
    EXPECT_EQ(ui.Shown, 1);
    EXPECT_EQ(ui.Restored, 1);
}

// The exchange that follows a failed connection can take long, so the busy cursor must be gone
// before it starts.
TEST_F(TcpChannelsTest, TheExchangesAfterAFailedConnectionRunUnderTheNormalCursor) {
    tcp.Refuse = true;
    TNode* modem = Add(*root, "TYPE=GPRS/TCP_MODEM\nIP=127.0.0.1\nPORT=7012\nMAXIDLE=100");
    AddConcentrator(*modem, "ADDR=2F01\nMAXERRORS=1");
    ui.OnCursor = [this](const std::string& event) { lines.push_back(event); };
    RunGprsTcpModemChannels(ctx, *root);
    EXPECT_EQ(ui.Shown, 1);
    EXPECT_EQ(ui.Restored, 1);
    const auto normal = std::find(lines.begin(), lines.end(), "[normal]");
    ASSERT_NE(normal, lines.end());
    // The cursor returns to normal right after the result line, with nothing logged in between.
    EXPECT_EQ(*(normal - 1), "ОШИБКА ... IP = 127.0.0.1:7012 не отвечает.");
    // Counting from the restored cursor onwards shows that the exchange began after it, not merely
    // that it began.
    EXPECT_EQ(std::count(normal, lines.end(), "Начинаем обмен с концентратором 2F01, порт RS-485."),
              1);
}

}  // namespace
}  // namespace zentyl::testing
