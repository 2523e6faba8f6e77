/*
 * Checks what the program needs as it starts: version texts, command line options, the list of
 * recent files, the place of the settings file and the info entries of mailboxes. Most tests call
 * plain functions with fixed input. The settings and info tests work on real files in a temporary
 * folder, and the settings test also changes an environment variable for a while and puts it back
 * or clears it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/model/command_line.h"
#include "core/model/info_file.h"
#include "core/model/settings.h"
#include "core/model/text.h"
#include "core/model/version.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl {
namespace {

TEST(Version, ShortVersionAndTitle) {
    EXPECT_EQ(MakeShortVersion("3.3.0.0"), "3.3");
    EXPECT_EQ(MakeShortVersion("3.3.1.0"), "3.3.1");
    EXPECT_EQ(MakeShortVersion("3.3.0.5"), "3.3.b.5");
    EXPECT_EQ(MakeShortVersion("3.3.1.5"), "3.3.1.b.5");
    EXPECT_EQ(MakeShortVersion("4"), "4.0");
    const AppVersion v = MakeAppVersion("Zentyl", "3.3.0.0");
    EXPECT_EQ(v.AppTitle, "Zentyl Rev.3.3");
    EXPECT_EQ(ExecutableCopyName(v).rfind("Zentyl.Rev.3.3", 0), 0u);
    EXPECT_EQ(BuildVersion().ProductName, "Zentyl");
}

struct CommandLineCase {
    std::vector<std::string> args;
    bool auto_mode, minimised;
    std::vector<std::string> tasks;
};

TEST(CommandLine, AutoModeHiddenStartAndTaskFiles) {
    // "/rh" in any case turns on the automatic mode, but only the lower-case form also starts
    // minimised. Other arguments are task files, kept in order; the unknown switch "/x" is
    // dropped, while a full path that also begins with "/" is kept.
    const CommandLineCase cases[] = {
        {{}, false, false, {}},
        {{"/rh"}, true, true, {}},
        {{"/RH"}, true, false, {}},
        {{"a.dat", "/rh", "b.dat", "/x"}, true, true, {"a.dat", "b.dat"}},
        {{"/srv/tasks/a.dat", "/rh"}, true, true, {"/srv/tasks/a.dat"}},
    };
    for (const auto& c : cases) {
        const StartOptions o = ParseCommandLine(c.args);
        EXPECT_EQ(o.AutoMode, c.auto_mode);
        EXPECT_EQ(o.StartMinimised, c.minimised);
        EXPECT_EQ(o.TaskFiles, c.tasks);
    }
}

TEST(RecentFiles, BareNameInProgramFolderMoveToTopAndLimit) {
    const std::filesystem::path exe = "/opt/zentyl", other = "/data/tasks";
    // A file in the program's own folder is stored by its bare name, one from elsewhere by its
    // full path.
    EXPECT_EQ(RecentFileEntry(exe, "a.dat", exe), "a.dat");
    EXPECT_EQ(RecentFileEntry(other, "a.dat", exe), PathToUtf8(other / "a.dat"));
    std::vector<std::string> list;
    // Seventeen files go into a list that holds 16. Each goes to the front, so t17 leads, t1 falls
    // off and t2 is last.
    for (int i = 1; i <= 17; ++i)
        PushRecentFile(list, "t" + std::to_string(i) + ".dat");
    EXPECT_EQ(list.size(), 16u);
    EXPECT_EQ(list.front(), "t17.dat");
    EXPECT_EQ(list.back(), "t2.dat");
    // The same name in another case counts as the same file: the old entry goes, the new spelling
    // leads and the size stays 16.
    PushRecentFile(list, "T5.DAT");
    EXPECT_EQ(list.size(), 16u);
    EXPECT_EQ(list.front(), "T5.DAT");
    EXPECT_EQ(std::count(list.begin(), list.end(), "t5.dat"), 0);
}

class SettingsFile : public testing::TempDirTest {};

TEST_F(SettingsFile, BesideTheExecutableWhenWritableElseUserFolder) {
    EXPECT_EQ(SettingsFilePath(dir_, "Zentyl"), dir_ / "Zentyl.ini");
#ifdef _WIN32
    // Windows: the user's roaming application data.
    const wchar_t* old = ::_wgetenv(L"APPDATA");
    // A copy is needed because setting the variable may make the old pointer invalid. An unset
    // variable is saved as an empty text, and setting an empty value removes it again.
    const std::wstring saved = old ? old : L"";
    ::_wputenv_s(L"APPDATA", (dir_ / "config").c_str());
    const std::filesystem::path user = dir_ / "config" / "Zentyl";
#else
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    const std::filesystem::path user = dir_ / "config" / "zentyl";
#endif
    EXPECT_EQ(SettingsFilePath(dir_ / "no-such-folder", "Zentyl"), user / "Zentyl.ini");
    // Asking for the path also creates the user's folder, so a later save finds it.
    EXPECT_TRUE(std::filesystem::is_directory(user));
#ifdef _WIN32
    ::_wputenv_s(L"APPDATA", saved.c_str());
#else
    ::unsetenv("XDG_CONFIG_HOME");
#endif

    IniFile ini(dir_ / "Zentyl.ini");
    WriteRecentFiles(ini, {"b.dat", "/x/a.dat"});
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadRecentFiles(IniFile(dir_ / "Zentyl.ini")),
              (std::vector<std::string>{"b.dat", "/x/a.dat"}));
}

class InfoFile : public testing::TempDirTest {};

TEST_F(InfoFile, FirstMailboxOfAnAddressGetsTheEntry) {
    Put("Info.txt", "0001a2b3=STREET=Ленина; FLAT=5\r\nnoise\r\n0001A2B3=SECOND=1\r\n");
    auto root = TNode::CreateRoot();
    TNode* boxes[3];
    for (TNode*& b : boxes) {
        b = TNode::Create(*root);
        b->Props = {"TYPE=MAILBOX", "ADDR=0001A2B3"};
    }
    // Gives the third box an address that the file does not name, so it must end up without info.
    boxes[2]->Props.Set(1, "ADDR=00000001");
    AttachInfo(*root, ReadInfoEntries(dir_));
    // The first entry goes to the first box with the address, and the second entry, spelled in the
    // other case, to the next one. Only the first "=" ends the address; the rest is split at ";".
    // The line "noise" is skipped.
    EXPECT_EQ(boxes[0]->Info, (std::vector<std::string>{"STREET=Ленина", "FLAT=5"}));
    EXPECT_EQ(boxes[1]->Info, (std::vector<std::string>{"SECOND=1"}));
    EXPECT_TRUE(boxes[2]->Info.empty());
    TNode column;
    column.Props = {"VALUE=PROPERTY", "FILTER=FLAT"};
    EXPECT_EQ(GetCellText(*boxes[0], column), "5");
    EXPECT_EQ(GetCellText(*boxes[2], column), "----");
    EXPECT_TRUE(ReadInfoEntries(dir_ / "none").empty());
}

}  // namespace
}  // namespace zentyl
