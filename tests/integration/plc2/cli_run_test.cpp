// zentyl-cli run on PLC-II tasks as an operator starts it: a task file on disk, the simulated
// network's terminal named with --ports, the protocol on standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
}  // namespace zentyl::testing
