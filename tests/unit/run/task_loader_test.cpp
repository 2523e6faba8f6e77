/*
 * Writes task files into a temporary folder, loads them through LoadTask, saves one through
 * SaveTaskAndRefresh, and checks what the call leaves in an AppContext: the inventory lines, the
 * log, the raw text, the colour, the recent files and the launch history. Each test gets a fresh
 * fixture, so state carries over only between calls inside one test. Some tests load twice to show
 * what a failed load must keep. Settings, hooks and flags are put on the context before the load
 * that should see them.
 */
#include "core/run/task_loader.h"
#include "core/run/task_saver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <algorithm>

#include "core/model/settings.h"
#include "core/model/task_reader.h"
#include "tests/support/virtual_clock.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl {
namespace {

// Counts how often the progress display was put away.
class ProgressUi : public HeadlessUi {
  public:
    void HideProgress() override { ++hidden; }
    int hidden = 0;
};

// The clock and the display are declared before the context because members are built in
// declaration order and app_ is constructed from both.
class TaskLoader : public testing::TempDirTest {
  protected:
    testing::VirtualClock clock_;
    ProgressUi ui_;
    AppContext app_{clock_, ui_};

    void SetUp() override {
        TempDirTest::SetUp();
        app_.ExeDir = dir_ / "bin";
        app_.Settings = IniFile(dir_ / "Zentyl.ini");
    }
    std::vector<std::string> Inventory() const { return app_.Inventory.Lines(); }
};

// Two concentrators with five meters each, addressed 1 to 10, then a blank line and a LOG section
// with two lines. CHILD.TYPE on the parent gives the kind of the children, which carry an address
// alone.
const char* const kNetwork =
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=1\r\n\t\tADDR=2\r\n\t\tADDR=3\r\n\t\tADDR=4\r\n\t\tADDR=5\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=6\r\n\t\tADDR=7\r\n\t\tADDR=8\r\n\t\tADDR=9\r\n\t\tADDR=10\r\n"
    "\r\n"
    "LOG\r\n\tstored line 1\r\n\tstored line 2\r\n";

TEST_F(TaskLoader, InventoryCountsTheObjectKindsAndShowsTheStoredProtocol) {
    Put("net.dat", kNetwork);
    ASSERT_EQ(LoadTask(app_, dir_, "net.dat"), LoadOutcome::Loaded);
    const std::string path = (dir_ / "net.dat").string();
    EXPECT_EQ(Inventory(), (std::vector<std::string>{
                               "Анализ файла '" + path + "' начат.",
                               "Обнаружено различных объектов: 12, в том числе:",
                               "   GSM-терминалов: 0.",
                               "   \tGSM-шлюзов: 0.",
                               "   \tGSM-модемов: 0.",
                               "   GPRS/TCP-шлюзов: 0.",
                               "   GPRS/TCP-модемов: 0.",
                               "   PLC-I концентраторов: 2.",
                               "   \tPLC-I счётчиков: 10.",
                               "   PLC-II концентраторов: 0.",
                               "   \tPLC-II узлов: 0.",
                               "Анализ файла '" + path + "' закончен.",
                           }));
    EXPECT_EQ(app_.Log.Lines(), (std::vector<std::string>{"stored line 1", "stored line 2"}));
    EXPECT_EQ(app_.Log.MessageCount(), 0);
    // Ordinals run through the whole tree per kind and do not restart under each parent: the fifth
    // child of the second concentrator is meter 5 + 5 = 10, while its parent is concentrator 2.
    EXPECT_EQ(app_.task.ObjectsRoot->Child(1)->Child(4)->Ordinal, 10);
    EXPECT_EQ(app_.task.ObjectsRoot->Child(1)->Ordinal, 2);
    // One line for OBJECTS, 2 x 6 for the concentrators with their meters, one blank and three for
    // LOG make 17.
    EXPECT_EQ(app_.DatText.Lines().size(), 17u);
    EXPECT_EQ(app_.Colour, ViewColour::Window);
    EXPECT_TRUE(app_.task.TaskFileAge.has_value());
    EXPECT_EQ(app_.RecentList, (std::vector<std::string>{path}));
    // A new IniFile reads the settings from disk again, which shows that the load itself wrote the
    // list there.
    EXPECT_EQ(IniFile(dir_ / "Zentyl.ini").ReadString("RecentFiles", "1", ""), path);
}

TEST_F(TaskLoader, ReadOnlyFileIsWarnedGreyAndNotUpgraded) {
    Put("ro.dat", "OBJECTS\r\n\tTYPE=PLC_METER\r\n");
    MakeReadOnly(dir_ / "ro.dat");
    ASSERT_EQ(LoadTask(app_, dir_, "ro.dat"), LoadOutcome::Loaded);
    EXPECT_EQ(Inventory()[1],
              "----- ВНИМАНИЕ! ЭТОТ ФАЙЛ ЗАДАНИЯ ПРЕДНАЗНАЧЕН ТОЛЬКО ДЛЯ ЧТЕНИЯ! -----");
    EXPECT_EQ(app_.Colour, ViewColour::ReadOnlyGrey);
    EXPECT_TRUE(app_.task.TaskReadOnly);
    EXPECT_EQ(Get("ro.dat"), "OBJECTS\r\n\tTYPE=PLC_METER\r\n");
}

TEST_F(TaskLoader, OldKeywordsAreUpgradedOnDiskBeforeReading) {
    Put("old.dat", "OBJECTS\n\tTYPE=PLC_CONCENTRATOR\n");
    app_.Start.AutoMode = true;
    ASSERT_EQ(LoadTask(app_, dir_, "old.dat"), LoadOutcome::Loaded);
    // The rewrite also turns the bare LF line ends of the input into CRLF.
    EXPECT_EQ(Get("old.dat"), "OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR\r\n");
    // Index 7 is this line's place when no warning precedes the counts, so a successful upgrade
    // adds no line ahead of it.
    EXPECT_EQ(Inventory()[7], "   PLC-I концентраторов: 1.");
    EXPECT_EQ(app_.Colour, ViewColour::AutoModeYellow);
}

// Obsolete keywords that cannot be written back (the file's owner may write it, this user may
// not) are upgraded for this load all the same, with a warning, instead of failing the load.
TEST_F(TaskLoader, UpgradeThatCannotBeWrittenBackStillLoadsWithAWarning) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file owned by another user";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file owned by another user";
#endif
    Put("old.dat", "OBJECTS\r\n\tTYPE=PLC_CONCENTRATOR\r\n");
    LoadOutcome outcome;
    {
        // The inner block ends the guard's lifetime before the file is read back and checked,
        // which is why outcome is declared outside it.
        testing::AsOrdinaryUser user;
        outcome = LoadTask(app_, dir_, "old.dat");
    }
    ASSERT_EQ(outcome, LoadOutcome::Loaded);
    EXPECT_EQ(app_.task.ObjectsRoot->Child(0)->GetProp("TYPE", ""), "PLC_I_CONCENTRATOR");
    EXPECT_EQ(Get("old.dat"), "OBJECTS\r\n\tTYPE=PLC_CONCENTRATOR\r\n");
    EXPECT_EQ(Inventory()[1],
              "Внимание! Устаревшие ключевые слова обновлены при чтении, но файл '" +
                  (dir_ / "old.dat").string() + "' перезаписать не удалось: нет прав доступа.");
}

TEST_F(TaskLoader, MissingOrBrokenFileLeavesThePreviousTaskBoundToItsOwnFile) {
    Put("good.dat", kNetwork);
    ASSERT_EQ(LoadTask(app_, dir_, "good.dat"), LoadOutcome::Loaded);
    // Kept as a bare address for comparison: a failed load must leave this very tree in place, not
    // an equal one built anew.
    const TNode* objects = app_.task.ObjectsRoot.get();

    EXPECT_EQ(LoadTask(app_, dir_, "absent.dat"), LoadOutcome::Missing);
    const std::string message =
        "Внимание! Файл задания '" + (dir_ / "absent.dat").string() + "' не существует.";
    EXPECT_EQ(Inventory(), std::vector<std::string>{message});
    EXPECT_EQ(app_.DatText.Lines(), std::vector<std::string>{message});
    EXPECT_EQ(app_.Log.Lines(), std::vector<std::string>{message});
    EXPECT_EQ(app_.task.ObjectsRoot.get(), objects);
    EXPECT_EQ(app_.task.TaskFileName, "good.dat");
    EXPECT_EQ(app_.RecentList.front(), (dir_ / "absent.dat").string());

    std::filesystem::create_directories(dir_ / "folder.dat");
    EXPECT_EQ(LoadTask(app_, dir_, "folder.dat"), LoadOutcome::Unreadable);
    EXPECT_EQ(app_.task.TaskFileName, "good.dat");

    // An included file that fails on reading stops the load half-way (a Linux file that cannot
    // be read from its start; under Wine the same path is another kind of file).
#ifdef __linux__
    if (std::filesystem::exists("/proc/self/mem")) {
        Put("broken.dat", "OBJECTS\r\n\tA=1\r\n\tINSERT_STRING=/proc/self/mem\r\n");
        // A read error in the middle surfaces as an exception instead of an outcome. The tree and
        // the file name must change together and not before reading has succeeded, or a later save
        // could write one task's objects under another's name.
        EXPECT_THROW(LoadTask(app_, dir_, "broken.dat"), TaskReadError);
        EXPECT_EQ(app_.task.ObjectsRoot.get(), objects);
        EXPECT_EQ(app_.task.TaskFileName, "good.dat");
    }
#endif
}

// Something that is not a regular file under a name the program reads. False where the system
// has no such thing (pipes and devices in the file tree are POSIX).
enum class Odd { Folder, Pipe, Device };

// Returns false when the platform lacks the kind, where Pipe and Device reach the default, and
// also when mkfifo fails. The filesystem calls throw on an error instead.
bool MakeOdd(const std::filesystem::path& path, Odd kind) {
    switch (kind) {
        case Odd::Folder:
            std::filesystem::create_directories(path);
            return true;
#ifndef _WIN32
        case Odd::Pipe:
            return ::mkfifo(path.c_str(), 0600) == 0;
        case Odd::Device:
            // The name is a link, so a check has to follow it to see the device behind.
            std::filesystem::create_symlink("/dev/zero", path);
            return true;
#endif
        default:
            return false;
    }
}

struct OddFileCase {
    const char* name;
    Odd kind;
};

// TaskLoader already derives from the gtest Test class, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second Test base.
class TaskLoaderOddFiles : public TaskLoader, public ::testing::WithParamInterface<OddFileCase> {};

// A pipe would block the load for ever and /dev/zero would fill the memory: the task file is
// refused with one line, while Info.txt and LaunchHistory.ini are skipped with a warning.
TEST_P(TaskLoaderOddFiles, AreRefusedWithOneLineInsteadOfBeingRead) {
    const Odd kind = GetParam().kind;
    if (!MakeOdd(dir_ / "odd.dat", kind)) GTEST_SKIP() << "no such file kind here";
    EXPECT_EQ(LoadTask(app_, dir_, "odd.dat"), LoadOutcome::Unreadable);
    EXPECT_EQ(Inventory(),
              std::vector<std::string>{"Внимание! Файл задания '" + (dir_ / "odd.dat").string() +
                                       "' не прочитан: это не обычный файл."});

    Put("net.dat", kNetwork);
    ASSERT_TRUE(MakeOdd(dir_ / "Info.txt", kind));
    ASSERT_TRUE(MakeOdd(dir_ / "LaunchHistory.ini", kind));
    ASSERT_EQ(LoadTask(app_, dir_, "net.dat"), LoadOutcome::Loaded);
    const auto lines = Inventory();
    for (const char* name : {"Info.txt", "LaunchHistory.ini"}) {
        const std::string warning =
            "Внимание! Файл '" + (dir_ / name).string() + "' не прочитан: это не обычный файл.";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 1) << name;
    }
    EXPECT_TRUE(app_.task.InfoEntries.empty());
    EXPECT_TRUE(app_.LaunchHistoryList.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TaskLoaderOddFiles,
                         ::testing::Values(OddFileCase{"Folder", Odd::Folder},
                                           OddFileCase{"Pipe", Odd::Pipe},
                                           OddFileCase{"DeviceBehindALink", Odd::Device}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskLoader, UnreadLinesAndMissingIncludesAreNotedInTheInventory) {
    Put("odd.dat", "OBJECTS\r\n\tA=1\r\n\tINSERT_STRING=gone.txt\r\n\r\n\tB=2\r\n");
    ASSERT_EQ(LoadTask(app_, dir_, "odd.dat"), LoadOutcome::Loaded);
    const auto lines = Inventory();
    EXPECT_NE(lines[1].find("gone.txt"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("строка 5"), std::string::npos) << lines[2];
}

TEST_F(TaskLoader, TableHookRunsAfterEveryLoadAndLaunchHistoryIsRead) {
    Put("net.dat", kNetwork);
    Put("LaunchHistory.ini", "[LaunchHistory]\r\n1=01.03.2024 09.15\tnet.dat\tPassed\t0:00:07\r\n");
    int built = 0;
    // The hook counts both the load that succeeds and the one that ends as Missing, hence 2. The
    // single history entry must be neither doubled nor lost by the second load.
    app_.BuildTable = [&built](AppContext&) { ++built; };
    app_.RecordRecentFiles = false;
    LoadTask(app_, dir_, "net.dat");
    LoadTask(app_, dir_, "absent.dat");
    EXPECT_EQ(built, 2);
    EXPECT_EQ(app_.LaunchHistoryList.size(), 1u);
    // With RecordRecentFiles off, neither the list nor the settings file may appear; SetUp names
    // Zentyl.ini but does not create it.
    EXPECT_TRUE(app_.RecentList.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Zentyl.ini"));
}

TEST_F(TaskLoader, ALoadKeepsTheRecentFilesOfTheSettingsAndOnlyAddsItsOwn) {
    // A program that never showed the chooser (auto mode) has read no list of its own.
    Put("Zentyl.ini", "[RecentFiles]\r\n1=/elsewhere/old.dat\r\n2=other.dat\r\n");
    // SetUp built Settings before this file was put, so it is built again here. RecentList stays
    // empty, so the stored entries can survive only if the load takes them from the settings.
    app_.Settings = IniFile(dir_ / "Zentyl.ini");
    Put("net.dat", kNetwork);
    ASSERT_EQ(LoadTask(app_, dir_, "net.dat"), LoadOutcome::Loaded);
    const auto recent = ReadRecentFiles(IniFile(dir_ / "Zentyl.ini"));
    EXPECT_EQ(recent, (std::vector<std::string>{PathToUtf8(dir_ / "net.dat"), "/elsewhere/old.dat",
                                                "other.dat"}));
}

TEST_F(TaskLoader, AFullPathForTheFileNameMakesItsFolderTheTasksFolder) {
    std::filesystem::create_directories(dir_ / "archive");
    Put("archive/net.dat", kNetwork);
    app_.RecordRecentFiles = false;
    // The folder argument is not created here; the absolute path in the name takes precedence over
    // it and is split into folder and file name.
    ASSERT_EQ(LoadTask(app_, dir_ / "elsewhere", PathToUtf8(dir_ / "archive" / "net.dat")),
              LoadOutcome::Loaded);
    EXPECT_EQ(app_.task.TaskDir, dir_ / "archive");
    EXPECT_EQ(app_.task.TaskFileName, "net.dat");
}

TEST_F(TaskLoader, TheProgressGoesWhenTheLoadEndsAlsoWhenBuildingFails) {
    Put("net.dat", kNetwork);
    app_.RecordRecentFiles = false;
    int built = 0;
    // The table's own passes are nested in the load: the progress goes once, at its end.
    app_.BuildTable = [&built](AppContext& a) {
        // Opened while the load's own scope is alive. If each scope hid the display at its end,
        // one load would count 2.
        const ProgressScope nested(a.ui);
        ++built;
    };
    LoadTask(app_, dir_, "net.dat");
    EXPECT_EQ(built, 1);
    EXPECT_EQ(ui_.hidden, 1);
    app_.BuildTable = [](AppContext&) { throw std::runtime_error("no table"); };
    // The exception passes out through the load, and the display must still be put away on the
    // way, so the count goes from 1 to 2.
    EXPECT_THROW(LoadTask(app_, dir_, "net.dat"), std::runtime_error);
    EXPECT_EQ(ui_.hidden, 2);
}

TEST_F(TaskLoader, ASaveListsItsArchiveCopyAndShowsTheTextAsWritten) {
    Put("net.dat", kNetwork);
    app_.RecordRecentFiles = false;
    ASSERT_EQ(LoadTask(app_, dir_, "net.dat"), LoadOutcome::Loaded);
    ASSERT_TRUE(app_.Archives.has_value());
    EXPECT_TRUE(app_.Archives->empty());
    // Logged after the load, so it can show up in DatText below only if the save refreshed that
    // view.
    app_.Log.LogMessage("после запуска", LogInfo);
    const SaveResult saved = SaveTaskAndRefresh(app_);
    ASSERT_TRUE(saved.Ok) << saved.Error;
    ASSERT_EQ(app_.Archives->size(), 2u);
    EXPECT_EQ((*app_.Archives)[0].DateText, "Master-file");
    EXPECT_EQ((*app_.Archives)[1].FileText, PathToUtf8(saved.ArchiveCopy));
    const auto& text = app_.DatText.Lines();
    ASSERT_FALSE(text.empty());
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the line open.
    EXPECT_EQ(text.front().rfind("// Файл 'net.dat' от ", 0), 0u) << text.front();
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](const std::string& line) {
        return line.find("после запуска") != std::string::npos;
    }));
}

}  // namespace
}  // namespace zentyl
