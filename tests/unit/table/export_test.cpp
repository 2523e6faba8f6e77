/*
 * Checks the two ways a task's data is written to disk: the CSV file of a built table and the ASQ
 * data file. Each test makes a task from text through TableFixture, sets the file name, clock or
 * settings it needs, exports below a folder of its own, and compares the returned path, the raw
 * bytes and what reached the user interface. The CSV tests call Build() before exporting because
 * the table itself is written; the ASQ tests go straight from the task. The failure cases check
 * the text of ExportError instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/model/codepage.h"
#include "core/table/asq_export.h"
#include "core/table/csv_export.h"
#include "core/table/table_text.h"
#include "tests/unit/table/meter_data.h"
#include "tests/unit/table/table_fixture.h"

namespace zentyl {
namespace {

using testing::BinData;
using testing::TableFixture;

namespace fs = std::filesystem;

class ExportTest : public ::testing::Test {
  protected:
    // The process id and test name keep parallel runs apart. Removing the folder before creating
    // it clears what an earlier process with the same id may have left, so each test starts with
    // an empty folder.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zentyl-table-export-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode keeps CR LF and the Windows-1251 bytes as they are on disk. A file that can't be
    // opened gives an empty string, so the comparison fails rather than the helper.
    static std::string Bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
};

const char* const kCsvTask =
    "OBJECTS\n\tTYPE=PLC_I_METER; ADDR=Квартира 5; BINDATA=%s\nINTERFACE\n\tTYPE=TABLE\n"
    "\t\tTYPE=COLUMN; TITLE=Март; VALUE=BINDATA; FILTER=T1\n"
    "\t\tTYPE=COLUMN; TITLE=Адрес; VALUE=PROPERTY; FILTER=ADDR\n";

// Fills the one %s of the template with a single reading: value 1234 for the first tariff, dated 1
// March 2011, which the T1 column then shows.
std::string CsvTask() {
    std::string text = kCsvTask;
    return text.replace(text.find("%s"), 2, BinData({{0, 1234, 0, 1, 3, 11}}));
}

TEST_F(ExportTest, CsvWithStampIsWindows1251WithCrLf) {
    TableFixture f(CsvTask());
    f.Build();
    f.task.TaskFileName = "Object1.dat";
    f.task.DataTime = DateTime::FromCalendar({2011, 3, 1, 14, 5, 0, 0});
    IniFile settings;
    // FOLDER is set, so it must win over the "/nonexistent" argument. It ends in a backslash,
    // which must not end up in the returned path.
    settings.SetText("[AutoExportCSV]\r\nTIMESTAMP=YES\r\nFOLDER=" + PathToUtf8(dir_) + "\\\r\n");
    const auto path = AutoExportCsv(f.table, f.task, settings, "/nonexistent", f.ui);
    ASSERT_TRUE(path);
    // The stamp comes from the task's DataTime down to the minute, and the .dat ending gives way
    // to .csv.
    EXPECT_EQ(*path, dir_ / "[2011-03-01-1405] Object1.csv");
    const std::string expected =
        "\xCC\xE0\xF0\xF2\t\t\xC0\xE4\xF0\xE5\xF1\r\n"  // Март, Адрес
        "\xCC\xE0\xF0\xF2 2011\t\t\r\n"                 // sub-title row
        "01.03 00:00 (0)\t1234\t\xCA\xE2\xE0\xF0\xF2\xE8\xF0\xE0 5\r\n"
        "\r\n";
    EXPECT_EQ(Bytes(*path), expected);
    EXPECT_EQ(f.ui.clipboard, TableText(f.table));
    // The clipboard keeps the same table as UTF-8, without the blank line that closes the file.
    EXPECT_EQ(Utf8ToCp1251(f.ui.clipboard + "\r\n"), expected);
}

TEST_F(ExportTest, CsvDefaultsAndAbsentSection) {
    TableFixture f(CsvTask());
    f.Build();
    f.task.TaskFileName = "a.dat.b.dat";
    IniFile settings;
    settings.SetText("[Position]\r\nLeft=1\r\n");
    // Without an [AutoExportCSV] section nothing is exported: the result is empty and the
    // clipboard stays untouched.
    EXPECT_FALSE(AutoExportCsv(f.table, f.task, settings, dir_, f.ui));
    EXPECT_EQ(f.ui.clipboard, "");
    settings.SetText("[AutoExportCSV]\r\nTIMESTAMP=yes\r\n");
    const auto path = AutoExportCsv(f.table, f.task, settings, dir_, f.ui);
    ASSERT_TRUE(path);
    // With no FOLDER the file goes to the folder argument. The lower-case "yes" does not turn the
    // stamp on, and the name is cut at the first .dat, so "a.dat.b.dat" becomes "a.csv".
    EXPECT_EQ(*path, dir_ / "a.csv");
    EXPECT_TRUE(fs::exists(*path));
    EXPECT_EQ(CsvFileName("Task", DateTime(), false), "Task.csv");
}

struct ExportFailureCase {
    const char* name;
    bool asq;
    const char* folder;  // below the test folder; "taken" is a file
    const char* what;    // what could not be done
    const char* file;    // the file or folder named, below `folder` ("" for the folder itself)
    const char* reason;
};

class ExportFailures : public ExportTest,
                       public ::testing::WithParamInterface<ExportFailureCase> {};

// A failed export says in Russian what could not be done, to which file, and why.
TEST_P(ExportFailures, AreReportedInRussianWithTheFileAndTheReason) {
    const ExportFailureCase& c = GetParam();
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // export runs into it.
    std::ofstream(dir_ / "taken") << "a file where a folder should be";
    const fs::path folder = dir_ / fs::path(c.folder).make_preferred();
    std::string message;
    try {
        if (c.asq) {
            TableFixture f(std::string("OBJECTS\n\tTYPE=BALANCE\nINTERFACE\n\tTYPE=OPTIONS; ") +
                           "ASQ_FOLDER=" + PathToUtf8(folder) + "\n");
            WriteAsqFile(f.task, DateTime::FromCalendar({2011, 3, 1, 14, 5, 9, 0}), dir_);
        } else {
            TableFixture f(CsvTask());
            f.Build();
            f.task.TaskFileName = "x.dat";
            IniFile settings;
            settings.SetText("[AutoExportCSV]\r\nFOLDER=" + PathToUtf8(folder) + "\r\n");
            AutoExportCsv(f.table, f.task, settings, dir_, f.ui);
        }
    } catch (const ExportError& e) {
        message = e.what();
    }
    // Appending an empty name to a path would add a trailing separator, so a case about the folder
    // itself uses the folder unchanged.
    fs::path named = *c.file ? folder / c.file : folder;
    named.make_preferred();  // the test folder's name may hold a "/" (a parameterised test)
    const std::string expected = std::string(c.what) + " '" + PathToUtf8(named) + "': ";
    // If nothing was thrown, message is still empty and this comparison fails, so a silent success
    // can't pass.
    EXPECT_EQ(message.substr(0, expected.size()), expected);
#ifndef _WIN32  // the system's reasons differ there
    // The start is capped at the message length, because substr throws when it begins past the
    // end.
    EXPECT_EQ(message.substr(std::min(expected.size(), message.size())), c.reason);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFailures,
    ::testing::Values(ExportFailureCase{"CsvIntoAMissingFolder", false, "missing/deeper",
                                        "не удалось записать файл", "x.csv",
                                        "файл или папка не найдены"},
                      ExportFailureCase{"CsvIntoAFile", false, "taken", "не удалось записать файл",
                                        "x.csv", "часть пути не является папкой"},
                      ExportFailureCase{"AsqFolderBelowAMissingOne", true, "missing/deeper",
                                        "не удалось создать папку", "",
                                        "файл или папка не найдены"},
                      ExportFailureCase{"AsqIntoAFile", true, "taken", "не удалось записать файл",
                                        "99920110301140509.ASQ", "часть пути не является папкой"}),
    [](const auto& info) { return std::string(info.param.name); });

// Non-empty options must end in a newline, since the TABLE line is joined straight on. The second
// meter's BINDATA is not hexadecimal, and the mailbox has no segments.
std::string AsqTask(const char* options) {
    return std::string("OBJECTS\n\tTYPE=PLC_I_CONCENTRATOR; CHILD.TYPE=PLC_I_METER\n") +
           "\t\tASQ_ID=1001; ASQ_COMMENT=кв. 5; BINDATA=" +
           BinData({{0, 1234, 0, 1, 3, 11}, {1, 567, 0, 1, 3, 11}}) +
           "\n\t\tASQ_ID=1002; BINDATA=82ZZ\n"
           "\tTYPE=MAILBOX; ADDR=77; ASQ_ID=2001\n"
           "\tTYPE=BALANCE; GROUP=G\n"
           "INTERFACE\n" +
           options + "\tTYPE=TABLE\n";
}

TEST_F(ExportTest, AsqFileWithoutOptions) {
    TableFixture f(AsqTask(""));
    f.task.InfoEntries = {"88=X=1"};
    const DateTime now = DateTime::FromCalendar({2011, 3, 1, 14, 5, 9, 0});
    const fs::path path = WriteAsqFile(f.task, now, dir_);
    EXPECT_EQ(path, dir_ / "99920110301140509.ASQ");
    // Readings are in thousandths padded to eleven digits: 1234 becomes 00001234000. The
    // unreadable meter and the empty mailbox give the same row of zeros, and the balance gives
    // dashes.
    EXPECT_EQ(Bytes(path),
              "$|4|01032011|999|\r\n"
              "999|1001|\xEA\xE2. 5|0|01032011|000000|00001234000|00000567000\r\n"
              "999|1002||3|00000000|000000|000|000\r\n"
              "999|2001||3|00000000|000000|000|000\r\n"
              "999|||----\r\n");
}

TEST_F(ExportTest, AsqFolderCodeCommentAndMessage) {
    const fs::path folder = dir_ / "asq";
    TableFixture f(AsqTask(("\tTYPE=OPTIONS; ASQ_ORG_CODE=12; ASQ_COMMENT=Отчёт; ASQ_FOLDER=" +
                            PathToUtf8(folder) + "\n")
                               .c_str()));
    f.clock.now = DateTime::FromCalendar({2011, 12, 31, 23, 59, 58, 0});
    const fs::path path = ExportAsq(f.task, f.clock, "/nonexistent", f.ui);
    // The code is padded to three digits in the file name (012) but written as 12 inside the file.
    // The missing "asq" folder is created on the way.
    EXPECT_EQ(path, folder / "01220111231235958.ASQ");
    const std::string bytes = Bytes(path);
    EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1), "$|4|31122011|12|\xCE\xF2\xF7\xB8\xF2\r\n");
    EXPECT_EQ(bytes.substr(bytes.find('\n') + 1, 3), "12|");
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0], "Файл '01220111231235958.ASQ'\r\nсохранён в папку '" +
                                    PathToUtf8(folder) +
                                    static_cast<char>(fs::path::preferred_separator) + "'");

    // Only one level of folder is made.
    f.task.OptionsNode->SetProp("ASQ_FOLDER", PathToUtf8(dir_ / "a" / "b"));
    EXPECT_THROW(WriteAsqFile(f.task, f.clock.now, dir_), ExportError);
}

}  // namespace
}  // namespace zentyl
