// zentyl-cli inventory and resave, run as the real program on temporary copies of task files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "core/model/codepage.h"
#include "core/model/file_io.h"
#include "core/model/text.h"
#include "tests/integration/cli/run_program.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl {
namespace {

// Runs the built program on task files in a temporary folder. The scratch subfolder receives the
// captured output, and SetUp has to create it because RunProgram creates files there but no
// folders.
class Cli : public testing::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directories(dir_ / "scratch");
    }
    // The program path goes in front because RunProgram takes the first argument as the file to
    // start. The list is passed by value, so the caller's copy stays as it was.
    testing::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), ZENTYL_CLI);
        return testing::RunProgram(args, dir_ / "scratch");
    }
    std::string Task(const char* name) { return (dir_ / name).string(); }
};

// CHILD.TYPE on the concentrator gives both indented ADDR lines their meter type, so the inventory
// must find one concentrator and two meters. The Cyrillic protocol line makes the tests cover the
// code page conversion too.
const char* const kWorkedExample =
    "// example task\r\n"
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=1; PORT=COM1; CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=101\r\n"
    "\t\tADDR=102; GROUP=A\r\n"
    "\r\n"
    "INTERFACE\r\n"
    "\tTYPE=OPTIONS; SHOW_NOT_FOUND=NO\r\n"
    "\tTYPE=TABLE\r\n"
    "\t\tTYPE=COLUMN; TITLE=N; VALUE=NUM\r\n"
    "LOG\r\n"
    "\tfirst protocol line\r\n"
    "\tвторая строка\r\n";

TEST_F(Cli, InventoryPrintsTheInventoryThenTheStoredProtocol) {
    Put("task.dat", kWorkedExample);
    const auto r = Run({"inventory", Task("task.dat")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string path = Task("task.dat");
    // The total of 3 is 1 concentrator plus 2 meters. The stored protocol follows the closing
    // line, with its leading tabs removed and plain line feeds as line ends.
    EXPECT_EQ(r.out, "Анализ файла '" + path +
                         "' начат.\n"
                         "Обнаружено различных объектов: 3, в том числе:\n"
                         "   GSM-терминалов: 0.\n   \tGSM-шлюзов: 0.\n   \tGSM-модемов: 0.\n"
                         "   GPRS/TCP-шлюзов: 0.\n   GPRS/TCP-модемов: 0.\n"
                         "   PLC-I концентраторов: 1.\n   \tPLC-I счётчиков: 2.\n"
                         "   PLC-II концентраторов: 0.\n   \tPLC-II узлов: 0.\n"
                         "Анализ файла '" +
                         path +
                         "' закончен.\n"
                         "first protocol line\nвторая строка\n");
    EXPECT_EQ(Get("task.dat"), kWorkedExample);  // inventory never writes the task
}

// One unusable task file: name becomes the suffix of the test name, and reason is a piece of the
// message that must appear on stderr.
struct BadTask {
    const char* name;
    // Created as a folder when it ends with "/", as a named pipe when it ends with "|", sparse
    // and huge for "huge.dat".
    const char* file;
    const char* reason;
};

class CliBadTask : public Cli, public ::testing::WithParamInterface<BadTask> {};

TEST_P(CliBadTask, BothCommandsFailWithOneLineReason) {
    const BadTask& c = GetParam();
    // The marker at the end is cut off before anything is created, so "pipe.dat|" becomes
    // pipe.dat. The absent.dat case takes no branch and therefore creates nothing.
    std::string file = c.file;
    if (file.back() == '/') {
        file.pop_back();
        std::filesystem::create_directories(dir_ / file);
    } else if (file.back() == '|') {
        file.pop_back();
        // Opening a pipe for reading normally blocks until a writer appears, so the program has to
        // look at the kind of file first or this test would hang.
        ASSERT_EQ(::mkfifo((dir_ / file).c_str(), 0600), 0);
    } else if (file == "huge.dat") {
        // The temporary stream closes the file at the end of this statement, before the resize
        // stretches it to 1,073,741,825 bytes, one more than 1 GiB.
        std::ofstream(dir_ / file) << "OBJECTS\r\n";
        std::filesystem::resize_file(dir_ / file, (std::uintmax_t{1} << 30) + 1);
    }
    for (const char* command : {"inventory", "resave"}) {
        const auto r = Run({command, Task(file.c_str())});
        EXPECT_EQ(r.exit_code, 1) << command;
        EXPECT_EQ(r.out, "");
        // Exactly one line feed on stderr means the reason fits on one line; stdout must stay
        // empty, so a failed inventory leaves no partial report.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

// The names become part of the gtest test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CliBadTask,
                         ::testing::Values(BadTask{"Missing", "absent.dat", "не существует"},
                                           BadTask{"Folder", "folder.dat/", "это не обычный файл"},
                                           BadTask{"Pipe", "pipe.dat|", "это не обычный файл"},
                                           BadTask{"Huge", "huge.dat", "слишком велик"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Wrong usage gives 2, which keeps it apart from 1 for a task that cannot be read and 3 for a
// refused save. Asking for help is no error and prints to stdout.
TEST_F(Cli, UsageErrorsExitWithTwo) {
    EXPECT_EQ(Run({}).exit_code, 2);
    EXPECT_EQ(Run({"inventory"}).exit_code, 2);
    EXPECT_EQ(Run({"resave", "a", "b"}).exit_code, 2);
    EXPECT_EQ(Run({"nonsense"}).exit_code, 2);
    const auto help = Run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("inventory"), std::string::npos);
    EXPECT_NE(help.out.find("resave"), std::string::npos);
}

TEST_F(Cli, ResaveWritesBackByteExactApartFromTheDateLine) {
    Put("task.dat", kWorkedExample);
    ASSERT_EQ(Run({"resave", Task("task.dat")}).exit_code, 0);
    // The second save starts from the output of the first, so equal bodies show that the saved
    // form no longer changes.
    const std::string first = *ReadFileBytes(dir_ / "task.dat");
    ASSERT_EQ(Run({"resave", Task("task.dat")}).exit_code, 0);
    const std::string second = *ReadFileBytes(dir_ / "task.dat");
    // Cuts off the first line, which holds the date, but keeps its line feed; that is why the
    // expected text below starts with "\n".
    const auto body = [](const std::string& s) { return s.substr(s.find('\n')); };
    EXPECT_EQ(body(second), body(first));
    // The file is stored in code page 1251 while the literals here are UTF-8, so the bytes are
    // converted before the comparison.
    EXPECT_EQ(Cp1251ToUtf8(body(first)),
              "\n// ВНИМАНИЕ! При просмотре и редактировании этого файла перенос по словам должен "
              "быть ВЫКЛЮЧЕН!\r\n\r\n"
              "// СЕКЦИЯ ОПИСАНИЯ ОБЪЕКТОВ СИСТЕМЫ СБОРА ДАННЫХ\r\n"
              "// Уровни иерархии отделяются друг от друга символами табуляции.\r\n\r\n"
              "OBJECTS\r\n"
              "\tTYPE=PLC_I_CONCENTRATOR; ADDR=1; PORT=COM1; CHILD.TYPE=PLC_I_METER\r\n"
              "\t\tADDR=101\r\n"
              "\t\tADDR=102; GROUP=A\r\n"
              "\r\n// СЕКЦИЯ ОПИСАНИЯ ИНТЕРФЕЙСА ПРОГРАММЫ\r\n\r\n"
              "INTERFACE\r\n"
              "\tTYPE=OPTIONS; SHOW_NOT_FOUND=NO\r\n"
              "\tTYPE=TABLE\r\n"
              "\t\tTYPE=COLUMN; TITLE=N; VALUE=NUM\r\n"
              "\r\n// СЕКЦИЯ ПРОТОКОЛА\r\n\r\n"
              "LOG\r\n\tfirst protocol line\r\n\tвторая строка\r\n");
    // One archive copy: both saves carry the stamp of the file time they loaded... or two, when
    // the minute changed in between; each is read-only and holds a saved file.
    const auto archive = dir_ / PathFromUtf8("Архив task");
    ASSERT_TRUE(std::filesystem::is_directory(archive));
    for (const auto& e : std::filesystem::directory_iterator(archive)) {
        EXPECT_TRUE(IsReadOnlyFile(e.path()));
        EXPECT_EQ(e.path().filename().string().front(), '[');
    }
}

TEST_F(Cli, ResaveKeepsLinesNoSectionReadAndIncludeReferences) {
    Put("task.dat",
        "OBJECTS\r\n\tA=1\r\n\t\tINSERT_STRING=missing.txt\r\n\t\t\tB=2\r\n\r\n\tC=3\r\n"
        "INTERFACE\r\n\tTYPE=TABLE\r\n");
    const auto inv = Run({"inventory", Task("task.dat")});
    EXPECT_NE(inv.out.find("missing.txt"), std::string::npos);
    EXPECT_NE(inv.out.find("строка 6"), std::string::npos) << inv.out;
    ASSERT_EQ(Run({"resave", Task("task.dat")}).exit_code, 0);
    const std::string text = Get("task.dat");
    // The include reference, its child B=2 and the stray C=3 must all come back in their old
    // places.
    EXPECT_NE(text.find("OBJECTS\r\n\tA=1\r\n\t\tINSERT_STRING=missing.txt\r\n\t\t\tB=2\r\n\r\n"
                        "\tC=3\r\n"),
              std::string::npos)
        << text;
    // Read back the same, only the line numbers moved by the header comments.
    const auto counts = [](const std::string& out) { return out.substr(out.find("Обнаружено")); };
    // The comparison starts at the totals, because messages before them name line numbers that the
    // added header has shifted.
    const auto back = Run({"inventory", Task("task.dat")}).out;
    EXPECT_EQ(counts(back), counts(inv.out));
    EXPECT_NE(back.find("missing.txt"), std::string::npos);
    EXPECT_NE(back.find("секция OBJECTS закончилась"), std::string::npos);
}

// The refused save must name the read-only state as its reason and leave the task's text
// untouched.
TEST_F(Cli, ResaveOfAReadOnlyTaskFailsAndLeavesItAlone) {
    Put("ro.dat", kWorkedExample);
    MakeReadOnly(dir_ / "ro.dat");
    const auto r = Run({"resave", Task("ro.dat")});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.err.find("только для чтения"), std::string::npos) << r.err;
    EXPECT_EQ(Get("ro.dat"), kWorkedExample);
}

TEST_F(Cli, BinaryFileReadsWithoutHarm) {
    // The fixed seed gives the same 200,000 bytes on every run, so a failure can be repeated. The
    // OBJECTS line ahead of them makes the noise be read as section content.
    std::mt19937 random(7);
    std::string bytes = "OBJECTS\n";
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char>(random() % 256);
    std::ofstream(dir_ / "binary.dat", std::ios::binary) << bytes;
    const auto inv = Run({"inventory", Task("binary.dat")});
    EXPECT_EQ(inv.exit_code, 0) << inv.err;
    ASSERT_EQ(Run({"resave", Task("binary.dat")}).exit_code, 0);
    const auto again = Run({"inventory", Task("binary.dat")});
    EXPECT_EQ(again.exit_code, 0);
    // Resaving a second time changes nothing but the date line.
    const std::string first = *ReadFileBytes(dir_ / "binary.dat");
    ASSERT_EQ(Run({"resave", Task("binary.dat")}).exit_code, 0);
    const std::string second = *ReadFileBytes(dir_ / "binary.dat");
    EXPECT_EQ(second.substr(second.find('\n')), first.substr(first.find('\n')));
}

TEST_F(Cli, DemoTaskLoadsWithItsMetersAndStoredData) {
    // Works on a copy, so the example itself stays untouched.
    std::filesystem::copy_file(std::filesystem::path(ZENTYL_EXAMPLES) / "demo.dat",
                               dir_ / "demo.dat");
    const auto r = Run({"inventory", Task("demo.dat")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("   \tPLC-I счётчиков: 4.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Внимание"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Ошибок: 0"), std::string::npos);
    // Stored answers: code 82, at most 255 bytes, whole 11-byte records after the header.
    const std::string text = Get("demo.dat");
    int meters_with_data = 0;
    for (std::size_t at = text.find("BINDATA="); at != std::string::npos;
         at = text.find("BINDATA=", at + 1)) {
        // Takes the hex digits between "BINDATA=", which is 8 characters long, and the carriage
        // return that ends the line.
        const std::string hex = text.substr(at + 8, text.find('\r', at) - at - 8);
        EXPECT_EQ(hex.substr(0, 2), "82");
        // Two hex digits make a byte, so 255 bytes are 510 digits.
        EXPECT_LE(hex.size(), 510u);
        // Three header bytes come before the records: two records make 3 + 22 = 25 bytes or 50
        // digits, and (50 / 2 - 3) % 11 is 0.
        EXPECT_EQ((hex.size() / 2 - 3) % 11, 0u) << hex;
        ++meters_with_data;
    }
    // Without this count the checks in the loop would also pass on a file with no stored answers
    // at all.
    EXPECT_EQ(meters_with_data, 3);
}

}  // namespace
}  // namespace zentyl
