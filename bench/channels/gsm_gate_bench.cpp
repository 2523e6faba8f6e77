// The GSM gate benchmark: a whole run over the Qt serial port against zentyl-sim's AT modem,
// which connects the call to a simulated gate with one PLC-I concentrator and its meters. The
// call's GSM leg takes the wire time of 9600 bit/s, the gate's RS-485 leg that of 38400 bit/s.
// The program keeps up to POOL_SIZE requests in flight through the gate, so the two directions
// of the call and the gate's bus all work at once. The figure is the connected part of the call
// (from CONNECT to the end of the exchange) against the busiest of them:
//   the call's way back   = bytes from the gate x 10 / 9600
//   the call's way there  = bytes to the gate x 10 / 9600
//   the bus (one request at a time, both ways) = the carried frames (the call's bytes less
//                           9 bytes per Envelope) x 10 / 38400
// Target: wall / wire at most 1.10.
// Run: build/bench/channels/bench_gsm_gate [meters] [rounds]   (BENCH_LOG=1 prints the protocol)
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/run/session/run_session.h"
#include "core/run/task_loader.h"
#include "platform_qt/qt_serial_port.h"
#include "platform_qt/qt_tcp_client.h"
#include "sim/sim_network.h"

namespace {

constexpr int kCallSpeed = 9600;
constexpr int kBusSpeed = 38400;
constexpr const char* kNumber = "89000000002";

std::string GateTask(int meters) {
    std::string text =
        "OBJECTS\r\n"
        "\tTYPE=GSM_TERMINAL; SIM_LINE=line1; BAUDRATE=115200\r\n"
        "\t\tTYPE=GSM_GATE; NUMBER=" +
        std::string(kNumber) +
        "; MAXTIME=600000\r\n"
        "\t\t\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F02; MAXIDLE=300; CHILD.TYPE=PLC_I_METER\r\n";
    for (int m = 1; m <= meters; ++m)
        text += "\t\t\t\tADDR=" + std::to_string(m) + "\r\n";
    return text + "INTERFACE\r\nLOG\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zentyl;
    const int meters = argc > 1 ? std::atoi(argv[1]) : 50;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QCoreApplication qt(argc, argv);
    std::printf("%d PLC-I meters behind a GSM gate, call at %d bit/s, bus at %d bit/s, %d rounds\n",
                meters, kCallSpeed, kBusSpeed, rounds);
    const auto dir = std::filesystem::temp_directory_path() /
                     ("zentyl-gsm-bench-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(dir);
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const std::string task = GateTask(meters);
        std::ofstream(dir / "gsm.dat", std::ios::binary) << task;
        auto net = sim::SimNetwork::StartFromTaskText(task);
        HeadlessUi ui;
        AppContext app(SystemClock(), ui);
        app.ExeDir = dir;
        app.RecordRecentFiles = false;
        if (LoadTask(app, dir, "gsm.dat") != LoadOutcome::Loaded) return 1;
        RunState state;
        QtSerialPort port;
        QtPortLister lister;
        QtTcpClient tcp;
        // Inside every wait of the exchange: the first and the last one of the call.
        using Steady = std::chrono::steady_clock;
        Steady::time_point first{}, last{};
        long long sent_first = 0, sent_last = 0, received_first = 0, received_last = 0;
        const auto hook = [&] {
            if (state.CallStart.load() == 0) return;
            if (first == Steady::time_point{}) {
                first = Steady::now();
                sent_first = app.Counters.TotalSent;
                received_first = app.Counters.TotalReceived;
            }
            last = Steady::now();
            sent_last = app.Counters.TotalSent;
            received_last = app.Counters.TotalReceived;
        };
        int read = 0;
        app.Log.OnLine = [&read](const std::string& line) {
            read += line.find(", получено ") != std::string::npos;
            if (std::getenv("BENCH_LOG")) std::printf("%s\n", line.c_str());
        };
        RunSession session(app, state, ExchangePlatform{port, lister, tcp}, hook);
        session.PortOptions.replace = true;
        session.PortOptions.replacement = {net->PtyPath("line1")};
        const RunReport report = session.RunTask();
        const auto gate = net->GsmGate("line1", kNumber);
        const long long sent = sent_last - sent_first;
        const long long received = received_last - received_first;
        const long long call_bytes = sent + received;
        const int envelopes = gate ? 2 * (gate->forwarded + gate->queries + gate->settings) : 0;
        const long long bus_bytes = std::max(0LL, call_bytes - 9LL * envelopes);
        const double wire = std::max(
            {received * 10.0 / kCallSpeed, sent * 10.0 / kCallSpeed, bus_bytes * 10.0 / kBusSpeed});
        const double wall = std::chrono::duration<double>(last - first).count();
        std::printf(
            "round %d: %s, %d meters read, connected %.3f s, call bytes %lld, envelopes %d, wire "
            "%.3f s, "
            "ratio %.3f\n",
            r + 1, report.Outcome == RunOutcome::Passed ? "passed" : "NOT passed", read, wall,
            call_bytes, envelopes, wire, wall / wire);
        if (report.Outcome == RunOutcome::Passed) best = std::min(best, wall / wire);
    }
    std::filesystem::remove_all(dir);
    std::printf("best ratio %.3f (target <= 1.10)\n", best);
    return 0;
}
