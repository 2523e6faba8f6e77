/*
 * Checks that IniFile edits a file in place: lines that no call touches keep their text and order.
 * A test puts CP1251 bytes on disk, changes them through an IniFile and compares the file read
 * back as UTF-8. Writes stay in memory until Save, so the tests that look at the file call Save
 * first. The fixture gives each test a folder of its own and empties it before and after.
 */
#include "core/model/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/model/codepage.h"
#include "core/model/file_io.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl {
namespace {

class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testing::ProcessTempPath(
            "zentyl-ini-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was broken off may have left files here, and the test for a missing file
        // needs an empty folder.
        RemoveFolder();
        std::filesystem::create_directories(dir_);
        path_ = dir_ / "Zentyl.ini";
    }
    void TearDown() override { RemoveFolder(); }
    // Windows deletes no read-only file: every file gets its write permission back first.
    void RemoveFolder() {
        std::error_code ec;
        if (!std::filesystem::exists(dir_, ec)) return;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        std::filesystem::remove_all(dir_);
    }
    void Put(std::string_view utf8) {
        std::ofstream(path_, std::ios::binary) << Utf8ToCp1251(utf8);
    }
    std::string Get() { return Cp1251ToUtf8(*ReadFileBytes(path_)); }
    std::filesystem::path dir_, path_;
};

TEST_F(IniFileTest, ChangesOneLineAndKeepsTheRestOfTheForm) {
    Put("; written by another tool\r\n[Position]\r\nTop = 10\r\n\r\n[Другое]\r\nключ=значение\r\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("position", "TOP", 0), 10);
    EXPECT_EQ(ini.ReadString("ДРУГОЕ", "Ключ", ""), "значение");
    // Left is new, so it goes after the last key of its section and before the blank line. The
    // write to top replaces "Top = 10" where it stands, taking the caller's spelling and dropping
    // the spaces: "top=11".
    ini.WriteInteger("Position", "Left", 20);
    ini.WriteInteger("POSITION", "top", 11);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(Get(),
              "; written by another tool\r\n[Position]\r\ntop=11\r\nLeft=20\r\n\r\n[Другое]\r\n"
              "ключ=значение\r\n");
}

TEST_F(IniFileTest, EraseSectionAndNewSectionsAtTheEnd) {
    Put("[RecentFiles]\r\n1=a.dat\r\n2=b.dat\r\n\r\n[Position]\r\nTop=1\r\n");
    IniFile ini(path_);
    // The old section goes with both keys and its blank line. The write that follows finds no such
    // section and starts one at the end, so key 2 is gone.
    ini.EraseSection("recentfiles");
    ini.WriteString("RecentFiles", "1", "c.dat");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(Get(), "[Position]\r\nTop=1\r\n\r\n[RecentFiles]\r\n1=c.dat\r\n");
    const auto values = IniFile(path_).ReadSectionValues("RECENTFILES");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].second, "c.dat");
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndSaveCreatesIt) {
    IniFile ini(path_);
    EXPECT_FALSE(ini.SectionExists("X"));
    EXPECT_EQ(ini.ReadString("X", "k", "def"), "def");
    ASSERT_TRUE(ini.Save());  // nothing changed: nothing written
    EXPECT_FALSE(std::filesystem::exists(path_));
    // Only the first "=" parts key from value, so "v=w" must come back whole.
    ini.WriteString("X", "k", "v=w");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(IniFile(path_).ReadString("x", "K", ""), "v=w");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced) {
    Put("[A]\r\nk=1\r\n");
    MakeReadOnly(path_);
    IniFile ini(path_);
    ini.WriteString("A", "k", "2");
    std::string error;
    EXPECT_FALSE(ini.Save(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Get(), "[A]\r\nk=1\r\n");
}

}  // namespace
}  // namespace zentyl
