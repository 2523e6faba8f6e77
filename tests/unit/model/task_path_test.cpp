/*
 * Checks how the path of a task file is split into folder and file name. SplitTaskPath resolves
 * the chosen path against a given base folder, and LocateTaskArgument picks that base for a
 * command line argument.
 */
#include "core/model/task_path.h"

#include <gtest/gtest.h>

#include "core/model/text.h"

namespace zentyl {
namespace {

namespace fs = std::filesystem;

struct SplitCase {
    const char* name;
    const char* base;
    const char* chosen;
    const char* folder;
    const char* file;
};

// GoogleTest finds this function by its name and uses it to print the case; otherwise it would
// show the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitTaskPathTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTaskPathTest, GivesTheFilesOwnFolder) {
    const SplitCase& c = GetParam();
    const TaskLocation location = SplitTaskPath(c.base, c.chosen);
    // The table writes folders with "/", so the expected one is put into the platform's own form
    // first.
    EXPECT_EQ(location.Folder, PathFromUtf8(c.folder).make_preferred());
    EXPECT_EQ(location.FileName, c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTaskPathTest,
    ::testing::Values(
        SplitCase{"BareNameLiesInTheBase", "/tasks", "demo.dat", "/tasks", "demo.dat"},
        SplitCase{"FullPathKeepsItsOwnFolder", "/tasks",
                  "/data/Архив demo/[2024-03-01-0915] demo.dat", "/data/Архив demo",
                  "[2024-03-01-0915] demo.dat"},
        SplitCase{"RelativePathLiesBelowTheBase", "/tasks", "net/demo.dat", "/tasks/net",
                  "demo.dat"},
        SplitCase{"DotsAreResolved", "/tasks", "../other/demo.dat", "/other", "demo.dat"},
        SplitCase{"FolderAloneHasNoName", "/tasks", "/data/", "/data", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocateTaskArgument, BareNameIsInTheProgramsFolderAPathIsTheShells) {
    const fs::path exe = "/opt/zentyl";
    EXPECT_EQ(LocateTaskArgument(exe, "demo.dat").Folder, exe);
#ifndef _WIN32
    // On Windows a path from the root without a drive letter takes the current drive's.
    EXPECT_EQ(LocateTaskArgument(exe, "/data/demo.dat").Folder, fs::path("/data"));
#endif
    const TaskLocation relative = LocateTaskArgument(exe, "net/demo.dat");
    // With a folder part the path is taken from the current folder, as the shell would, and not
    // from the program's.
    EXPECT_EQ(relative.Folder, (fs::current_path() / "net").lexically_normal());
    EXPECT_EQ(relative.FileName, "demo.dat");
}

}  // namespace
}  // namespace zentyl
