/*
 * Checks how a concentrator is searched for on the serial ports, probed, and then worked with
 * until its requests are done, fail too often or are stopped. Writes to the fake line reach the
 * fixture's Respond, which answers when port, speed and address all match, so a test moves or
 * silences the device by changing a few fields. The port list and the range to search live in one
 * PortState, which the port listing and SelectPortRange fill and the search reads. Results are
 * judged by the collected log lines, the state of the port and the exceptions that come out.
 */
#include "core/channels/local_session.h"

#include <gtest/gtest.h>

#include "core/exchange/session_errors.h"
#include "core/model/node.h"
#include "tests/support/exchange_rig.h"
#include "tests/support/fake_channels.h"
#include "tests/support/frame_builders.h"
#include "tests/support/protocol_lines.h"

namespace zentyl::testing {
namespace {

using Lines = std::vector<std::string>;

// A fake line with one concentrator behind one port name at one speed.
class LocalSessionTest : public ::testing::Test,
                         protected ExchangeRig<VirtualClock, FakeSerialPort, FakeTcpClient>,
                         protected ProtocolLines {
  protected:
    // The device sits on COM2 at 19200 by default, so a search over the full range has to fail a
    // few times before it succeeds.
    LocalSessionTest() {
        CollectFrom(log);
        ports.PortList = {"COM1", "COM2"};
        ports.PortRangeLast = 1;
        port.Line.Responder = [this](const Bytes& w) { Respond(w); };
    }

    // Plays the device: a frame sent to the wrong port, at the wrong speed or to another address
    // gets silence, just as on a real line. Answers arrive 20 ms later on the virtual clock.
    void Respond(const Bytes& w) {
        if (port.Name() != device_port || port.Baud() != device_baud || w.size() < 9) return;
        // The receiver address is in bytes 5 and 6, low byte first: 0x01, 0x2F is 2F01.
        const std::uint16_t receiver = static_cast<std::uint16_t>(w[5] | (w[6] << 8));
        if (receiver != device_addr) return;
        Bytes answer;
        // 0x86 is the probe. Its usual answer carries the device address, low byte first, and
        // probe_reply replaces the whole frame when a test needs a faulty one.
        if (w[8] == 0x86) {
            answer = probe_reply.empty()
                         ? WireBytes(BuildFrame(device_addr, kOwnAddress, 0x86, {0x01, 0x2F}))
                         : probe_reply;
        } else if (!silent_after_probe) {
            // Other commands get their code back with the first two data bytes repeated and 0x11
            // added, so a test can tell from the stored data which request was answered.
            answer = WireBytes(BuildFrame(device_addr, kOwnAddress, w[8], {w[9], w[10], 0x11}));
        }
        if (!answer.empty()) port.Line.DeliverAt(clock.MonotonicMs() + 20, answer);
    }

    TNode* AddConcentrator(const std::string& props) {
        TNode* node = TNode::Create(*root);
        node->SetPropsText("TYPE=PLC_I_CONCENTRATOR\n" + props);
        return node;
    }
    std::string device_port = "COM2";
    int device_baud = 19200;
    std::uint16_t device_addr = 0x2F01;
    Bytes probe_reply;
    bool silent_after_probe = false;

    PlcIContext ctx{conveyor, {}, nullptr, nullptr};
    PortState ports;
    std::unique_ptr<TNode> root = TNode::CreateRoot();
};

// The speed is the outer loop, from 38400 down to 9600, and the port the inner one: 3 speeds by 2
// ports make 6 probes with one write each. ENoDevice comes after the last try, and the search
// itself logs no line about the failure.
TEST_F(LocalSessionTest, SearchTriesEveryPortAtEachSpeedAndRaisesOnlyAtTheEnd) {
    // Matches no port in the list, so nothing answers at all.
    device_port = "none";
    TNode* node = AddConcentrator("ADDR=2F01");
    EXPECT_THROW(SearchConcentrator(conveyor, ports, *node, 200), ENoDevice);
    const Lines expected = {" ",
                            "Начинаем поиск концентратора 2F01.",
                            "Пробуем порт COM1, скорость обмена 38400.",
                            "Пробуем порт COM2, скорость обмена 38400.",
                            "Пробуем порт COM1, скорость обмена 19200.",
                            "Пробуем порт COM2, скорость обмена 19200.",
                            "Пробуем порт COM1, скорость обмена 9600.",
                            "Пробуем порт COM2, скорость обмена 9600."};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(port.Line.Writes.size(), 6u);
    EXPECT_FALSE(port.IsOpen());
}

// COM2 at 19200 is the fourth of the six tries. The port is left open at the speed that worked,
// because the exchange that follows uses it as it stands.
TEST_F(LocalSessionTest, FoundOnSecondPortAt19200StaysOpen) {
    TNode* node = AddConcentrator("ADDR=2F01");
    SearchConcentrator(conveyor, ports, *node, 200);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Name(), "COM2");
    EXPECT_EQ(port.Baud(), 19200);
    EXPECT_EQ(lines.back(), "Концентратор 2F01 обнаружен. Порт COM2.");
}

struct ProbeCase {
    const char* name;
    Bytes reply;
    bool found;
};

class ProbeTest : public LocalSessionTest, public ::testing::WithParamInterface<ProbeCase> {};

// The probe goes by the length of the answer and its sender, not by the checksum: two data bytes
// make the expected 12 bytes, and a third one makes 13 and is refused.
TEST_P(ProbeTest, OnlyTwelveBytesFromTheWantedSenderCount) {
    device_port = "COM1";
    // Must agree with the speed the port is opened at below, or Respond stays silent and the cases
    // that expect a find would fail.
    device_baud = 38400;
    probe_reply = GetParam().reply;
    TNode* node = AddConcentrator("ADDR=2F01");
    port.Open("COM1", 38400);
    EXPECT_EQ(ProbeConcentrator(conveyor, *node, false, 200), GetParam().found);
}

Bytes WithBadCrc() {
    Bytes b = WireBytes(BuildFrame(0x2F01, kOwnAddress, 0x86, {0x01, 0x2F}));
    // Inverts the first byte of the checksum and leaves length and sender intact.
    b[0] ^= 0xFF;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeTest,
    ::testing::Values(
        ProbeCase{"Answer", WireBytes(BuildFrame(0x2F01, kOwnAddress, 0x86, {0x01, 0x2F})), true},
        ProbeCase{"WrongCrcStillFound", WithBadCrc(), true},
        ProbeCase{"ThirteenBytes",
                  WireBytes(BuildFrame(0x2F01, kOwnAddress, 0x86, {0x01, 0x2F, 0x00})), false},
        ProbeCase{"OtherSender", WireBytes(BuildFrame(0x2F02, kOwnAddress, 0x86, {0x02, 0x2F})),
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// COM2 is last in the range and cannot be opened, and then no ENoDevice is raised. A return
// without an exception thus does not prove a find; the open port does.
TEST_F(LocalSessionTest, UnopenableLastPortEndsTheSearchWithoutNoDevice) {
    device_port = "none";
    port.Existing = {"COM1"};
    TNode* node = AddConcentrator("ADDR=2F01");
    EXPECT_NO_THROW(SearchConcentrator(conveyor, ports, *node, 200));
    EXPECT_FALSE(port.IsOpen());
}

// An unknown name does not stop the work: it logs a warning and the range becomes the whole list,
// 0 to 1. A known name narrows the range to its own index, whatever its letter case, so "com2"
// gives 1 to 1.
TEST_F(LocalSessionTest, UnknownPortNameWarnsAndSearchesAll) {
    TNode* node = AddConcentrator("ADDR=2F01\nPORT=COM9");
    SelectPortRange(log, ports, *node, "NONE");
    EXPECT_EQ(ports.PortRangeFirst, 0);
    EXPECT_EQ(ports.PortRangeLast, 1);
    EXPECT_EQ(lines, Lines{"ПРЕДУПРЕЖДЕНИЕ ... Указанный в файле задания COM-порт не существует "
                           "или занят другим процессом!"});
    node->SetProp("PORT", "com2");
    SelectPortRange(log, ports, *node, "NONE");
    EXPECT_EQ(ports.PortRangeFirst, 1);
    EXPECT_EQ(ports.PortRangeLast, 1);
}

// A missing concentrator costs an error block and nothing more; the run goes on to the next node
// and closes the port at the end.
TEST_F(LocalSessionTest, AbsentConcentratorIsReportedAndTheNextOneIsServed) {
    AddConcentrator("ADDR=2F02");
    TNode* present = AddConcentrator("ADDR=2F01");
    TNode* meter = TNode::Create(*present);
    meter->SetPropsText("TYPE=PLC_I_METER\nADDR=5");
    RunLocalPlcIConcentrators(ctx, ports, *root);
    const Lines block = {"ОШИБКА ... Концентратор 2F02 не обнаружен.",
                         "Возможные причины:",
                         "  1. На концентратор не подано питание.",
                         "  2. Концентратор не подключен к компьютеру.",
                         "  3. Адрес концентратора указан неверно.",
                         "  4. Другое."};
    // The block has to appear as consecutive lines, wherever it stands in the log.
    const auto at = std::search(lines.begin(), lines.end(), block.begin(), block.end());
    EXPECT_NE(at, lines.end());
    EXPECT_EQ(Count("Начинаем обмен с концентратором 2F01, порт COM2."), 1);
    // The command code 85, the meter address 5 as 05 00, low byte first, and the 11 that Respond
    // adds.
    EXPECT_EQ(meter->GetProp("BINDATA", ""), "85050011");
    EXPECT_FALSE(port.IsOpen());
}

// The device answers the probe and then falls silent. The counts are totals over both
// concentrators, and the second search proves that the first failure did not end the run.
// MAXERRORS=0 also ends with the line about too many errors.
TEST_F(LocalSessionTest, SilentConcentratorEndsWithTooManyErrorsAndTheRunGoesOn) {
    silent_after_probe = true;
    TNode* first = AddConcentrator("ADDR=2F01");
    TNode::Create(*first)->SetPropsText("TYPE=PLC_I_METER\nADDR=5");
    TNode::Create(*first)->SetPropsText("TYPE=PLC_I_METER\nADDR=6");
    AddConcentrator("ADDR=2F01\nMAXERRORS=0");
    RunLocalPlcIConcentrators(ctx, ports, *root);
    EXPECT_EQ(Count("Время ожидания ответа истекло."), 3);
    EXPECT_EQ(Count("Слишком много ошибок, работа с концентратором завершена."), 2);
    EXPECT_EQ(Count("Начинаем поиск концентратора"), 2);
}

// A stop request, unlike a missing or silent device, ends the whole run: the port is closed and
// the second concentrator is not even searched for.
TEST_F(LocalSessionTest, StopDuringTheExchangeClosesThePortAndEndsTheRun) {
    TNode* first = AddConcentrator("ADDR=2F01");
    for (int i = 0; i < 5; ++i) {
        TNode::Create(*first)->SetPropsText("TYPE=PLC_I_METER\nADDR=" + std::to_string(i));
    }
    AddConcentrator("ADDR=2F01");
    on_pass = [this] {
        // The search takes four writes to reach COM2 at 19200, so more than five means that the
        // exchange with the meters is under way.
        if (port.IsOpen() && port.Line.Writes.size() > 5) stop = true;
    };
    EXPECT_THROW(RunLocalPlcIConcentrators(ctx, ports, *root), ECancelledByUser);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(Count("Начинаем поиск концентратора"), 1);
}

// The system list is ordered with COM ports first by number, while a replacement list is taken as
// given and hides the system's ports. An empty list raises EError after the warning.
TEST_F(LocalSessionTest, ListComPortsLogsTheListOrRefusesToRunWithout) {
    FakePortLister lister;
    lister.Ports = {"COM10", "/dev/ttyS0", "COM2"};
    ListComPorts(log, lister, {}, ports);
    EXPECT_EQ(ports.PortList, (Lines{"COM2", "COM10", "/dev/ttyS0"}));
    EXPECT_EQ(lines.back(),
              "На данном компьютере обнаружены следующие COM-порты: COM2, COM10, /dev/ttyS0.");
    PortListOptions given;
    given.replace = true;
    given.replacement = {"/tmp/b", "/tmp/a"};
    ListComPorts(log, lister, given, ports);
    EXPECT_EQ(ports.PortList, given.replacement);
    lister.Ports.clear();
    lines.clear();
    EXPECT_THROW(ListComPorts(log, lister, {}, ports), EError);
    EXPECT_EQ(lines, (Lines{" ",
                            "ПРЕДУПРЕЖДЕНИЕ ... На данном компьютере не найдено ни одного "
                            "COM-порта, исполнение задания завершено."}));
}

TEST_F(LocalSessionTest, NoSerialPortOnlyWarnsWhenTheTaskNeedsNone) {
    FakePortLister lister;
    // With false as the last argument an empty list gives a shorter warning and no exception, for
    // tasks that do not use a serial port.
    ListComPorts(log, lister, {}, ports, false);
    EXPECT_EQ(lines.back(),
              "ПРЕДУПРЕЖДЕНИЕ ... На данном компьютере не найдено ни одного COM-порта.");
    // A concentrator below a TCP gate is reached over the network, so it does not ask for a serial
    // port; the same type directly under the root does.
    TNode* gate = TNode::Create(*root);
    gate->SetPropsText("TYPE=GPRS/TCP_GATE");
    TNode::Create(*gate)->SetPropsText("TYPE=PLC_I_CONCENTRATOR");
    EXPECT_FALSE(NeedsSerialPort(*root));
    for (const char* type : {"PLC_I_CONCENTRATOR", "PLC_II_CONCENTRATOR", "GSM_TERMINAL"}) {
        TNode* node = TNode::Create(*root);
        node->SetPropsText(std::string("TYPE=") + type);
        EXPECT_TRUE(NeedsSerialPort(*root)) << type;
        // Removed again so that the next type is judged alone; otherwise the first one would keep
        // the answer true.
        root->DeleteChild(node);
    }
}

}  // namespace
}  // namespace zentyl::testing
