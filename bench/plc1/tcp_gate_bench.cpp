// PLC-I meters behind a GPRS/TCP gate: zentyl-sim serves the gate on 127.0.0.1 and passes each
// request to its concentrator at 38400 bit/s without device latency; the run goes through the
// engine's GPRS/TCP gate entry. The figure is the exchange overhead per request:
//   (wall time - wire time of the gate's bus) / requests
// where the bus carries each Frame and each answer Frame (the Envelope header stays on TCP).
// Target: well under 1 ms.
// Run: build/bench/plc1/bench_plc1_tcp_gate [meters] [rounds]
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/plc1/plc1_read.h"
#include "core/model/node.h"
#include "core/platform/ui.h"
#include "core/run/session/engine.h"
#include "sim/line_engine.h"
#include "sim/sim_network.h"
#include "src/platform_qt/qt_serial_port.h"
#include "src/platform_qt/qt_tcp_client.h"
#include "tests/support/exchange_rig.h"

namespace {

constexpr int kSpeed = 38400;

}  // namespace

int main(int argc, char** argv) {
    using namespace zentyl;
    const int meters = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QCoreApplication qt(argc, argv);
    std::printf("%d PLC-I meters behind a simulated TCP gate, bus %d bit/s, no device latency\n",
                meters, kSpeed);
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        auto root = TNode::CreateRoot();
        TNode* gate = TNode::Create(*root);
        gate->SetPropsText("TYPE=GPRS/TCP_GATE\nIP=127.0.0.1\nPORT=0\nMAXIDLE=5000");
        TNode* c = TNode::Create(*gate);
        c->SetPropsText("TYPE=PLC_I_CONCENTRATOR\nADDR=2F01\nBAUDRATE=38400");
        for (int m = 1; m <= meters; ++m)
            TNode::Create(*c)->SetPropsText("TYPE=PLC_I_METER\nADDR=" + std::to_string(m));
        auto net = sim::SimNetwork::Start(sim::ReadNetwork(*root));
        gate->SetProp("PORT", std::to_string(net->Tcp()->Port("gate1")));

        testing::ExchangeRig<testing::RealTimeClock, QtSerialPort, QtTcpClient> rig;
        HeadlessUi ui;
        AppContext app(rig.clock, ui);
        PortState ports;
        bench::NoPortLister lister;
        const PortListOptions options;
        PlcIIRunLists plc2_lists;
        RunState state;
        const EngineExchange exchange{rig.conveyor, lister, ports, options, plc2_lists, state};
        const ChannelEntries channels = SetUpEngine(app, &exchange);

        rig.session.GateMode = true;
        const auto start = std::chrono::steady_clock::now();
        channels.RunGprsTcpGateChannels(*root);
        const auto end = std::chrono::steady_clock::now();

        const double wall = std::chrono::duration<double>(end - start).count();
        int stored = 0;
        for (int m = 0; m < c->ChildCount(); ++m)
            stored += !c->Child(m)->GetProp("BINDATA", "").empty();
        // Every request and answer crossed TCP in an Envelope of 9 bytes more than its Frame.
        const int requests = net->Tcp()->States("gate1").front().requests + 1;  // + the setting
        const long long bus_bytes =
            rig.counters.TotalSent + rig.counters.TotalReceived - 18LL * requests;
        const double wire = static_cast<double>(bus_bytes) * 10.0 / kSpeed;
        const double overhead_ms = (wall - wire) * 1000.0 / requests;
        std::printf(
            "round %d: wall %.3f s, bus wire %.3f s, %d requests, overhead %.3f ms per request, "
            "meters stored %d, protocol errors %d\n",
            r + 1, wall, wire, requests, overhead_ms, stored, rig.log.ErrorCount());
        best = std::min(best, overhead_ms);
    }
    std::printf("best overhead %.3f ms per request (target well under 1 ms)\n", best);
    return 0;
}
