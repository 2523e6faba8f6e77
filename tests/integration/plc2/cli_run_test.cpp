// zentyl-cli run on PLC-II tasks as an operator starts it: a task file on disk, the simulated
// network's terminal named with --ports, the protocol on standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/codepage.h"
#include "sim/sim_network.h"
#include "tests/integration/cli/run_program.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

class Plc2CliTest : public ::testing::Test {
  protected:
    Plc2CliTest() : dir_(fs::temp_directory_path() / ("plc2_cli_" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
    }
    ~Plc2CliTest() override { fs::remove_all(dir_); }

    fs::path WriteTask(const std::string& name, const std::string& objects) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            << Utf8ToCp1251("OBJECTS\r\n" + objects + "INTERFACE\r\nLOG\r\n");
        return path;
    }
    std::string ReadUtf8(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return Cp1251ToUtf8(s.str());
    }
    ProgramResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), ZENTYL_CLI_EXE);
        return RunProgram(args, dir_);
    }

    fs::path dir_;
};

// A top-level PLC_II_CONCENTRATOR is searched for like a PLC-I one (it used to be skipped).
TEST_F(Plc2CliTest, SecondGenerationConcentratorIsSearchedFor) {
    auto net = sim::SimNetwork::StartFromTaskText("OBJECTS\r\n");
    const fs::path task = WriteTask("absent.dat", "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01\r\n");
    const ProgramResult r = Cli({"run", "--ports", net->PtyPath("line1"), task.string()});
    EXPECT_NE(r.out.find("Начинаем поиск концентратора 3F01."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ОШИБКА ... Концентратор 3F01 не обнаружен."), std::string::npos);
    EXPECT_NE(ReadUtf8(task).find("Концентратор 3F01 не обнаружен."), std::string::npos);
}

TEST_F(Plc2CliTest, HelpExplainsTheHeldKeys) {
    const ProgramResult help = Cli({"run", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const char* option : {"--shift, --load-mailbox-requests", "--ctrl, --read-missing-answers",
                               "--m, --monthly-segments"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const fs::path task = WriteTask("keys.dat", "");
    for (const char* option : {"--shift", "--read-missing-answers", "--m"}) {
        EXPECT_NE(Cli({"run", option, "--ports", "/dev/zentyl-none", task.string()}).exit_code, 2)
            << option;
    }
}

// The survey example as an operator runs it: zentyl-sim serves the network the task itself
// describes, and the run leaves the structure files beside the task.
TEST_F(Plc2CliTest, NetworkSurveyExampleWritesTheStructureFiles) {
    const fs::path task = dir_ / "plc2-network.dat";
    fs::copy_file(fs::path(ZENTYL_EXAMPLES) / "plc2-network.dat", task);
    auto net = sim::SimNetwork::StartFromTaskFile(task);
    const ProgramResult r = Cli({"run", "--ports", net->PtyPath("line1"), task.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("ОШИБКА"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Концентратор 3F01, сохраняем список из 40 узлов в файл 'List-3F01.txt.'"),
              std::string::npos)
        << r.out;
    const auto count_lines = [](const std::string& text) {
        return std::count(text.begin(), text.end(), '\n');
    };
    const std::string list = ReadUtf8(dir_ / "D-L-T" / "List-3F01.txt");
    const std::string tree = ReadUtf8(dir_ / "D-L-T" / "Tree-3F01.txt");
    const std::string drops = ReadUtf8(dir_ / "D-L-T" / "Drops-3F01.txt");
    EXPECT_EQ(count_lines(list), 40);
    EXPECT_EQ(count_lines(tree) + count_lines(drops), 40);
    EXPECT_NE(tree.find("\t"), std::string::npos);
    // Every node of the list is in the simulated network.
    const sim::Plc2State state = net->Plc2States("line1").at(0);
    for (std::uint32_t id : state.node_list) {
        char name[9];
        std::snprintf(name, sizeof name, "%08X", id);
        EXPECT_NE(list.find(name), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace zentyl::testing
