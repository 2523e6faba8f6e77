/*
 * Checks PropLines, a list of text lines kept in one pooled block, against a plain vector of
 * strings. One table of edits is run twice: on lines the object built itself and on lines that
 * point into the shared bytes of a file. The second run shows that an edit gives the same result
 * when the starting text is shared. After each edit ExpectLines compares size, content, conversion
 * and a copy.
 */
#include "core/model/prop_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zentyl {
namespace {

using Lines = std::vector<std::string>;

// Every change of the pooled lines gives what the same change of a vector of strings gives,
// also when the new text is a view into the lines themselves (the block is then rebuilt).
struct EditCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    Lines start;
    std::function<void(PropLines&)> edit;
    Lines expected;
};

class PropLinesEdit : public ::testing::TestWithParam<EditCase> {};

// The same lines as pieces of a file's bytes, shared: "junk" between the pieces is left out.
PropLines SharedLines(const Lines& start) {
    std::string text = "junk";
    // Two offsets for each line, its start and the end just past it. For A=1 and B=2 the text is
    // "junkA=1;junkB=2;junk" and the spans are 4, 7, 12, 15.
    std::vector<std::uint32_t> spans;
    for (const std::string& line : start) {
        spans.push_back(static_cast<std::uint32_t>(text.size()));
        text += line;
        spans.push_back(static_cast<std::uint32_t>(text.size()));
        text += ";junk";
    }
    PropLines lines;
    lines.AssignShared(std::make_shared<const std::string>(text), spans);
    return lines;  // the only owner of the bytes now
}

void ExpectLines(const PropLines& lines, const Lines& expected) {
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines.empty(), expected.empty());
    EXPECT_EQ(lines.ToVector(), expected);
    // The copy is compared while the source still lives, and both must hold the same lines.
    const PropLines copy = lines;
    EXPECT_EQ(copy, lines);
}

TEST_P(PropLinesEdit, MatchesTheVector) {
    const EditCase& c = GetParam();
    PropLines lines(c.start);
    c.edit(lines);
    ExpectLines(lines, c.expected);
}

TEST_P(PropLinesEdit, MatchesTheVectorWhenSharingTheFileBytes) {
    const EditCase& c = GetParam();
    PropLines lines = SharedLines(c.start);
    // Checked before the edit, so that a wrong cut of the shared bytes is not blamed on the edit.
    EXPECT_EQ(lines, c.start);
    c.edit(lines);
    ExpectLines(lines, c.expected);
}

// Far longer than the line it replaces, so the new text cannot fit in the old place.
const std::string kLong(300, 'F');

INSTANTIATE_TEST_SUITE_P(
    Edits, PropLinesEdit,
    ::testing::Values(
        EditCase{"PushBackOntoEmpty", {}, [](PropLines& l) { l.push_back("A=1"); }, {"A=1"}},
        EditCase{"PushBackEmptyLine", {"A=1"}, [](PropLines& l) { l.push_back(""); }, {"A=1", ""}},
        EditCase{"ManyPushBacksGrowInPlace",
                 {},
                 [](PropLines& l) {
                     for (int i = 0; i < 1000; ++i)
                         l.push_back(std::to_string(i));
                     // Erasing index 1 until two lines are left moves the tail each time; the
                     // first and the last number must come through unharmed.
                     while (l.size() > 2)
                         l.erase(l.begin() + 1);
                 },
                 {"0", "999"}},
        EditCase{"PushBackOfItsOwnLine",
                 {"A=1", "B=2"},
                 [](PropLines& l) {
                     // The argument is a view of the list's own first line, so growing the block
                     // must not lose the text before it is copied.
                     for (int i = 0; i < 3; ++i)
                         l.push_back(l[0]);
                 },
                 {"A=1", "B=2", "A=1", "A=1", "A=1"}},
        EditCase{"SetLonger",
                 {"A=1", "B=2", "C=3"},
                 [](PropLines& l) { l.Set(1, "B=" + kLong); },
                 {"A=1", "B=" + kLong, "C=3"}},
        EditCase{"SetToItsOwnLaterLine",
                 {"A=1", "B=2", "C=3"},
                 [](PropLines& l) { l.Set(0, l[2]); },
                 {"C=3", "B=2", "C=3"}},
        EditCase{"SetEmpty", {"A=1", "B=2"}, [](PropLines& l) { l.Set(0, ""); }, {"", "B=2"}},
        EditCase{"InsertFirst",
                 {"B=2"},
                 [](PropLines& l) { l.insert(l.begin(), "A=1"); },
                 {"A=1", "B=2"}},
        EditCase{"InsertRangeAtEnd",
                 {"A=1"},
                 [](PropLines& l) {
                     // The empty string in the middle has to become a line of its own, not vanish.
                     const Lines more = {"x", "", "y"};
                     l.insert(l.end(), more.begin(), more.end());
                 },
                 {"A=1", "x", "", "y"}},
        EditCase{"EraseMiddle",
                 {"A=1", "B=2", "C=3"},
                 [](PropLines& l) { l.erase(l.begin() + 1); },
                 {"A=1", "C=3"}},
        EditCase{"EraseLastLeavesNone", {"A=1"}, [](PropLines& l) { l.erase(l.begin()); }, {}},
        EditCase{"Clear", {"A=1", "B"}, [](PropLines& l) { l.clear(); }, {}},
        EditCase{"AssignFromItsOwnLines",
                 {"A=1", "B=2"},
                 [](PropLines& l) {
                     // Both source views lie in the block being replaced, and in swapped order, so
                     // writing over it in place would spoil the second one.
                     l = {l[1], l[0], "C"};
                 },
                 {"B=2", "A=1", "C"}},
        EditCase{"AssignJoined",
                 {"old"},
                 [](PropLines& l) {
                     // Here each number is the end of a line, and the next line starts there: 0 to
                     // 3 is "A=1", 3 to 3 is empty, 3 to 6 is "B=2". AssignShared takes pairs
                     // instead.
                     l.AssignJoined("A=1B=2", {3, 3, 6});
                 },
                 {"A=1", "", "B=2"}},
        EditCase{"CrLfAndUtf8Kept",
                 {},
                 [](PropLines& l) {
                     // A line break inside an entry is plain content: the first entry stays one
                     // line and is not split.
                     l = {"C=3\r\nD=4", "ИМЯ=Ленина, 5"};
                 },
                 {"C=3\r\nD=4", "ИМЯ=Ленина, 5"}}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(PropLines, MovedFromIsEmptyAndIteratesInOrder) {
    PropLines a = {"TYPE=METER", "ADDR=5"};
    PropLines b = std::move(a);
    EXPECT_TRUE(a.empty());  // NOLINT: the moved-from state is part of the contract
    std::string joined;
    for (const std::string_view line : b)
        joined.append(line).append("|");
    EXPECT_EQ(joined, "TYPE=METER|ADDR=5|");
    EXPECT_EQ(b.front(), "TYPE=METER");
    EXPECT_EQ(b.back(), "ADDR=5");
    // The iterators can be subtracted, and the distance is the number of lines.
    EXPECT_EQ(b.end() - b.begin(), 2);
    EXPECT_NE(b, (Lines{"TYPE=METER"}));
}

}  // namespace
}  // namespace zentyl
