/*
 * Checks the list of past launches kept in the [LaunchHistory] section of an ini file, newest
 * first. Lines are read into a vector, new ones are added at its front, and writing numbers them
 * again from 1.
 */
#include "core/model/launch_history.h"

#include <gtest/gtest.h>

#include "tests/unit/model/temp_dir.h"

namespace zentyl {
namespace {

class LaunchHistory : public testing::TempDirTest {};

TEST_F(LaunchHistory, ReadsValuesInFileOrderAndWritesAtMost64) {
    Put("LaunchHistory.ini",
        "[Other]\r\nx=1\r\n\r\n[LaunchHistory]\r\n2=01.03.2024 09.15\tb.dat\tPassed\t0:00:07\r\n"
        "1=02.03.2024 10.00\ta.dat\tUser Stop\t0:01:00\t0:00:30\r\n");
    std::vector<std::string> lines = ReadLaunchHistory(dir_);
    ASSERT_EQ(lines.size(), 2u);
    // The order in the file counts, not the key: the line with key 2 stands first and is read
    // first.
    EXPECT_EQ(lines[0], "01.03.2024 09.15\tb.dat\tPassed\t0:00:07");
    for (int i = 0; i < 70; ++i)
        AddLaunchHistoryLine(lines, "run " + std::to_string(i));
    EXPECT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines[0], "run 69");
    ASSERT_TRUE(WriteLaunchHistory(dir_, lines));
    const std::string text = Get("LaunchHistory.ini");
    EXPECT_EQ(text.rfind("[Other]\r\nx=1\r\n\r\n[LaunchHistory]\r\n1=run 69\r\n2=run 68\r\n", 0),
              0u);
    EXPECT_NE(text.find("64=run 6\r\n"), std::string::npos);
    EXPECT_EQ(ReadLaunchHistory(dir_), lines);
}

TEST(LaunchHistoryFormat, StartFieldUsesDotsBetweenHourAndMinute) {
    EXPECT_EQ(FormatLaunchStart(DateTime::FromCalendar({2024, 3, 1, 9, 5, 59, 0})),
              "01.03.2024 09.05");
}

TEST(LaunchHistoryFormat, MissingFileGivesAnEmptyList) {
    EXPECT_TRUE(ReadLaunchHistory("/nonexistent-folder-for-zentyl").empty());
}

}  // namespace
}  // namespace zentyl
