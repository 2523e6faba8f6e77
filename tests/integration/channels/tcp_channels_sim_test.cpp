// GPRS/TCP gates and modems served by zentyl-sim over real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/channels/tcp_channels.h"
#include "core/exchange/session_errors.h"
#include "core/model/node.h"
#include "sim/sim_network.h"
#include "tests/support/real_channels.h"

namespace zentyl::testing {
namespace {

using Lines = std::vector<std::string>;

// Each test builds a tree of channels under root, calls StartSim, runs the gate or modem channels,
// and then judges the run by the captured log lines and by the simulator's own counters. The order
// matters: StartSim reads the tree and fills in the ports, so channels and concentrators must be
// in place before it.
class TcpChannelsSimTest : public ::testing::Test, protected RealChannels {
  protected:
    TcpChannelsSimTest() {
        log.OnLine = [this](const std::string& line) {
            // Only the text after the first "): " is kept, so the tests compare messages without
            // the prefix that precedes them.
            const std::size_t cut = line.find("): ");
            lines.push_back(line.substr(cut + 3));
        };
    }
    // A channel object; sim_keys are read by the simulator only.
    TNode* Channel(const std::string& type, const std::string& keys) {
        TNode* node = TNode::Create(*root);
        // PORT=0 is a placeholder; StartSim overwrites it with the port the simulator really
        // listens on.
        node->SetPropsText("TYPE=" + type + "\nIP=127.0.0.1\nPORT=0\n" + keys);
        return node;
    }
    // The meter and the command below the concentrator give the run something to ask for. Extra
    // keys such as MAXERRORS=5 go after the fixed ones.
    TNode* Concentrator(TNode& channel, const std::string& addr, const std::string& keys = "") {
        TNode* node = TNode::Create(channel);
        node->SetPropsText("TYPE=PLC_I_CONCENTRATOR\nADDR=" + addr + "\n" + keys);
        TNode::Create(*node)->SetPropsText("TYPE=PLC_I_METER\nADDR=4");
        TNode::Create(*node)->SetPropsText("TYPE=COMMAND\nRUN=GET_BILLINGDAY");
        return node;
    }
    // Starts the simulator on the tree and points each channel at the port it got.
    void StartSim() {
        net = sim::SimNetwork::Start(sim::ReadNetwork(*root));
        // Gates and modems are numbered separately in tree order, so a gate, a modem and a gate
        // become gate1, modem1 and gate2. Everything that is not a gate counts as a modem, and the
        // simulator is asked for ports by these same names.
        int gates = 0, modems = 0;
        for (int i = 0; i < root->ChildCount(); ++i) {
            TNode& c = *root->Child(i);
            const bool gate = c.IsType("GPRS/TCP_GATE");
            const std::string name =
                gate ? "gate" + std::to_string(++gates) : "modem" + std::to_string(++modems);
            c.SetProp("PORT", std::to_string(net->Tcp()->Port(name)));
        }
    }
    void RunGates() {
        session.GateMode = true;
        RunGprsTcpGateChannels(ctx, *root);
        session.GateMode = false;
    }
    // Counts lines that contain the text, so a line that holds it twice still counts once.
    int Count(const std::string& text) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    int Requests(const std::string& device) const {
        int n = 0;
        for (const auto& s : net->Tcp()->States(device))
            n += s.requests;
        return n;
    }

    std::unique_ptr<TNode> root = TNode::CreateRoot();
    // Members are initialised in declaration order, so lists, settings and the contexts stand
    // before the objects built on them, with ctx after all four of its parts. The simulator in net
    // is destroyed before root.
    PlcIContext plc1{conveyor, {}, nullptr, nullptr};
    PlcIIRunLists lists;
    PlcIIContext plc2{conveyor, lists};
    GateSettingsState settings;
    GateContext gate{conveyor, settings};
    HeadlessUi ui;
    RemoteContext ctx{plc1, plc2, gate, ui};
    std::unique_ptr<sim::SimNetwork> net;
    Lines lines;
};

TEST_F(TcpChannelsSimTest, TwoGatesAreServedOneAfterTheOtherAndTheSettingGoesOnce) {
    for (int g = 0; g < 2; ++g) {
        TNode* channel = Channel("GPRS/TCP_GATE", "MAXIDLE=2000");
        Concentrator(*channel, "2F01");
        Concentrator(*channel, "2F02");
    }
    StartSim();
    RunGates();
    EXPECT_EQ(net->Tcp()->Connections("gate1"), 1);
    EXPECT_EQ(net->Tcp()->Connections("gate2"), 1);
    EXPECT_EQ(Count(" открыт."), 2);
    EXPECT_EQ(Count(" закрыт."), 2);
    // Each of the two gates has one 2F02, hence two lines.
    EXPECT_EQ(Count("Начинаем обмен с концентратором 2F02, порт RS-485."), 2);
    // the second concentrator of each gate: same number, address, port and timing
    EXPECT_EQ(Count("Настройки порта шлюза не изменились."), 2);
    // The first concentrator of each gate sets the port and the second finds it unchanged, so both
    // messages appear once per gate, 2 x 1 = 2.
    EXPECT_EQ(Count("Параметры порта RS-485 GSM-шлюза установлены:"), 2);
    EXPECT_EQ(Count("Время ожидания ответа истекло."), 0);
    EXPECT_GT(Requests("gate1"), 0);
    EXPECT_GT(Requests("gate2"), 0);
}

TEST_F(TcpChannelsSimTest, AnswersOutOfOrderAreMatchedBySequenceAndPort) {
    TNode* channel = Channel("GPRS/TCP_GATE", "MAXIDLE=2000\nSIM_TCP_FAULT=reorder");
    Concentrator(*channel, "2F01", "MAXERRORS=5");
    StartSim();
    RunGates();
    EXPECT_EQ(Count("Время ожидания ответа истекло."), 0);
    EXPECT_EQ(Count("Слишком много ошибок"), 0);
    // Answers can only change places when there are at least two requests.
    EXPECT_GT(Requests("gate1"), 1);
}

TEST_F(TcpChannelsSimTest, RefusedConnectionEndsByTheErrorLimitAndTheNextChannelIsServed) {
    TNode* refused = Channel("GPRS/TCP_MODEM", "MAXIDLE=300\nSIM_TCP_FAULT=refuse");
    // MAXERRORS=1 lets the single failed connection end this concentrator, which is why each
    // message below is expected once.
    Concentrator(*refused, "2F01", "MAXERRORS=1");
    TNode* good = Channel("GPRS/TCP_MODEM", "MAXIDLE=2000");
    Concentrator(*good, "2F01");
    StartSim();
    RunGprsTcpModemChannels(ctx, *root);
    // The port is read after StartSim, because before it the property still holds 0.
    const std::string first = "IP = 127.0.0.1:" + refused->GetProp("PORT", "");
    EXPECT_EQ(Count(first + " не отвечает."), 1);
    EXPECT_EQ(Count("Слишком много ошибок, работа с концентратором завершена."), 1);
    EXPECT_EQ(Count(first + " закрыт."), 1);
    EXPECT_EQ(net->Tcp()->Connections("modem2"), 1);
    EXPECT_GT(Requests("modem2"), 0);
}

TEST_F(TcpChannelsSimTest, SilentModemEndsEachConcentratorThroughTimeoutsAlone) {
    // MAXTIME=100 is shorter than MAXIDLE=200, so a time limit applied to modems would show up in
    // the log; the zero count below proves it is not.
    TNode* channel = Channel("GPRS/TCP_MODEM", "MAXIDLE=200\nMAXTIME=100\nSIM_TCP_FAULT=silent");
    Concentrator(*channel, "2F01", "MAXERRORS=2");
    StartSim();
    RunGprsTcpModemChannels(ctx, *root);
    // Two timeouts reach MAXERRORS=2 and end the only concentrator.
    EXPECT_EQ(Count("Время ожидания ответа истекло."), 2);
    EXPECT_EQ(Count("Максимальное время связи истекло."), 0);
    EXPECT_EQ(Count("Слишком много ошибок, работа с концентратором завершена."), 1);
}

TEST_F(TcpChannelsSimTest, GateTimeLimitEndsTheLaterConcentratorsAtTheirFirstPass) {
    // MAXTIME=300 lies far below MAXIDLE=5000, so the overall limit runs out before any answer
    // timeout can.
    TNode* channel = Channel("GPRS/TCP_GATE", "MAXIDLE=5000\nMAXTIME=300\nSIM_TCP_FAULT=silent");
    for (const char* addr : {"2F01", "2F02", "2F03"})
        Concentrator(*channel, addr);
    StartSim();
    RunGates();
    // The limit belongs to the gate's session: the first concentrator uses it up, and the two
    // after it each log the same message, 1 + 2 = 3. The channel itself closes once.
    EXPECT_EQ(Count("Максимальное время связи истекло."), 3);
    EXPECT_EQ(Count(" закрыт."), 1);
}

TEST_F(TcpChannelsSimTest, ResetMidExchangeEndsTheConcentratorAndClosesTheSocket) {
    TNode* channel = Channel("GPRS/TCP_MODEM", "MAXIDLE=2000\nSIM_TCP_FAULT=reset:5");
    Concentrator(*channel, "2F01");
    StartSim();
    RunGprsTcpModemChannels(ctx, *root);
    EXPECT_EQ(Count("Связь с устройством потеряна, обмен прерван."), 1);
    // No MAXERRORS is given here, yet a lost connection ends the concentrator with the same line
    // as the error limit.
    EXPECT_EQ(Count("Слишком много ошибок, работа с концентратором завершена."), 1);
    EXPECT_EQ(Count("Закрываем IP сокет."), 1);
    EXPECT_FALSE(tcp.IsOpen());
}

TEST_F(TcpChannelsSimTest, TrickledAnswersAreAssembled) {
    TNode* channel = Channel("GPRS/TCP_GATE", "MAXIDLE=3000\nSIM_TCP_FAULT=trickle:1");
    Concentrator(*channel, "2F01");
    StartSim();
    RunGates();
    EXPECT_EQ(Count("Время ожидания ответа истекло."), 0);
    EXPECT_EQ(Count("Слишком много ошибок"), 0);
}

TEST_F(TcpChannelsSimTest, StopClosesTheSocketWithBothLines) {
    TNode* channel = Channel("GPRS/TCP_GATE", "MAXIDLE=5000\nSIM_TCP_FAULT=silent");
    Concentrator(*channel, "2F01");
    StartSim();
    const std::int64_t start = clock.MonotonicMs();
    // Stop is raised after a little over 200 ms, long before MAXIDLE=5000 could end the wait, so
    // the exception comes from the stop and not from a timeout.
    on_pass = [&] {
        if (clock.MonotonicMs() - start > 200) stop = true;
    };
    EXPECT_THROW(RunGates(), ECancelledByUser);
    EXPECT_FALSE(tcp.IsOpen());
    const std::string port = channel->GetProp("PORT", "");
    // The last two lines must come in this order: first the socket, then the channel.
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
              (Lines{"Закрываем IP сокет.", "IP = 127.0.0.1:" + port + " закрыт."}));
}

}  // namespace
}  // namespace zentyl::testing
