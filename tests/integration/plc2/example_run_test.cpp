// examples/plc2.dat end to end, as an operator runs it: zentyl-sim serves the example's network,
// zentyl-cli runs the task and writes the CSV file its settings ask for, and the saved task,
// `zentyl-cli table` and the CSV file show the readings the simulated meters gave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/exchange/hex.h"
#include "core/model/codepage.h"
#include "core/model/task_reader.h"
#include "sim/sim_network.h"
#include "tests/integration/cli/cli_copy.h"
#include "tests/integration/cli/run_program.h"
#include "tests/integration/plc1/sim_watch.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> out(hex.size() / 2);
    HexToBytes(hex, out.data(), static_cast<int>(out.size()));
    return out;
}

std::string Fixed2(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The cell of an energy column as the table must show it for this stored answer: the segment's
// stamp (day.month hour:minute), a tab and the tariff's reading in kWh. E-410: four groups of
// eight decimal digits after the code, hundredths; E-440: 32-bit values with the bytes in the
// order 2 3 0 1, Wh, in 16-byte blocks.
std::string EnergyCell(const std::string& protocol, const std::string& ans,
                       const std::string& timedate, int tariff) {
    const auto t = Bytes(timedate);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d.%02d %02d:%02d", t[3] + 1, t[4] + 1, t[2], t[1]);
    double value;
    if (protocol == "E-410") {
        value = std::stod(ans.substr(2 + 8 * static_cast<std::size_t>(tariff - 1), 8)) / 100;
    } else {
        const auto b = Bytes(ans);
        const std::size_t k = 16 * static_cast<std::size_t>(tariff - 1);
        value = (b[k + 2] + 256.0 * b[k + 3] + 65536.0 * b[k] + 16777216.0 * b[k + 1]) / 1000;
    }
    return std::string(stamp) + "\t" + Fixed2(value);
}

class Plc2Example : public ::testing::Test {
  protected:
    Plc2Example() : dir_(fs::temp_directory_path() / ("plc2_example_" + std::to_string(getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "csv");
        // A copy of the program with its own settings file beside it, asking for the CSV
        // export after each run (the settings live in the program's folder).
        CopyCliInto(ZENTYL_CLI_EXE, dir_ / "bin");
        std::ofstream(dir_ / "bin" / "Zentyl.ini", std::ios::binary)
            << "[AutoExportCSV]\r\nFOLDER=" << (dir_ / "csv").string() << "\r\n";
    }
    ~Plc2Example() override { fs::remove_all(dir_); }

    ProgramResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), cli_.string());
        return RunProgram(args, dir_);
    }

    fs::path dir_;
    fs::path cli_ = dir_ / "bin" / "zentyl-cli";
};

TEST_F(Plc2Example, RunAgainstTheSimulatorShowsTheSimulatedReadings) {
    const fs::path task = dir_ / "plc2.dat";
    const std::string original = FileBytes(fs::path(ZENTYL_EXAMPLES_DIR) / "plc2.dat");
    // The simulated network lives in the time the example's table shows, as in the demo.
    SimWatch watch(DateTime::FromCalendar({2024, 3, 28, 10, 0, 0, 0}));
    auto net = sim::SimNetwork::StartFromTaskText(Cp1251ToUtf8(original), watch.Options());
    const std::string pty = net->PtyPath("line1");
    std::string text = original;
    text.replace(text.find("PORT=COM1"), 9, "PORT=" + pty);
    std::ofstream(task, std::ios::binary) << text;

    const ProgramResult run = Cli({"run", "--ports", pty, task.string()});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Концентратор 3FFF, версия микропрограммы: '"), std::string::npos);
    EXPECT_NE(run.out.find("Концентратор 3FFF, показания часов/календаря: 10:00:"),
              std::string::npos)
        << run.out;

    // The saved task: every mailbox but the last holds the simulated meters' answers, stamped
    // in March 2024; the last one is still waiting.
    auto before = TNode::CreateRoot();
    auto after = TNode::CreateRoot();
    ReadContext read;
    ReadTree(*before, TaskFileLines(original), "OBJECTS", read);
    ReadTree(*after, TaskFileLines(ReadTaskFileBytes(task)), "OBJECTS", read);
    const TNode& was = *before->Child(0);
    const TNode& c = *after->Child(0);
    ASSERT_EQ(c.ChildCount(), was.ChildCount());
    int answered = 0;
    for (int m = 2; m < c.ChildCount(); ++m) {
        const TNode& mailbox = *c.Child(m);
        for (int s = 0; s < mailbox.ChildCount(); ++s) {
            const TNode& seg = *mailbox.Child(s);
            const std::string ans = seg.GetProp("ANS", "");
            const std::string stamp = seg.GetProp("TIMEDATE", "");
            EXPECT_EQ(seg.GetProp("REQ", ""), was.Child(m)->Child(s)->GetProp("REQ", ""));
            if (mailbox.GetProp("ADDR", "") == "0012A0B6") {
                EXPECT_TRUE(ans.empty()) << s;
                continue;
            }
            ++answered;
            ASSERT_EQ(stamp.size(), 12u) << mailbox.GetProp("ADDR", "") << "/" << s;
            EXPECT_EQ(stamp.substr(8), "0218") << "March 2024";
            EXPECT_NE(stamp, was.Child(m)->Child(s)->GetProp("TIMEDATE", ""));
        }
    }
    EXPECT_EQ(answered, 5 + 5 + 3 + 3 + 2);

    // The table shows those readings; the CSV file written after the run is the same table.
    const ProgramResult table = Cli({"table", task.string()});
    ASSERT_EQ(table.exit_code, 0) << table.err;
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < table.out.size();) {
        const std::size_t end = table.out.find("\r\n", at);
        rows.push_back(table.out.substr(at, end - at));
        at = end == std::string::npos ? table.out.size() : end + 2;
    }
    ASSERT_GE(rows.size(), 2u + 6u);
    struct Energy {
        int mailbox;  // child index under the concentrator
        int segment;  // the GET_ENERGY segment
        const char* protocol;
    };
    for (const Energy e : {Energy{2, 2, "E-410"}, Energy{3, 2, "E-440"}}) {
        const TNode& seg = *c.Child(e.mailbox)->Child(e.segment);
        const std::string& row = rows[static_cast<std::size_t>(e.mailbox)];
        for (int tariff : {1, 2}) {
            const std::string cell =
                EnergyCell(e.protocol, seg.GetProp("ANS", ""), seg.GetProp("TIMEDATE", ""), tariff);
            EXPECT_NE(row.find("\t" + cell + "\t"), std::string::npos) << cell << "\n" << row;
        }
    }
    EXPECT_NE(rows[7].find("6\t0012A0B6\tНовиков С.П., кв. 17\t****\t****"), std::string::npos)
        << rows[7];
    const std::string csv = Cp1251ToUtf8(FileBytes(dir_ / "csv" / "plc2.csv"));
    EXPECT_EQ(csv, table.out + "\r\n");
}

}  // namespace
}  // namespace zentyl::testing
