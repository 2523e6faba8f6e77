// The PLC-II read benchmark over the Qt serial port: zentyl-sim runs in-process on a
// pseudo-terminal that takes the real wire time of every byte at 38400 bit/s, its concentrator
// already holds 4 segments in each of 500 mailboxes (E-440 meters: the whole energy, the day's
// sum, the power, the clock) and answers without device latency. The local session searches
// the concentrator and reads every answer (GET_SEG_ANS) with one request in flight. The figure
//   wall time / (bytes on the line x 10 / speed + the probe's fixed wait)
// shows what the program adds on top of the line. Target: at most 1.10.
// Run: build/bench/plc2/bench_plc2_read [mailboxes] [rounds]
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/channels/local_session.h"
#include "core/model/codepage.h"
#include "core/model/node.h"
#include "core/model/task_reader.h"
#include "platform_qt/qt_serial_port.h"
#include "platform_qt/qt_tcp_client.h"
#include "sim/sim_network.h"
#include "tests/support/exchange_rig.h"

namespace zentyl::bench {
namespace {

constexpr int kSpeed = 38400;
constexpr int kProbeWaitMs = 200;  // MAXIDLE default: the probe's plain sleep
constexpr const char* kSegments[] = {
    "TYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY; REQ=050006",
    "TYPE=SEGMENT; RUN=GET_ENERGY.SUM/D; PERIOD=DAY; REQ=05C000",
    "TYPE=SEGMENT; RUN=GET_POWER; PERIOD=DAY; REQ=081100",
    "TYPE=SEGMENT; RUN=GET_TIMEDATE; PERIOD=WEEK; REQ=0400",
};

// The OBJECTS section both the simulator and the program read.
std::string Network(int mailboxes) {
    std::string text =
        "OBJECTS\r\n\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; SIM_SEGMENTS=4; "
        "SIM_PRELOAD=YES\r\n";
    for (int m = 1; m <= mailboxes; ++m) {
        char addr[16];
        std::snprintf(addr, sizeof addr, "%08X", 0x00120000 + m);
        text += std::string("\t\tTYPE=MAILBOX; ADDR=") + addr + "; PROTOCOL=E-440\r\n";
        for (const char* segment : kSegments)
            text += std::string("\t\t\t") + segment + "\r\n";
    }
    return text;
}

struct Figures {
    double wall_s = 0;
    long long bytes = 0;
    int stored = 0;
    int errors = 0;
    double sim_late_ms = 0;  // how late the simulator handed out an answer's last byte, on average
};

Figures ReadOnce(int mailboxes) {
    const std::string network = Network(mailboxes);
    auto net = sim::SimNetwork::StartFromTaskText(network);
    auto root = TNode::CreateRoot();
    ReadContext read;
    ReadTree(*root, TaskFileLines(Utf8ToCp1251(network)), "OBJECTS", read);

    testing::ExchangeRig<testing::RealTimeClock, QtSerialPort, QtTcpClient> rig;
    PlcIIRunLists lists;
    PlcIIContext ctx{rig.conveyor, lists};
    PortState ports;
    ports.PortList = {net->PtyPath("line1")};
    ports.PortRangeLast = 0;

    const auto start = std::chrono::steady_clock::now();
    RunLocalPlcIIConcentrators(ctx, ports, *root);
    const auto end = std::chrono::steady_clock::now();

    Figures f;
    f.wall_s = std::chrono::duration<double>(end - start).count();
    const sim::LineCounters line = net->Counters("line1");
    f.bytes = line.bytes_received + line.bytes_sent;
    f.sim_late_ms = static_cast<double>(line.answer_lateness_ns) / 1e6 /
                    static_cast<double>(std::max<std::int64_t>(1, line.frames_answered));
    const TNode& c = *root->Child(0);
    for (int m = 0; m < c.ChildCount(); ++m) {
        for (int s = 0; s < c.Child(m)->ChildCount(); ++s)
            f.stored += !c.Child(m)->Child(s)->GetProp("ANS", "").empty();
    }
    f.errors = rig.log.ErrorCount();
    return f;
}

}  // namespace
}  // namespace zentyl::bench

int main(int argc, char** argv) {
    using namespace zentyl::bench;
    const int mailboxes = argc > 1 ? std::atoi(argv[1]) : 500;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QCoreApplication app(argc, argv);
    std::printf("%d mailboxes x 4 segments at %d bit/s, no device latency, %d rounds\n", mailboxes,
                kSpeed, rounds);
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const Figures f = ReadOnce(mailboxes);
        const double wire = static_cast<double>(f.bytes) * 10.0 / kSpeed + kProbeWaitMs / 1000.0;
        std::printf(
            "round %d: wall %.3f s, wire %.3f s (%lld bytes + %d ms probe wait), ratio %.3f, "
            "answers stored %d, protocol errors %d, simulator's lateness %.2f ms per answer\n",
            r + 1, f.wall_s, wire, f.bytes, kProbeWaitMs, f.wall_s / wire, f.stored, f.errors,
            f.sim_late_ms);
        best = std::min(best, f.wall_s / wire);
    }
    std::printf("best ratio %.3f (target <= 1.10)\n", best);
    return 0;
}
