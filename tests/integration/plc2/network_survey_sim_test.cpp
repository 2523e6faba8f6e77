// Network surveys and structure files over the real Qt serial port against zentyl-sim: the
// List, Tree and Drops files of a survey against the network the simulator was given, the
// same files loaded back into a fresh concentrator, and nodes registered at two concentrators.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "core/channels/local_session.h"
#include "core/model/node.h"
#include "core/plc2/answer_view.h"
#include "sim/sim_network.h"
#include "tests/support/protocol_lines.h"
#include "tests/support/real_channels.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

// A network as the test knows it: each node's parent (none: no parent) and its mark.
struct Topology {
    std::uint16_t address = 0x3F01;
    std::vector<std::uint32_t> order;  // registration order
    std::map<std::uint32_t, std::optional<std::uint32_t>> parent;
    std::set<std::uint32_t> marked;

    std::uint32_t Root() const { return 0xFFFF0000u | address; }
};

// What the files must hold, worked out here from the topology: every node in ascending
// order; the tree from the concentrator down, children in ascending order under their
// parent; the nodes without a way to the concentrator.
struct Files {
    std::string list, tree, drops;
};

Files ExpectedFiles(const Topology& t) {
    std::map<std::uint32_t, std::vector<std::uint32_t>> children;
    for (const auto& [id, parent] : t.parent) {
        if (parent) children[*parent].push_back(id);
    }
    const auto line = [&t](std::uint32_t id) {
        return Hex8(id) + (t.marked.count(id) ? " +" : "") + "\r\n";
    };
    Files f;
    std::set<std::uint32_t> placed;
    std::function<void(std::uint32_t, int)> walk = [&](std::uint32_t id, int level) {
        f.tree += std::string(static_cast<std::size_t>(level), '\t') + line(id);
        placed.insert(id);
        for (std::uint32_t child : children[id])
            walk(child, level + 1);
    };
    for (std::uint32_t top : children[t.Root()])
        walk(top, 0);
    for (const auto& [id, parent] : t.parent) {
        f.list += line(id);
        if (!placed.count(id)) f.drops += line(id);
    }
    return f;
}

// Forty nodes a few levels deep, some marked, one without a parent and its child, one whose
// parent is not registered; registered in an order of their own.
Topology FortyNodes() {
    Topology t;
    std::vector<std::uint32_t> ids;
    for (std::uint32_t k = 0; k < 40; ++k)
        ids.push_back(0x0012A000u + k * 7);
    for (std::size_t k = 0; k < ids.size(); ++k) {
        std::optional<std::uint32_t> parent;
        if (k < 4) {
            parent = t.Root();
        } else if (k == 36) {
            parent = std::nullopt;
        } else if (k == 37) {
            parent = ids[36];
        } else if (k == 38) {
            parent = 0x00ABCDEF;
        } else {
            parent = ids[(k * 37 + 11) % k];
        }
        t.parent[ids[k]] = parent;
        if (k % 5 == 0) t.marked.insert(ids[k]);
    }
    for (std::size_t k = 0; k < ids.size(); ++k)
        t.order.push_back(ids[(k * 17) % ids.size()]);
    return t;
}

// The simulator's description: one MAILBOX per node with its parent table and mark.
std::string SimObjects(const Topology& t, const std::string& keys = "") {
    std::string text =
        "\tTYPE=PLC_II_CONCENTRATOR; ADDR=" + Hex8(t.address).substr(4) + keys + "\r\n";
    for (std::uint32_t id : t.order) {
        const auto& parent = t.parent.at(id);
        // A second parent in the table must not change the tree: GET_PARENT names the first.
        std::string table = parent ? Hex8(*parent) : "NONE";
        if (parent && *parent != t.Root()) table += "+ROOT";
        text += "\t\tTYPE=MAILBOX; ADDR=" + Hex8(id) + "; SIM_PARENT=" + table +
                (t.marked.count(id) ? "; SIM_MARK=YES" : "") + "\r\n";
    }
    return text;
}

class SurveySimTest : public ::testing::Test, protected RealChannels, protected ProtocolLines {
  protected:
    SurveySimTest()
        : dir(fs::temp_directory_path() /
              ("zentyl-survey-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(dir);
        fs::create_directories(dir / "D-L-T");
        CollectFrom(log);
        ctx.task_dir = dir;
    }
    ~SurveySimTest() override { fs::remove_all(dir); }

    std::unique_ptr<sim::SimNetwork> StartSim(const std::string& objects) {
        sim::SimOptions options;
        options.wall = [] { return DateTime::FromCalendar({2026, 3, 14, 10, 7, 0, 0}); };
        return sim::SimNetwork::StartFromTaskText("OBJECTS\r\n" + objects, std::move(options));
    }
    // A new run of the program's task (a fresh tree and lists) through the line's terminal.
    TNode* NewTask() {
        root = TNode::CreateRoot();
        lists.Clear(true);
        lines.clear();
        return root.get();
    }
    TNode* Add(TNode& parent, const std::string& props) {
        TNode* node = TNode::Create(parent);
        node->SetPropsText(props);
        node->Level = parent.Level + 1;
        return node;
    }
    void Run(const sim::SimNetwork& net) {
        ports.PortList = {net.PtyPath("line1")};
        ports.PortRangeFirst = 0;
        ports.PortRangeLast = 0;
        RunLocalPlcIIConcentrators(ctx, ports, *root);
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir / "D-L-T" / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void ExpectFiles(const Files& expected, const std::string& address) {
        EXPECT_EQ(Read("List-" + address + ".txt"), expected.list);
        EXPECT_EQ(Read("Tree-" + address + ".txt"), expected.tree);
        EXPECT_EQ(Read("Drops-" + address + ".txt"), expected.drops);
    }

    fs::path dir;
    PlcIIRunLists lists;
    PlcIIContext ctx{conveyor, lists};
    PortState ports;
    std::unique_ptr<TNode> root = TNode::CreateRoot();
};

TEST_F(SurveySimTest, SurveyFilesMatchTheSimulatedNetworkAndLoadBackIntoAFreshConcentrator) {
    const Topology topology = FortyNodes();
    const Files expected = ExpectedFiles(topology);
    ASSERT_GT(std::count(expected.tree.begin(), expected.tree.end(), '\t'), 40);

    Files surveyed;
    {
        auto net = StartSim(SimObjects(topology));
        TNode* c = Add(*NewTask(), "TYPE=PLC_II_CONCENTRATOR\nADDR=3F01");
        Add(*c, "TYPE=COMMAND\nRUN=GET_NODE_LIST\nSIZE=64");
        Add(*c, "TYPE=COMMAND\nRUN=GET_NODE_TREE\nSIZE=64");
        Run(*net);
        ExpectFiles(expected, "3F01");
        EXPECT_EQ(Count("ОШИБКА"), 0) << Dump();
        EXPECT_EQ(Count("Концентратор 3F01, получена страница #0 со списком из 32 узлов."), 2);
        EXPECT_EQ(Count("Концентратор 3F01, получена страница #1 со списком из 8 узлов."), 2);
        EXPECT_EQ(Count("Концентратор 3F01, сохраняем список из 40 узлов в файл 'List-3F01.txt.'"),
                  1)
            << Dump();
        EXPECT_EQ(Count("Концентратор 3F01, узел 0012A0FC: родительский узел отсутствует."), 1);
        EXPECT_EQ(Count("Концентратор 3F01, узел 0012A10A: родительский узел 00ABCDEF."), 1);
        surveyed = {Read("List-3F01.txt"), Read("Tree-3F01.txt"), Read("Drops-3F01.txt")};
    }

    // A fresh concentrator without nodes: the list registers every node with its mark, the
    // tree links them, and a survey in the same session finds the same network.
    auto fresh = StartSim("\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01\r\n");
    TNode* c = Add(*NewTask(), "TYPE=PLC_II_CONCENTRATOR\nADDR=3F01\nMAXIDLE=500");
    Add(*c, "TYPE=COMMAND\nRUN=REGISTER_NODE_LIST");
    Add(*c, "TYPE=COMMAND\nRUN=CONNECT_NODE_TREE");
    Add(*c, "TYPE=COMMAND\nRUN=GET_NODE_TREE\nSIZE=64");
    Run(*fresh);
    EXPECT_EQ(Count("ОШИБКА"), 0) << Dump();
    ExpectFiles(expected, "3F01");
    EXPECT_EQ(Read("Tree-3F01.txt"), surveyed.tree);

    const sim::Plc2State state = fresh->Plc2States("line1").at(0);
    EXPECT_EQ(state.node_list.size(), topology.parent.size());
    EXPECT_EQ(std::set<std::uint32_t>(state.marked.begin(), state.marked.end()), topology.marked);
    for (const auto& [id, parent] : topology.parent) {
        const std::vector<std::uint32_t>& table = state.parents.at(id);
        // Nodes without a way to the concentrator are only registered.
        if (expected.drops.find(Hex8(id)) != std::string::npos) {
            EXPECT_TRUE(table.empty()) << Hex8(id);
        } else {
            EXPECT_EQ(table, std::vector<std::uint32_t>{*parent}) << Hex8(id);
        }
    }
}

// A made-up network of 300 nodes: the files hold exactly what the simulator says it has.
TEST_F(SurveySimTest, GeneratedNetworkIsSurveyedExactly) {
    auto net = StartSim("\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F02; SIM_GENERATE=300:seed=5\r\n");
    TNode* c = Add(*NewTask(), "TYPE=PLC_II_CONCENTRATOR\nADDR=3F02");
    Add(*c, "TYPE=COMMAND\nRUN=GET_NODE_TREE\nSIZE=300");
    Run(*net);
    const sim::Plc2State state = net->Plc2States("line1").at(0);
    Topology t;
    t.address = 0x3F02;
    for (const auto& [id, table] : state.parents) {
        t.parent[id] = table.empty() ? std::nullopt : std::optional<std::uint32_t>(table.front());
    }
    t.marked.insert(state.marked.begin(), state.marked.end());
    ASSERT_EQ(t.parent.size(), 300u);
    const Files expected = ExpectedFiles(t);
    EXPECT_FALSE(expected.drops.empty());
    ExpectFiles(expected, "3F02");
    EXPECT_EQ(Count("ОШИБКА"), 0) << Dump();
}

// Nodes answer their configuration only through the concentrator whose network they are in;
// ERASE_DUPLICATES then deletes them where they are registered in vain.
TEST_F(SurveySimTest, DuplicatesAcrossTwoConcentratorsAreFoundAndErased) {
    auto net = StartSim(
        "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; SIM_NODES=0012A0B1-0012A0B3:E-440\r\n"
        "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F02\r\n"
        "\t\tTYPE=MAILBOX; ADDR=0012A0B3; SIM_NODE=FOREIGN\r\n"
        "\t\tTYPE=MAILBOX; ADDR=0012A0C1\r\n"
        "\t\tTYPE=MAILBOX; ADDR=0012A0B1; SIM_NODE=FOREIGN\r\n");
    TNode* task = NewTask();
    Add(*Add(*task, "TYPE=PLC_II_CONCENTRATOR\nADDR=3F01"),
        "TYPE=COMMAND\nRUN=GET_DUPLICATES\nSIZE=32");
    Add(*Add(*task, "TYPE=PLC_II_CONCENTRATOR\nADDR=3F02"),
        "TYPE=COMMAND\nRUN=GET_DUPLICATES\nSIZE=32");
    TNode* eraser = Add(*task, "TYPE=PLC_II_CONCENTRATOR\nADDR=3F02");
    Add(*eraser, "TYPE=COMMAND\nRUN=ERASE_DUPLICATES");
    Run(*net);
    EXPECT_EQ(lists.DuplicatesList,
              (std::vector<std::string>{"0012A0B1= 3F01T 3F02R", "0012A0B2= 3F01T",
                                        "0012A0B3= 3F01T 3F02R", "0012A0C1= 3F02T"}))
        << Dump();
    EXPECT_EQ(Count("Концентратор 3F02, конфигурация узла 0012A0B3 неизвестна"), 1);
    EXPECT_EQ(Count("Концентратор 3F01, получена конфигурация узла 0012A0B3: Rev."), 1);
    EXPECT_EQ(Count("Концентратор 3F02: узел 0012A0B3 удалён."), 1) << Dump();
    EXPECT_EQ(Count("Концентратор 3F02: узел 0012A0B1 удалён."), 1);
    EXPECT_EQ(Count("ОШИБКА"), 0) << Dump();
    ASSERT_EQ(eraser->ChildCount(), 3);
    EXPECT_EQ(eraser->Child(1)->GetProp("HOST", ""), "3F02");
    const auto states = net->Plc2States("line1");
    EXPECT_EQ(states.at(0).node_list,
              (std::vector<std::uint32_t>{0x0012A0B1, 0x0012A0B2, 0x0012A0B3}));
    EXPECT_EQ(states.at(1).node_list, std::vector<std::uint32_t>{0x0012A0C1});
}

// Pages that end in part of an ID and parent answers behind line noise: the files are the
// same as on a clean line.
TEST_F(SurveySimTest, UntidyLineGivesTheSameFiles) {
    const Topology topology = FortyNodes();
    auto net = StartSim(
        SimObjects(topology, "; SIM_FAULT=out_of_range@GET_NL_PAGE, noise:7@GET_PARENT/3"));
    TNode* c = Add(*NewTask(), "TYPE=PLC_II_CONCENTRATOR\nADDR=3F01");
    Add(*c, "TYPE=COMMAND\nRUN=GET_NODE_TREE\nSIZE=64");
    Run(*net);
    ExpectFiles(ExpectedFiles(topology), "3F01");
    EXPECT_EQ(Count("Концентратор 3F01, получена страница #1 со списком из 8 узлов."), 1);
    EXPECT_EQ(Count("ОШИБКА"), 0) << Dump();
}

}  // namespace
}  // namespace zentyl::testing
