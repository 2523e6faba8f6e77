// zentyl-cli table and export-asq on the example task, as an operator runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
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

// The code stays -1 when the shell could not be started or did not exit normally, which matches
// none of the exit codes expected below.
struct Output {
    int code = -1;
    std::string out;
};

// Runs zentyl-cli through the shell and waits for it. The arguments are pasted in as they are, so
// callers put single quotes round each path. Error output is dropped, which leaves only standard
// output in the result.
Output RunCli(const std::string& arguments) {
    const std::string command =
        std::string("'") + ZENTYL_CLI_PATH + "' " + arguments + " 2>/dev/null";
    Output result;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        // With an item size of 1, fread returns the number of bytes, so a short last block is kept
        // whole. Reading goes on to the end of the output before pclose, which waits for the child
        // and gives its status.
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            result.out.append(buf, n);
        const int status = ::pclose(p);
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

// Reads in binary so that CRLF line ends reach the comparison unchanged. A file that cannot be
// opened gives an empty string.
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
        // The name holds only the process id, so the tests of one process use the same folder in
        // turn; anything left by an earlier process with that id is cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A copy, so that loading can never touch the example in the source tree.
        for (const char* name : {"demo.dat", "plc2.dat"})
            fs::copy_file(fs::path(ZENTYL_EXAMPLES_DIR) / name, dir_ / name);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// An example task as zentyl-cli shows it: its table and the lines of its ASQ file after the
// header.
struct ExampleCase {
    // Becomes the suffix of the generated test names, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    const char* task;
    const char* table;
    // The count that follows "$|" in the ASQ header. Objects without data are included: Demo has
    // 4, though its last line carries only zeros.
    int asq_objects;
    const char* asq_lines;
};

// GoogleTest finds this by its name and argument type and prints the task's file name for a
// parameter; otherwise it would dump the bytes of the struct.
void PrintTo(const ExampleCase& c, std::ostream* os) {
    *os << c.task;
}

class CliExample : public CliTable, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(CliExample, PrintsItsTable) {
    const Output r = RunCli("table '" + (dir_ / GetParam().task).string() + "'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, GetParam().table);
}

TEST_P(CliExample, ExportsItsAsqFile) {
    // Not created beforehand: the export makes one missing level itself, while a missing parent
    // folder gives exit code 3, as UsageAndMissingTask checks.
    const fs::path out = dir_ / "asq";
    const Output r = RunCli("export-asq '" + (dir_ / GetParam().task).string() + "' --folder '" +
                            out.string() + "'");
    ASSERT_EQ(r.code, 0);
    ASSERT_FALSE(r.out.empty());
    // Standard output is the path of the written file and one closing newline, which is cut off
    // here. The check above keeps size() - 1 from wrapping round on empty output.
    const fs::path path = r.out.substr(0, r.out.size() - 1);
    EXPECT_EQ(path.parent_path(), out);
    EXPECT_TRUE(StartsWith(path.filename().string(), "999"));
    EXPECT_EQ(path.extension(), ".ASQ");
    const std::string bytes = FileBytes(path);
    EXPECT_EQ(bytes.substr(bytes.find("\r\n") + 2), GetParam().asq_lines);
    EXPECT_TRUE(StartsWith(bytes, "$|" + std::to_string(GetParam().asq_objects) + "|")) << bytes;
    EXPECT_TRUE(bytes.find("|999|\r\n") != std::string::npos);
}

// The expected numbers agree across both outputs. Demo meter 101 has 1290 + 0519 + 0 + 0 = 1809,
// exported as 00001809000, with three more digits. PLC-II mailbox 0012A0B1 has 1234.56 + 456.78 =
// 1691.34, and its two tariffs are exported in thousandths, as 1234560 and 456780. Lines without
// readings, other than the balance row's ----, carry 3 in the fourth field and zeros for date and
// time.
INSTANTIATE_TEST_SUITE_P(
    Examples, CliExample,
    ::testing::Values(
        // PLC-I meters with stored records of March and February 2024.
        ExampleCase{"Demo", "demo.dat",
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
                    "\t----\t----\t----\t----\r\n",
                    4,
                    "999|||0|01032024|000000|00001809000|000\r\n"
                    "999|||0|01032024|000000|00003331000|000\r\n"
                    "999|||0|01032024|000000|00001144000|000\r\n"
                    "999|||3|00000000|000000|000|000\r\n"},
        // The stored mailbox answers of every meter kind, decoded for the March 2024 columns
        // (loading numbers the network objects only, so the balance row has no number). The ASQ
        // file reads the answers to GET_ENERGY; a mailbox without them, or with day readings
        // only, gets the no-data string.
        ExampleCase{
            "PlcII", "plc2.dat",
            "№\tУзел\tАбонент\tТ1, март 2024\t\tТ2, март 2024\t\tСумма, март 2024\t\t"
            "Сумма за сутки\t\tМощность\t\tЧасы счётчика\t\tРеле\t\tТ1+Т2\r\n"
            "\t\t\tМарт 2024\t\tМарт 2024\t\tМарт 2024\t\tМарт 2024\t\tМарт 2024\t\t"
            "Март 2024\t\tМарт 2024\t\t\r\n"
            "1\t0012A0B1\tКузнецов П.А., кв. 11\t14.03 06:15\t1234.56\t14.03 06:15\t456.78\t"
            "14.03 06:15\t1691.34\t****\t14.03 06:15\t420.00\t14.03 06:10\t+ 0:00:07\t"
            "14.03 06:15\tВкл.\t1691.34\r\n"
            "2\t0012A0B2\tМорозова Е.В., кв. 12\t14.03 06:21\t2345.68\t14.03 06:21\t876.54\t"
            "14.03 06:21\t3222.22\t****\t14.03 06:22\t215.40\t14.03 06:20\t- 0:00:08\t"
            "14.03 06:22\tВыкл.\t3222.22\r\n"
            "3\t0012A0B3\tВолков Д.С., кв. 14\t****\t****\t****\t14.03 00:05\t1520.30\t****\t"
            "****\t****\t0.00\r\n"
            "4\t0012A0B4\tСоколова Н.И., кв. 15\t14.03 06:31\t987.65\t14.03 06:31\t123.46\t"
            "14.03 06:31\t1111.11\t****\t14.03 06:32\t3.27\t14.03 06:30\t+ 0:01:40\t****\t"
            "1111.11\r\n"
            "5\t0012A0B5\tПопов А.А., кв. 16\t14.03 06:48\t876.50\t14.03 06:48\t213.00\t"
            "14.03 06:48\t1089.50\t****\t****\t14.03 06:50\t13.03.2024 23:59:58\t****\t"
            "1089.50\r\n"
            "6\t0012A0B6\tНовиков С.П., кв. 17\t****\t****\t****\t****\t****\t****\t****\t"
            "0.00\r\n"
            "0\t----\tПодъезд 1, общий учёт\t----\t----\t----\t----\t----\t----\t----\t\r\n",
            7,
            "999|30011||0|14032024|061500|1234560|456780\r\n"
            "999|30012||0|14032024|062130|2345680|876540\r\n"
            "999|30014||3|00000000|000000|000|000\r\n"
            "999|30015||0|14032024|063145|987650|123460\r\n"
            "999|30016||0|14032024|064800|876500|213000\r\n"
            "999|30017||3|00000000|000000|000|000\r\n"
            "999|||----\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The exit codes tell the failures apart: 2 for a wrong command line, 1 for a task file that is
// not there, 3 for a failed export. An option alone does not replace the task name, and a second
// name is one too many, so both give 2.
TEST_F(CliTable, UsageAndMissingTask) {
    EXPECT_EQ(RunCli("table").code, 2);
    EXPECT_EQ(RunCli("table --aligned").code, 2);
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
