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

QByteArray ReadBytes(QSerialPort& port, int count) {
    QByteArray got;
    for (int i = 0; i < 200 && got.size() < count; ++i) {
        if (port.waitForReadyRead(50) || port.bytesAvailable() > 0) got += port.readAll();
    }
    return got;
}

TEST(SimQSerialPort, ProbeIsAnsweredAtTheLineSpeedOnly) {
    auto net = SimNetwork::StartFromTaskText(
        "OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; SIM_SPEED=19200\r\n");
    const auto expected = AnswerWire(0x2F01, Bytes("86012F"));
    for (int round = 0; round < 2; ++round) {
        QSerialPort port(QString::fromStdString(net->PtyPath("line1")));
        port.setBaudRate(19200);
        ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
        port.setRequestToSend(true);  // fails on a terminal without modem lines; harmless
        port.setDataTerminalReady(true);
        const auto probe = Wire(Request(0x2F01, {0x86}));
        port.write(reinterpret_cast<const char*>(probe.data()), static_cast<qint64>(probe.size()));
        const QByteArray got = ReadBytes(port, 12);
        EXPECT_EQ(got, QByteArray(reinterpret_cast<const char*>(expected.data()),
                                  static_cast<qsizetype>(expected.size())))
            << "round " << round;
        port.close();
    }
    EXPECT_EQ(net->States("line1")[0].sessions, 2);
}

}  // namespace
}  // namespace zentyl::sim
