// Reading 300 meters (GET_M_STACK) through the whole local session: search, probe, exchange
// with one request in flight, close. The simulated line takes the real wire time of every byte
// at 38400 bit/s and the concentrator answers without device latency, so the figure
//   wall time / (bytes on the line x 10 / 38400 + the probe's fixed wait)
// shows what the program adds on top of the line. Target: at most 1.10.
// Run: build/bench/plc1/bench_plc1_read [meters] [rounds]
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/channels/local_session.h"
#include "core/model/node.h"
#include "sim/sim_network.h"
#include "src/platform_qt/qt_serial_port.h"
#include "src/platform_qt/qt_tcp_client.h"
#include "tests/support/exchange_rig.h"

namespace {

using namespace zentyl;

constexpr int kSpeed = 38400;
constexpr int kProbeWaitMs = 200;  // MAXIDLE default: the probe's plain sleep

struct Figures {
    double wall_s = 0;
    double wire_s = 0;
    long long bytes = 0;
    int stored = 0;
    int errors = 0;
};

Figures ReadOnce(int meters) {
    const std::string list = "1-" + std::to_string(meters);
    auto net = sim::SimNetwork::StartFromTaskText(
        "OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; SIM_METERS=" + list + "\r\n");

    auto root = TNode::CreateRoot();
    TNode* c = TNode::Create(*root);
    c->SetPropsText("TYPE=PLC_I_CONCENTRATOR\nADDR=2F01");
    for (int m = 1; m <= meters; ++m) {
        TNode::Create(*c)->SetPropsText("TYPE=PLC_I_METER\nADDR=" + std::to_string(m));
    }

    testing::ExchangeRig<testing::RealTimeClock, QtSerialPort, QtTcpClient> rig;
    PlcIContext ctx{rig.conveyor, {}, nullptr};
    PortState ports;
    ports.PortList = {net->PtyPath("line1")};
    ports.PortRangeLast = 0;

    const auto start = std::chrono::steady_clock::now();
    RunLocalPlcIConcentrators(ctx, ports, *root);
    const auto end = std::chrono::steady_clock::now();

    Figures f;
    f.wall_s = std::chrono::duration<double>(end - start).count();
    const sim::LineCounters line = net->Counters("line1");
    f.bytes = line.bytes_received + line.bytes_sent;
    f.wire_s = static_cast<double>(f.bytes) * 10.0 / kSpeed + kProbeWaitMs / 1000.0;
    for (int m = 0; m < c->ChildCount(); ++m)
        f.stored += !c->Child(m)->GetProp("BINDATA", "").empty();
    f.errors = rig.log.ErrorCount();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int meters = argc > 1 ? std::atoi(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QCoreApplication app(argc, argv);
    std::printf("meters %d at %d bit/s, no device latency, %d rounds\n", meters, kSpeed, rounds);
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const Figures f = ReadOnce(meters);
        const double ratio = f.wall_s / f.wire_s;
        best = std::min(best, ratio);
        std::printf(
            "round %d: wall %.3f s, wire %.3f s (%lld bytes + %d ms probe wait), "
            "ratio %.3f, meters stored %d, protocol errors %d\n",
            r + 1, f.wall_s, f.wire_s, f.bytes, kProbeWaitMs, ratio, f.stored, f.errors);
    }
    std::printf("best ratio %.3f (target <= 1.10)\n", best);
    return 0;
}
