// The program's own kind of port, QSerialPort, on a simulated line: it opens a terminal the
// simulator holds open, and is answered at its speed only.
#include <gtest/gtest.h>
#include <QSerialPort>

#include "sim/sim_network.h"
#include "tests/unit/sim/sim_test_util.h"

namespace zentyl::sim {
namespace {

using test::AnswerWire;
using test::Bytes;
using test::Request;
using test::Wire;

// Reads until `count` bytes arrived or `waits` waits of 50 ms passed.
QByteArray ReadBytes(QSerialPort& port, int count, int waits = 200) {
    QByteArray got;
    for (int i = 0; i < waits && got.size() < count; ++i) {
        if (port.waitForReadyRead(50) || port.bytesAvailable() > 0) got += port.readAll();
    }
    return got;
}

TEST(SimQSerialPort, ProbeIsAnsweredAtTheLineSpeedOnly) {
    auto net = SimNetwork::StartFromTaskText(
        "OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; SIM_SPEED=19200\r\n");
    const auto expected = AnswerWire(0x2F01, Bytes("86012F"));
    const QByteArray answer(reinterpret_cast<const char*>(expected.data()),
                            static_cast<qsizetype>(expected.size()));
    // A port set to another speed is not heard, as on a real line: the search's speed rounds
    // depend on it. The right speed is answered again afterwards.
    for (const int speed : {19200, 38400, 9600, 19200}) {
        QSerialPort port(QString::fromStdString(net->PtyPath("line1")));
        port.setBaudRate(speed);
        ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
        port.setRequestToSend(true);  // fails on a terminal without modem lines; harmless
        port.setDataTerminalReady(true);
        const auto probe = Wire(Request(0x2F01, {0x86}));
        port.write(reinterpret_cast<const char*>(probe.data()), static_cast<qint64>(probe.size()));
        if (speed == 19200) {
            EXPECT_EQ(ReadBytes(port, 12), answer) << speed;
        } else {
            EXPECT_EQ(ReadBytes(port, 1, 20), QByteArray()) << speed;
        }
        port.close();
    }
    EXPECT_EQ(net->States("line1")[0].sessions, 2);
    EXPECT_GT(net->Counters("line1").bytes_unheard, 0) << "the wrong-speed probes reached the line";
}

}  // namespace
}  // namespace zentyl::sim
