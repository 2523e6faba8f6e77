/*
 * Checks the upgrade of task files that use old keywords. MigrateTaskBytes changes the text in
 * memory and tells whether it did; MigrateTaskFile does the same for a file on disk and leaves it
 * alone when there is nothing to change or it is read-only. A text that is changed comes out with
 * CR LF after each line, while an unchanged one keeps its bytes exactly.
 */
#include "core/model/task_migrate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/model/file_io.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl {
namespace {

struct MigrateCase {
    const char* name;
    const char* before;
    const char* after;  // nullptr: unchanged
};

class TaskMigrate : public ::testing::TestWithParam<MigrateCase> {};

TEST_P(TaskMigrate, RewritesOldKeywords) {
    const MigrateCase& c = GetParam();
    std::string bytes = c.before;
    const bool changed = MigrateTaskBytes(bytes);
    EXPECT_EQ(changed, c.after != nullptr);
    EXPECT_EQ(bytes, c.after ? c.after : c.before);
}

// One replacement is made per line: in the line with two PLC_CONCENTRATOR only the first changes.
// A last line without a break gets one. A lone CR does not end a line, so "A\rCONFIRM" is handled
// as one.
const MigrateCase kMigrateCases[] = {
    {"AddNodeList", "\tCMD=ADD_NODE_LIST\r\n", "\tCMD=CONNECT_NODE_LIST\r\n"},
    {"SetClearStBecomesFormatInOnePass", "\tCMD=SET_CLEARST\n", "\tCMD=FORMAT\r\n"},
    {"OnlyTheFirstOccurrencePerLine", "PLC_CONCENTRATOR PLC_CONCENTRATOR\nPLC_CONCENTRATOR",
     "PLC_I_CONCENTRATOR PLC_CONCENTRATOR\r\nPLC_I_CONCENTRATOR\r\n"},
    {"CaseMatters", "\tTYPE=plc_meter\n", nullptr},
    {"NothingOld", "OBJECTS\n\tTYPE=PLC_I_METER\n", nullptr},
    {"LoneCrStaysInItsLine", "A\rCONFIRM\n", "A\rCHECK\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TaskMigrate, ::testing::ValuesIn(kMigrateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The check for old texts skips a file that needs no upgrade in one fast pass; it must still
// find each old text at the very start of a file, deep inside a long line of data and at the
// very end, and not take a near miss for one.
TEST(TaskMigrate, EveryOldTextIsFoundWhereverItStands) {
    const char* const kOld[] = {"PLC_CONCENTRATOR",  "PLC_METER",     "TIMEAUTOSWITCH",
                                "DAYLIGHTSAVING",    "SET_CLEARST",   "SET_CLEARLP",
                                "SET_CLEARDEVFILE",  "CONFIRM",       "SET_NODE_LIST",
                                "ADD_NODE_LIST",     "SET_NODE_TREE", "ADD_NODE_TREE",
                                "SET_NODE_CLUSTERS", "SET_ADD_NODE",  "SET_DEL_NODE",
                                "SET_REPLACE_ID",    "SET_CLEAR_ST"};
    // Must itself contain none of the old texts, or the near misses below would be reported as
    // changed.
    const std::string data = "\t\tTYPE=SEGMENT; ANS=" + std::string(300, 'F') + "0A; REQ=";
    for (const char* old : kOld) {
        for (const std::string& before :
             {std::string(old) + "\n" + data, data + old + "\n" + data, data + old}) {
            std::string bytes = before;
            EXPECT_TRUE(MigrateTaskBytes(bytes)) << old << " in " << before.size() << " bytes";
            // No line break stands before the old text in any of the three layouts, so the switch
            // to CR LF cannot move it. A different position therefore means that the text was
            // replaced.
            EXPECT_NE(bytes.find(old), before.find(old)) << old;
        }
        // The old text cut short by one letter at either end is no old text.
        const std::string_view whole = old;
        // For PLC_METER these are LC_METER and PLC_METE.
        for (const std::string_view part : {whole.substr(1), whole.substr(0, whole.size() - 1)}) {
            std::string bytes = data + std::string(part) + "\r\n";
            EXPECT_FALSE(MigrateTaskBytes(bytes)) << part;
        }
    }
}

TEST(TaskMigrateFile, ReadOnlyAndUnchangedFilesAreNotTouched) {
    const auto dir = testing::ProcessTempPath("zentyl-migrate-test");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto old_file = dir / "old.dat", same = dir / "same.dat", ro = dir / "ro.dat";
    std::ofstream(old_file, std::ios::binary) << "\tTYPE=PLC_METER\n";
    std::ofstream(same, std::ios::binary) << "\tTYPE=PLC_I_METER\n";
    std::ofstream(ro, std::ios::binary) << "\tTYPE=PLC_METER\n";
    MakeReadOnly(ro);
    // Taken before the call, so that rewriting the file even with the same bytes could show up as
    // a newer time.
    const auto stamp = std::filesystem::last_write_time(same);

    EXPECT_TRUE(MigrateTaskFile(old_file, false));
    EXPECT_EQ(*ReadFileBytes(old_file), "\tTYPE=PLC_I_METER\r\n");
    EXPECT_FALSE(MigrateTaskFile(same, false));
    EXPECT_EQ(std::filesystem::last_write_time(same), stamp);
    EXPECT_FALSE(MigrateTaskFile(ro, true));
    // Both the old keyword and the lone LF are still there, so the file was not written at all.
    EXPECT_EQ(*ReadFileBytes(ro), "\tTYPE=PLC_METER\n");
    // The write permission comes back first because Windows refuses to delete a read-only file.
    std::filesystem::permissions(ro, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zentyl
