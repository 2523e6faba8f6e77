/*
 * Covers how a FIRMWARE_UPDATE command in the task tree turns into a queue of requests. Each test
 * writes a small hex file into a temporary task folder, adds a COMMAND node, calls
 * FillPlcIRequests and looks at the pending requests, the log and the concentrator's MAXERRORS. An
 * accepted file gives one opening request and then one request per line; a refused file must leave
 * both the queue and MAXERRORS as they were.
 */
#include "core/plc1/firmware.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/plc1/requests.h"
#include "tests/unit/plc1/plc1_fixture.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

// The folder belongs to the process, not to a single test, so it is created and removed around
// each test to keep files of one from being found by the next.
class FirmwareTest : public Plc1Test {
  protected:
    FirmwareTest()
        : dir_(fs::temp_directory_path() / ("plc1_fw_unit_" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
        ctx.task_dir = dir_;
        // The 7 shows whether an upload changed the limit. NAME comes after it so that a rewritten
        // MAXERRORS can be recognised by its move to the end.
        concentrator->Props.push_back("MAXERRORS=7");
        concentrator->Props.push_back("NAME=x");
    }
    ~FirmwareTest() override { fs::remove_all(dir_); }
    void WriteFile(const std::string& name, const std::string& text) {
        // Binary mode keeps the line endings exactly as the test wrote them.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    fs::path dir_;
};

TEST_F(FirmwareTest, ThreeHundredLinesQueueThreeHundredAndOneRequests) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += ":00000001FF\r\n";
    WriteFile("fw.hex", text);
    TNode* command = AddChild("TYPE=COMMAND\nRUN=FIRMWARE_UPDATE\nFILE=\"fw.hex\"\nHOST=2F05");
    FillPlcIRequests(ctx, *concentrator, 200);
    const auto q = Pending();
    ASSERT_EQ(q.size(), 301u);
    // After the address comes the length 03, then code 7A and the number of lines, low byte first:
    // 2C 01 is 300.
    EXPECT_EQ(q[0].image, "FFFF012F037A2C01");
    // Length 0C is 12: the code 7E and the 11 characters of the line. The CR and LF are not sent.
    EXPECT_EQ(q[1].image, "FFFF012F0C7E3A30303030303030314646");  // HOST does not apply
    EXPECT_EQ(q[300].node, command);
    EXPECT_EQ(concentrator->Props.back(), "MAXERRORS=1");
    // Reading by name as well makes sure that the old value 7 is no longer the one found.
    EXPECT_EQ(concentrator->GetPropInt("MAXERRORS", 0), 1);
    EXPECT_TRUE(Logged("ВНИМАНИЕ! В концентратор 2F01 будет загружена новая прошивка из файла '" +
                       (dir_ / "fw.hex").string() + "'!"));
}

// The older form opens with the bare code 7F and gives no line count. The file ends its line with
// LF alone, yet the request equals the one made from CR LF, and an absolute FILE is used as it is.
TEST_F(FirmwareTest, ObsoleteUploadStartsWithBootErase) {
    WriteFile("old.hex", ":00000001FF\n");
    AddChild("TYPE=COMMAND\nRUN=FIRMWARE_UPDATE_OBSOLETE\nFILE=" + (dir_ / "old.hex").string());
    FillPlcIRequests(ctx, *concentrator, 200);
    EXPECT_EQ(PendingImages(),
              (std::vector<std::string>{"FFFF012F017F", "FFFF012F0C7E3A30303030303030314646"}));
}

// A relative FILE is taken against the task's folder, with or without a folder part, whichever
// separator the task file was written with; the program's working folder plays no part.
class FirmwareFileNames : public FirmwareTest, public ::testing::WithParamInterface<const char*> {};

// Two requests, the opening one and one line, mean that the file was found. On POSIX a backslash
// is an ordinary character in a file name, so those cases fail unless it is turned into a
// separator first.
TEST_P(FirmwareFileNames, RelativeNameIsTakenAgainstTheTaskFolder) {
    fs::create_directories(dir_ / "sub");
    std::ofstream(dir_ / "sub" / "fw.hex", std::ios::binary) << ":00000001FF\r\n";
    std::ofstream(dir_ / "fw.hex", std::ios::binary) << ":00000001FF\r\n";
    AddChild(std::string("TYPE=COMMAND\nRUN=FIRMWARE_UPDATE\nFILE=") + GetParam());
    FillPlcIRequests(ctx, *concentrator, 200);
    EXPECT_EQ(Pending().size(), 2u) << GetParam();
    EXPECT_FALSE(Logged("не найден")) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Plc1, FirmwareFileNames,
                         ::testing::Values("fw.hex", "sub\\fw.hex", "sub/fw.hex", "\"sub\\fw.hex\"",
                                           "./sub/../fw.hex"));

// Two messages are expected: the missing file with its full path, then the general complaint about
// the format, because RUN goes on to be read as an ordinary command.
TEST_F(FirmwareTest, MissingFileIsReportedAndRunFallsThrough) {
    AddChild("TYPE=COMMAND\nRUN=FIRMWARE_UPDATE\nFILE=none.hex");
    FillPlcIRequests(ctx, *concentrator, 200);
    EXPECT_TRUE(Pending().empty());
    EXPECT_TRUE(Logged("ОШИБКА ... Файл '" + (dir_ / "none.hex").string() + "' не найден!"));
    EXPECT_TRUE(Logged("Внимание, команда FIRMWARE_UPDATE имеет неверный формат"));
    EXPECT_EQ(concentrator->GetProp("MAXERRORS", ""), "7");
}

TEST_F(FirmwareTest, FileWithAnOverlongLineIsRefusedAsAWhole) {
    // The first line is good, so a reader that queued lines as it went would leave half an upload
    // behind. With its code the second would need 256 bytes, one more than the single length byte
    // can express.
    WriteFile("long.hex", ":00000001FF\r\n" + std::string(255, 'A') + "\r\n");
    AddChild("TYPE=COMMAND\nRUN=FIRMWARE_UPDATE\nFILE=long.hex");
    FillPlcIRequests(ctx, *concentrator, 200);
    EXPECT_TRUE(Pending().empty());
    EXPECT_TRUE(Logged("Внимание, команда FIRMWARE_UPDATE имеет неверный формат"));
    EXPECT_EQ(concentrator->GetProp("MAXERRORS", ""), "7");
}

}  // namespace
}  // namespace zentyl::testing
