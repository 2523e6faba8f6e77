// zentyl-cli table and export-asq on the example task, as an operator runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "core/model/codepage.h"
#include "core/model/text.h"
#include "core/platform/date_time.h"

namespace zentyl {
namespace {

namespace fs = std::filesystem;

struct Output {
    int code = -1;
    std::string out;
};

Output RunCli(const std::string& arguments) {
    const std::string command =
        std::string("'") + ZENTYL_CLI_PATH + "' " + arguments + " 2>/dev/null";
    Output result;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            result.out.append(buf, n);
        const int status = ::pclose(p);
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class CliTable : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zentyl-cli-table-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A copy, so that loading can never touch the example in the source tree.
        fs::copy_file(fs::path(ZENTYL_EXAMPLES_DIR) / "demo.dat", dir_ / "demo.dat");
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(CliTable, PrintsTheExampleTable) {
    const Output r = RunCli("table '" + (dir_ / "demo.dat").string() + "'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "№\tСчётчик\tАбонент\tТ1, март 2024\t\tТ2, март 2024\t\tТ3, март 2024\t\t"
              "Т4, март 2024\t\tСумма, март 2024\t\tСумма, февраль 2024\t\r\n"
              "\t\t\tМарт 2024\t\tМарт 2024\t\tМарт 2024\t\tМарт 2024\t\tМарт 2024\t\t"
              "Февраль 2024\t\r\n"
              "1\t101\tИванов И.И., кв. 1\t01.03 00:00 (1)\t1290\t01.03 00:00 (1)\t0519\t"
              "01.03 00:00 (1)\t0000\t01.03 00:00 (1)\t0000\t"
              "01.03 00:00 (1)\t1809\t01.02 00:00 (1)\t1620\r\n"
              "2\t102\tПетрова А.С., кв. 2\t01.03 00:00 (1)\t0010\t01.03 00:00 (1)\t3301\t"
              "01.03 00:00 (1)\t0015\t01.03 00:00 (1)\t0005\t"
              "01.03 00:00 (1)\t3331\t01.02 00:00 (1)\t3025\r\n"
              "3\t103\tСидоренко Ю.В., кв. 3\t01.03 00:00 (1)\t0848\t01.03 00:00 (1)\t0208\t"
              "01.03 00:00 (1)\t0070\t01.03 00:00 (1)\t0018\t"
              "01.03 00:00 (1)\t1144\t01.02 00:00 (1)\t0970\r\n"
              "4\t104\tОбщий учёт, подъезд 1\t----\t----\t----\t----\t----\t----\t----\t----"
              "\t----\t----\t----\t----\r\n");
}

TEST_F(CliTable, ExportsTheAsqFile) {
    const fs::path out = dir_ / "asq";
    const Output r =
        RunCli("export-asq '" + (dir_ / "demo.dat").string() + "' --folder '" + out.string() + "'");
    ASSERT_EQ(r.code, 0);
    ASSERT_FALSE(r.out.empty());
    const fs::path path = r.out.substr(0, r.out.size() - 1);
    EXPECT_EQ(path.parent_path(), out);
    EXPECT_TRUE(StartsWith(path.filename().string(), "999"));
    EXPECT_EQ(path.extension(), ".ASQ");
    const std::string bytes = FileBytes(path);
    const std::string body = bytes.substr(bytes.find("\r\n") + 2);
    EXPECT_EQ(body,
              "999|||0|01032024|000000|00001809000|000\r\n"
              "999|||0|01032024|000000|00003331000|000\r\n"
              "999|||0|01032024|000000|00001144000|000\r\n"
              "999|||3|00000000|000000|000|000\r\n");
    EXPECT_TRUE(StartsWith(bytes, "$|4|")) << bytes;
    EXPECT_TRUE(bytes.find("|999|\r\n") != std::string::npos);
}

TEST_F(CliTable, UsageAndMissingTask) {
    EXPECT_EQ(RunCli("table").code, 2);
    EXPECT_EQ(RunCli("export-asq").code, 2);
    EXPECT_EQ(RunCli("export-asq a b").code, 2);
    EXPECT_EQ(RunCli("table '" + (dir_ / "missing.dat").string() + "'").code, 1);
    // A folder that cannot be made is a failed export, not a success.
    EXPECT_EQ(RunCli("export-asq '" + (dir_ / "demo.dat").string() + "' --folder '" +
                     (dir_ / "no" / "such").string() + "'")
                  .code,
              3);
}

}  // namespace
}  // namespace zentyl
