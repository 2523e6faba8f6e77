// The PLC-II survey benchmark: zentyl-sim runs in-process with a generated network of 2,000
// nodes (SIM_GENERATE) on a pseudo-terminal that takes the real wire time of every byte at
// 38400 bit/s, and the whole local session reads it over the Qt serial port: search, probe,
// GET_NODE_LIST and GET_NODE_TREE (pages of 32 nodes, then a mark question per node and a
// parent question per node of the tree), saving the List, Tree and Drops files, close.
//   wall / (bytes on the line x 10 / speed + the probe's fixed wait)    target <= 1.10
// Then SaveNetworkFiles alone on the lists of that survey, repeated.    target well under 0.1 s
// Run: build/bench/plc2/bench_plc2_survey [nodes] [rounds]
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/channels/local_session.h"
#include "core/model/node.h"
#include "core/plc2/network_survey.h"
#include "core/plc2/structure_files.h"
#include "sim/sim_network.h"
#include "tests/support/real_channels.h"

namespace {

using namespace zentyl;
using Seconds = std::chrono::duration<double>;

constexpr int kSpeed = 38400;
constexpr int kProbeWaitMs = 200;  // MAXIDLE default: the probe's plain sleep

struct Round {
    double wall_s = 0;
    long long bytes = 0;
    long long answers = 0;
    double lateness_s = 0;  // the simulator's own delay of the answers, in total
    std::size_t listed = 0, parents = 0, marked = 0;
    int errors = 0;
};

class Survey : zentyl::testing::RealChannels {
  public:
    explicit Survey(std::filesystem::path dir) { ctx.task_dir = std::move(dir); }

    Round Run(int nodes) {
        auto net = sim::SimNetwork::StartFromTaskText(
            "OBJECTS\r\n\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; SIM_GENERATE=" +
            std::to_string(nodes) + "\r\n");
        root = TNode::CreateRoot();
        concentrator = TNode::Create(*root);
        concentrator->SetPropsText("TYPE=PLC_II_CONCENTRATOR\nADDR=3F01");
        const std::string size = "SIZE=" + std::to_string(nodes);
        TNode::Create(*concentrator)->SetPropsText("TYPE=COMMAND\nRUN=GET_NODE_LIST\n" + size);
        TNode::Create(*concentrator)->SetPropsText("TYPE=COMMAND\nRUN=GET_NODE_TREE\n" + size);
        lists.Clear(true);
        PortState ports;
        ports.PortList = {net->PtyPath("line1")};
        ports.PortRangeLast = 0;

        const auto start = std::chrono::steady_clock::now();
        RunLocalPlcIIConcentrators(ctx, ports, *root);
        Round r;
        r.wall_s = Seconds(std::chrono::steady_clock::now() - start).count();
        const sim::LineCounters line = net->Counters("line1");
        r.bytes = line.bytes_received + line.bytes_sent;
        r.answers = line.frames_answered;
        r.lateness_s = static_cast<double>(line.answer_lateness_ns) / 1e9;
        r.listed = lists.NodeList.size();
        r.parents = lists.ParentList.size();
        r.marked = lists.MarkedNodes.size();
        r.errors = log.ErrorCount();
        return r;
    }

    // SaveNetworkFiles on what the last round found, `times` times; the times in seconds.
    std::vector<double> Save(int times) {
        std::vector<double> t;
        for (int i = 0; i < times; ++i) {
            const auto start = std::chrono::steady_clock::now();
            SaveNetworkFiles(ctx, *concentrator);
            t.push_back(Seconds(std::chrono::steady_clock::now() - start).count());
        }
        return t;
    }

    // The files' content alone (no file system), `times` times; the times in seconds.
    std::vector<double> Make(int times) {
        std::vector<double> t;
        for (int i = 0; i < times; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const NetworkFiles files = MakeNetworkFiles(lists, {"FFFF3F01"});
            const std::size_t bytes = StructureFileBytes(files.list).size() +
                                      StructureFileBytes(files.tree).size() +
                                      StructureFileBytes(files.drops).size();
            t.push_back(Seconds(std::chrono::steady_clock::now() - start).count());
            if (bytes == 0) t.back() = 0;
        }
        return t;
    }

  private:
    PlcIIRunLists lists;
    PlcIIContext ctx{conveyor, lists};
    std::unique_ptr<TNode> root;
    TNode* concentrator = nullptr;
};

double WireSeconds(long long bytes) {
    return static_cast<double>(bytes) * 10.0 / kSpeed + kProbeWaitMs / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int nodes = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    QCoreApplication app(argc, argv);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("zentyl-bench-survey-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "D-L-T");
    std::printf("generated network of %d nodes at %d bit/s, no device latency, %d rounds\n", nodes,
                kSpeed, rounds);
    Survey survey(dir);
    double best = 1e9;
    for (int r = 1; r <= rounds; ++r) {
        const Round f = survey.Run(nodes);
        const double wire = WireSeconds(f.bytes);
        std::printf(
            "round %d: wall %.3f s, wire %.3f s (%lld bytes + %d ms probe wait), ratio %.3f; "
            "listed %zu, parents %zu, marked %zu, protocol errors %d; %lld answers, the "
            "simulator late by %.3f ms each\n",
            r, f.wall_s, wire, f.bytes, kProbeWaitMs, f.wall_s / wire, f.listed, f.parents,
            f.marked, f.errors, f.answers, f.answers ? f.lateness_s * 1e3 / f.answers : 0.0);
        best = std::min(best, f.wall_s / wire);
    }
    std::printf("best ratio %.3f (target <= 1.10)\n", best);

    const auto print = [](const char* what, std::vector<double> t) {
        std::sort(t.begin(), t.end());
        std::printf("%s: median %.2f ms, fastest %.2f ms, slowest %.2f ms\n", what,
                    t[t.size() / 2] * 1e3, t.front() * 1e3, t.back() * 1e3);
    };
    std::printf("%d nodes (target for SaveNetworkFiles: well under 100 ms):\n", nodes);
    print("  SaveNetworkFiles (List, Tree, Drops, each through a temporary file, synced, renamed)",
          survey.Save(21));
    print("  of which the files' content (MakeNetworkFiles and the bytes)", survey.Make(21));
    std::filesystem::remove_all(dir);
    return 0;
}
