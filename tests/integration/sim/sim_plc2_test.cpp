// A simulated PLC-II concentrator over a pseudo-terminal, talked to through QSerialPort (the
// program's own kind of port) with hand-built frames: loading mailboxes, reading their status
// and answers, the line signal, and faults that hit mailbox answers.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QSerialPort>

#include "sim/sim_network.h"
#include "tests/unit/sim/sim_test_util.h"

namespace zentyl::sim {
namespace {

using test::Bytes;
using test::Hex;
using test::Request;
using test::Wire;

// Tuesday 2024-03-05 14:10:00.
const DateTime kNow = DateTime::FromCalendar({2024, 3, 5, 14, 10, 0, 0});

// $F marks where Serve puts the faults. MAXIDLE is small because the delay of a late answer is
// worked out from it.
const std::string kTask =
    "OBJECTS\r\n"
    "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; SIM_SEGMENTS=4; MAXIDLE=100; SIM_FAULT=$F\r\n"
    "\t\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-440\r\n"
    "\t\tTYPE=MAILBOX; ADDR=0012A0B2; PROTOCOL=E-410F\r\n"
    "INTERFACE\r\n";

// Fills the placeholder in a copy of the task, so each test starts from the same text. The
// placeholder must be present: without it find would give npos and replace would throw.
std::unique_ptr<SimNetwork> Serve(const std::string& faults = "") {
    std::string task = kTask;
    task.replace(task.find("$F"), 2, faults);
    SimOptions options;
    options.wall = [] { return kNow; };
    return SimNetwork::StartFromTaskText(task, options);
}

// Keeps received bytes between calls. Frames that arrive together are handed out one at a time and
// in order, which the late-answer test needs.
class Port {
  public:
    explicit Port(const std::string& path) : port_(QString::fromStdString(path)) {
        port_.setBaudRate(38400);
        opened_ = port_.open(QIODevice::ReadWrite);
    }
    bool Opened() const { return opened_; }

    void Send(const std::string& payload_hex, std::uint16_t receiver = 0x3F01) {
        const auto wire = Wire(Request(receiver, Bytes(payload_hex)));
        port_.write(reinterpret_cast<const char*>(wire.data()), static_cast<qint64>(wire.size()));
        // QSerialPort only queues the bytes in write. No event loop runs here, so this wait is
        // what pushes them out.
        port_.waitForBytesWritten(1000);
    }
    // The payload of the next whole answer frame (header CRC and checksum checked), or "" when
    // none comes within `ms`.
    std::string Answer(int ms = 5000) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            // The payload length is in header byte 7, so nothing can be decided before 8 bytes are
            // there. A whole frame is that length plus 9: "86013F" has length 3 and takes 12
            // bytes.
            if (buffer_.size() >= 8) {
                const auto* b = reinterpret_cast<const std::uint8_t*>(buffer_.constData());
                const int length = b[7];
                if (buffer_.size() >= length + 9) {
                    EXPECT_TRUE(CheckHeaderCrc(b));
                    EXPECT_EQ(AdditiveSum(b + 8, static_cast<std::size_t>(length)), b[8 + length]);
                    const std::vector<std::uint8_t> payload(b + 8, b + 8 + length);
                    // The payload is copied out before this, because b points into the buffer that
                    // is changed here. Bytes of a following frame stay for the next call.
                    buffer_.remove(0, length + 9);
                    return Hex(payload);
                }
            }
            // Waits in slices of 20 ms so that the time limit is checked often. Bytes that came in
            // during an earlier wait, such as the one in Send, raise no new signal, so
            // bytesAvailable is asked as well.
            if (port_.waitForReadyRead(20) || port_.bytesAvailable() > 0)
                buffer_ += port_.readAll();
        }
        return "";
    }
    // Returns the next frame in line, whichever request it belongs to. Use it only when no older
    // answer is still due.
    std::string Ask(const std::string& payload_hex) {
        Send(payload_hex);
        return Answer();
    }

  private:
    QSerialPort port_;
    QByteArray buffer_;
    bool opened_ = false;
};

// Mailbox addresses travel low byte first: 0012A0B1 becomes B1 A0 12 00.
constexpr const char* kB1 = "B1A01200";
constexpr const char* kB2 = "B2A01200";

// Takes strings so that literals and the address constants can be mixed; two plain char pointers
// could not be added.
std::string Cat(std::initializer_list<std::string> parts) {
    std::string s;
    for (const auto& p : parts)
        s += p;
    return s;
}

TEST(SimPlc2, MailboxesAreLoadedThenReportStatusThenAnswer) {
    auto net = Serve();
    Port port(net->PtyPath("line1"));
    ASSERT_TRUE(port.Opened());
    EXPECT_EQ(port.Ask("86"), "86013F");  // the probe, to the concentrator's own address
    port.Send("86", 0x3FFF);              // and to the general one
    // A request to 3FFF is answered with the concentrator's own address, 3F01, not with the
    // general one.
    EXPECT_EQ(port.Answer(), "86013F");

    EXPECT_EQ(port.Ask("1D"), "1D");
    // E-440 T1 at the start of each day; E-440 clock once; framed E-410 energy every day.
    EXPECT_EQ(port.Ask(Cat({"1B", kB1, "004005C001"})), Cat({"1B", kB1, "0000"}));
    // Each loading answer repeats the code, the mailbox address and the segment number, followed
    // by 00.
    EXPECT_EQ(port.Ask(Cat({"1A", kB1, "0060"})), Cat({"1A", kB1, "0000"}));
    EXPECT_EQ(port.Ask(Cat({"1B", kB1, "01400400"})), Cat({"1B", kB1, "0100"}));
    EXPECT_EQ(port.Ask(Cat({"1A", kB1, "0100"})), Cat({"1A", kB1, "0100"}));
    EXPECT_EQ(port.Ask(Cat({"1B", kB2, "00400000000027641A"})), Cat({"1B", kB2, "0000"}));
    EXPECT_EQ(port.Ask(Cat({"1A", kB2, "0060"})), Cat({"1A", kB2, "0000"}));

    // Fourteen hex digits are 7 bytes: code, four of address, segment and status. What follows the
    // status is not compared for the loaded segments; segment 02 was never loaded and reads as
    // zeros throughout.
    EXPECT_EQ(port.Ask(Cat({"9A", kB1, "00"})).substr(0, 14), Cat({"9A", kB1, "0073"}));
    EXPECT_EQ(port.Ask(Cat({"9A", kB1, "01"})).substr(0, 14), Cat({"9A", kB1, "0113"}));
    EXPECT_EQ(port.Ask(Cat({"9A", kB1, "02"})), Cat({"9A", kB1, "0200000000"}));

    // Stamp 14:10:00 on 5 March 2024, then the status, then the meter's bytes.
    const std::string stamp = "000A0E040218";
    // The stamp runs from seconds to year, with day and month counted from zero: 00 0A 0E is
    // 14:10:00, 04 the 5th, 02 March and 18 the year 24. With code, address, segment and status
    // that makes 13 bytes, or 26 digits.
    std::string a = port.Ask(Cat({"9C", kB1, "00"}));
    EXPECT_EQ(a.substr(0, 26), Cat({"9C", kB1, "00", stamp, "73"}));
    EXPECT_EQ(a.size(), 2u * (13 + 16)) << a;
    a = port.Ask(Cat({"9C", kB1, "01"}));
    EXPECT_EQ(a.substr(0, 26), Cat({"9C", kB1, "01", stamp, "13"}));
    EXPECT_EQ(a.size(), 2u * (13 + 8)) << a;
    a = port.Ask(Cat({"9C", kB2, "00"}));
    // The meter's part starts with the same 00000000 and 27 that were loaded into this segment
    // above, so the comparison reaches 5 bytes further: 18 bytes, 36 digits.
    EXPECT_EQ(a.substr(0, 36), Cat({"9C", kB2, "00", stamp, "73", "00000000", "27"}));
    EXPECT_EQ(a.size(), 2u * (13 + 4 + 17 + 2)) << a;
    // An unloaded segment has a zero stamp, a zero status and no data. A mailbox the task doesn't
    // have gets only the code back.
    EXPECT_EQ(port.Ask(Cat({"9C", kB2, "03"})), Cat({"9C", kB2, "03", "000000000000", "00"}));
    EXPECT_EQ(port.Ask(Cat({"9C", "01020304", "00"})), "9C");

    ASSERT_EQ(net->Plc2States("line1").size(), 1u);
    // Two probes were sent, one to each address, and both count.
    EXPECT_EQ(net->Plc2States("line1")[0].sessions, 2);
}

TEST(SimPlc2, LineSignalComesInSixteenPages) {
    auto net = Serve();
    Port port(net->PtyPath("line1"));
    ASSERT_TRUE(port.Opened());
    for (int page = 0; page < 16; ++page) {
        const char digits[] = "0123456789ABCDEF";
        const std::string p = std::string("0") + digits[page];
        const std::string a = port.Ask("A0" + p);
        EXPECT_EQ(a.substr(0, 4), "A0" + p);
        // Code, page number and 128 bytes of signal make 130, two digits each.
        EXPECT_EQ(a.size(), 2u * 130) << page;
    }
    // All sixteen pages come from a single capture, so they fit together as one signal.
    EXPECT_EQ(net->Plc2States("line1")[0].captures, 1);
}

TEST(SimPlc2, LateAnswerArrivesWhileTheNextSegmentIsAsked) {
    // Every second GET_SEG_ANS answer comes after 2 x MAXIDLE + 100 = 300 ms.
    auto net = Serve("late@GET_SEG_ANS/2");
    Port port(net->PtyPath("line1"));
    ASSERT_TRUE(port.Opened());
    EXPECT_EQ(port.Ask(Cat({"9C", kB1, "00"})).substr(0, 12), Cat({"9C", kB1, "00"}));
    port.Send(Cat({"9C", kB1, "01"}));
    // The 150 ms must stay below the 300 ms delay, otherwise the late answer would be taken here
    // and the order below would not be tested.
    EXPECT_EQ(port.Answer(150), "") << "not within the program's timeout";
    port.Send(Cat({"9C", kB1, "02"}));
    // Plain Answer calls are needed from here on: the first frame to arrive belongs to the request
    // for segment 01, although 02 was asked last.
    EXPECT_EQ(port.Answer().substr(0, 12), Cat({"9C", kB1, "01"})) << "the late one first";
    EXPECT_EQ(port.Answer().substr(0, 12), Cat({"9C", kB1, "02"}));
}

// Two faults share one list, each bound to its own command. Segment 02 is asked and 03 comes back;
// the status answer stops after its first status byte, where the full one has three more.
TEST(SimPlc2, WrongSegmentAndShortAnswersReachTheClient) {
    auto net = Serve("wrong_segment@9C,out_of_range@9A");
    Port port(net->PtyPath("line1"));
    ASSERT_TRUE(port.Opened());
    EXPECT_EQ(port.Ask(Cat({"9C", kB1, "02"})).substr(0, 12), Cat({"9C", kB1, "03"}));
    EXPECT_EQ(port.Ask(Cat({"9A", kB1, "02"})), Cat({"9A", kB1, "0200"}));
}

}  // namespace
}  // namespace zentyl::sim
