// The PLC-I read benchmark over the Qt serial port: zentyl-sim runs in-process on a
// pseudo-terminal that takes the real wire time of every byte at 38400 bit/s, and the
// concentrator answers without device latency. Target: wall / wire at most 1.10.
// Run: build/bench/plc1/bench_plc1_read [meters] [rounds]
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/plc1/plc1_read.h"
#include "platform_qt/qt_serial_port.h"
#include "platform_qt/qt_tcp_client.h"
#include "sim/sim_network.h"

int main(int argc, char** argv) {
    using namespace zentyl;
    const int meters = argc > 1 ? std::atoi(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QCoreApplication app(argc, argv);
    std::printf("meters %d at %d bit/s, no device latency, %d rounds\n", meters, bench::kSpeed,
                rounds);
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        auto net = sim::SimNetwork::StartFromTaskText(bench::SimulatedNetwork(meters));
        bench::ReadRig<QtSerialPort, QtTcpClient> rig;
        const bench::ReadFigures f = bench::ReadMeters(rig, net->PtyPath("line1"), meters);
        const sim::LineCounters line = net->Counters("line1");
        const long long bytes = line.bytes_received + line.bytes_sent;
        bench::PrintRound(r + 1, f, bytes);
        best = std::min(best, f.wall_s / bench::WireSeconds(bytes));
    }
    std::printf("best ratio %.3f (target <= 1.10)\n", best);
    return 0;
}
