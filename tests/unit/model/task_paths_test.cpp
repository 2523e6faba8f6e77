// Paths as operators write them (either separator, Cyrillic names) on every platform: the same
// task file must find the same files on Windows and on Linux.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/model/codepage.h"
#include "core/model/file_io.h"
#include "core/model/task_reader.h"
#include "core/model/text.h"
#include "tests/unit/model/temp_dir.h"
#include "tests/unit/model/tree_dump.h"

namespace zentyl {
namespace {

namespace fs = std::filesystem;

// One path in two spellings: as a task file may hold it, and as it should read in the generic form
// on every platform.
struct TaskPathCase {
    const char* written;
    const char* generic;  // the path with "/" between its parts
};

class PathFromTaskTextTest : public ::testing::TestWithParam<TaskPathCase> {};

TEST_P(PathFromTaskTextTest, BothSeparatorsNameFolders) {
    const fs::path path = PathFromTaskText(GetParam().written);
    // The generic form gives char8_t text, which does not compare with a plain char string, so its
    // bytes are copied over one by one. Both sides are UTF-8.
    const std::u8string generic = path.generic_u8string();
    EXPECT_EQ(std::string(generic.begin(), generic.end()), GetParam().generic);
    // The native form uses the platform's own separator only.
    const std::string native = PathToUtf8(path);
    const char other = fs::path::preferred_separator == '/' ? '\\' : '/';
    // The generic form above would hide a separator left in the wrong style, so the native text is
    // searched for the other one as well.
    EXPECT_EQ(native.find(other), std::string::npos) << native;
}

// A separator at the end is kept: "exports\\" becomes "exports/" and still names a folder. Leading
// ".." parts stay as they are, since nothing is resolved here.
INSTANTIATE_TEST_SUITE_P(Cases, PathFromTaskTextTest,
                         ::testing::Values(TaskPathCase{"parts.txt", "parts.txt"},
                                           TaskPathCase{"sub\\more.txt", "sub/more.txt"},
                                           TaskPathCase{"sub/more.txt", "sub/more.txt"},
                                           TaskPathCase{"Папка\\Вложенная/Файл №1.txt",
                                                        "Папка/Вложенная/Файл №1.txt"},
                                           TaskPathCase{"exports\\", "exports/"},
                                           TaskPathCase{"..\\common\\fw.hex", "../common/fw.hex"}));

TEST(PathFromTaskText, ADriveLetterPathIsAbsoluteOnlyOnWindows) {
    const fs::path path = PathFromTaskText("C:\\Данные\\x.dat");
#ifdef _WIN32
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(PathToUtf8(path.filename()), "x.dat");
    EXPECT_EQ(PathToUtf8(path.parent_path()), "C:\\Данные");
#else
    // A drive letter means nothing outside Windows: "C:" is just the first folder name of a
    // relative path.
    EXPECT_FALSE(path.is_absolute());
#endif
}

using CyrillicFiles = testing::TempDirTest;

TEST_F(CyrillicFiles, WrittenReadAndListedUnderTheirOwnNames) {
    const fs::path folder = dir_ / PathFromUtf8("Архив Опрос №1");
    fs::create_directories(folder);
    const fs::path file = folder / PathFromUtf8("[2024-03-28-1000] Опрос №1.dat");
    std::string error;
    // The name is Unicode while the content is CP1251, so the two go through different conversions
    // and each is checked by itself.
    ASSERT_TRUE(WriteFileAtomically(file, Utf8ToCp1251("OBJECTS\r\n\tИМЯ=Щёкино\r\n"), &error))
        << error;
    const auto bytes = ReadFileBytes(file, &error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(Cp1251ToUtf8(*bytes), "OBJECTS\r\n\tИМЯ=Щёкино\r\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(PathToUtf8(entry.path().filename()));
    // Comparing the whole list shows two things: the name comes back unchanged, and no temporary
    // file is left beside it.
    EXPECT_EQ(names, std::vector<std::string>{"[2024-03-28-1000] Опрос №1.dat"});
    // A second write replaces the file in place, and "x" never clobbers an existing name.
    ASSERT_TRUE(WriteFileAtomically(file, "new", &error)) << error;
    EXPECT_EQ(ReadFileBytes(file).value_or(""), "new");
    EXPECT_EQ(OpenFile(file, "wbx"), nullptr);
}

TEST_F(CyrillicFiles, AnIncludeWithBackslashesIsFoundBesideTheTask) {
    fs::create_directories(dir_ / PathFromUtf8("Общие части"));
    // The include holds Latin letters only, so its bytes are the same in CP1251 and UTF-8. Only
    // the path to it tests the Cyrillic handling.
    Put(PathFromUtf8("Общие части") / PathFromUtf8("счётчик.txt"), "TYPE=PLC_I_METER; ADDR=7");
    // The path inside the task is in CP1251 and uses a backslash, so it must be both decoded and
    // split into folders before the file can be found.
    const std::string task = Utf8ToCp1251(
        "OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR\r\n\t\tINSERT_STRING=Общие части\\счётчик.txt\r\n");
    TaskFileLines lines(task);
    // The folder passed here is the base for includes. The test never changes the current folder,
    // so a lookup from there would miss the file.
    const TaskTrees trees = ReadTaskSections(lines, dir_);
    // The included line takes the place of the INSERT_STRING line and keeps its depth: two tabs
    // make it level 2, below the concentrator.
    EXPECT_EQ(testing::DumpTree(*trees.ObjectsRoot),
              "[1] TYPE=PLC_I_CONCENTRATOR\n  [2] TYPE=PLC_I_METER; ADDR=7\n");
}

}  // namespace
}  // namespace zentyl
