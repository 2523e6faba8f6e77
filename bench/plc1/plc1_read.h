#pragma once
// The PLC-I read benchmark's work, shared by its forms (the Qt port on a pseudo-terminal, the
// Win32 port on a COM port): 300 meters (GET_M_STACK) read through the whole local session,
// search, probe, exchange with one request in flight, close. The figure is
//   wall time / (bytes on the line x 10 / speed + the probe's fixed wait)
// and shows what the program adds on top of the line.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/model/node.h"
#include "core/platform/ui.h"
#include "core/run/session/engine.h"
#include "tests/support/program_rig.h"

namespace zentyl::bench {

constexpr int kSpeed = 38400;
constexpr int kProbeWaitMs = 200;  // MAXIDLE default: the probe's plain sleep
constexpr const char* kConcentratorAddr = "2F01";

struct ReadFigures {
    double wall_s = 0;
    int stored = 0;
    int errors = 0;
};

// The network the simulator must serve for it: one concentrator with meters 1..meters.
inline std::string SimulatedNetwork(int meters) {
    return std::string("OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR; ADDR=") + kConcentratorAddr +
           "; SIM_METERS=1-" + std::to_string(meters) + "\r\n";
}

// The program state and the exchange a round reads through, on the machine's clock and the given
// port and client.
template <class PortType, class TcpType>
using ReadRig = testing::ProgramRig<testing::RealTimeClock, PortType, TcpType, HeadlessUi>;

// The port list is given, so the machine's ports are never asked for.
class NoPortLister : public SerialPortLister {
  public:
    std::vector<std::string> ListPorts() override { return {}; }
};

// Reads every meter once through `port_name`, with the channel entry the engine's start-up
// gives every program.
template <class PortType, class TcpType>
ReadFigures ReadMeters(ReadRig<PortType, TcpType>& rig, const std::string& port_name, int meters) {
    auto root = TNode::CreateRoot();
    TNode* c = TNode::Create(*root);
    c->SetPropsText(std::string("TYPE=PLC_I_CONCENTRATOR\nADDR=") + kConcentratorAddr);
    for (int m = 1; m <= meters; ++m)
        TNode::Create(*c)->SetPropsText("TYPE=PLC_I_METER\nADDR=" + std::to_string(m));

    PortState ports;
    ports.PortList = {port_name};
    ports.PortRangeLast = 0;
    NoPortLister lister;
    const PortListOptions options;
    PlcIIRunLists plc2_lists;
    RunState state;
    const EngineExchange exchange{rig.conveyor, lister, ports, options, plc2_lists, state};
    const ChannelEntries channels = SetUpEngine(rig.app, &exchange);

    const auto start = std::chrono::steady_clock::now();
    channels.RunLocalPlcIConcentrators(*root);
    const auto end = std::chrono::steady_clock::now();

    ReadFigures f;
    f.wall_s = std::chrono::duration<double>(end - start).count();
    for (int m = 0; m < c->ChildCount(); ++m)
        f.stored += !c->Child(m)->GetProp("BINDATA", "").empty();
    f.errors = rig.app.Log.ErrorCount();
    return f;
}

// Wire time of the bytes plus the probe's wait.
inline double WireSeconds(long long bytes) {
    return static_cast<double>(bytes) * 10.0 / kSpeed + kProbeWaitMs / 1000.0;
}

inline void PrintRound(int round, const ReadFigures& f, long long bytes) {
    const double wire = WireSeconds(bytes);
    std::printf(
        "round %d: wall %.3f s, wire %.3f s (%lld bytes + %d ms probe wait), ratio %.3f, "
        "meters stored %d, protocol errors %d\n",
        round, f.wall_s, wire, bytes, kProbeWaitMs, f.wall_s / wire, f.stored, f.errors);
}

}  // namespace zentyl::bench
