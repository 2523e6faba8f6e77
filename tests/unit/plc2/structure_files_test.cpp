// The text of the structure files: what a list, tree or clusters file says (and which of its
// lines a load leaves out), and the List, Tree and Drops files made from a survey's lists.
#include "core/plc2/structure_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/exchange/hex.h"
#include "core/model/text.h"
#include "core/plc2/answer_view.h"
#include "core/plc2/run_lists.h"

namespace zentyl::testing {
namespace {

// Passed to ReadStructureFile as the parent of lines with no tabs. Tree and Clusters cases show it
// as "<FFFF2F01"; List lines come back without parents.
constexpr std::uint32_t kRoot = 0xFFFF2F01;

// "3 0012A0B2 1 + <0012A0B1,FFFF2F01" for a line; "5 bad 'XYZ'", "7 orphan 0012A0B3",
// "9 many 0012A0B4" for a problem.
std::vector<std::string> Render(const StructureFile& file) {
    std::vector<std::string> out;
    for (const StructureLine& l : file.lines) {
        std::string s = IntToStr(l.number) + " " + Hex8(l.id) + " " + IntToStr(l.level);
        if (l.marked) s += " +";
        for (std::size_t i = 0; i < l.parents.size(); ++i)
            s += (i == 0 ? " <" : ",") + Hex8(l.parents[i]);
        out.push_back(s);
    }
    for (const StructureProblem& p : file.problems) {
        const std::string n = IntToStr(p.number) + " ";
        // The text is shown where no ID could be read, the ID otherwise. There is no default, so a
        // kind added without a case here puts nothing in the result.
        switch (p.kind) {
            case StructureProblem::NotANodeId:
                out.push_back(n + "bad '" + p.text + "'");
                break;
            case StructureProblem::ParentMissing:
                out.push_back(n + "orphan " + Hex8(p.id));
                break;
            case StructureProblem::TooManyParents:
                out.push_back(n + "many " + Hex8(p.id));
                break;
        }
    }
    return out;
}

// One file text and the Render output it must give. Blank and comment lines still count in the
// line numbers.
struct ReadCase {
    const char* name;
    StructureKind kind;
    std::string text;  // the file's bytes
    std::vector<std::string> expected;
};

// GoogleTest finds this by the argument's namespace and prints the case name in a failure in place
// of a dump of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadStructureFileTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadStructureFileTest, ReadsNodesAndNamesTheLinesLeftOut) {
    const ReadCase& c = GetParam();
    // The text goes through SplitLines first, so the cases cover line ends too, and comparing the
    // whole vector also fails on an extra line or problem.
    EXPECT_EQ(Render(ReadStructureFile(SplitLines(c.text), c.kind, kRoot)), c.expected);
}

// In a tree the parent is the nearest line above with fewer tabs, however many fewer. If that line
// was left out, the child is left out too and is not moved to a higher ancestor. In a clusters
// file the parents are a whole block: in A, B, tab C, tab D, E, tab F the search from D passes C
// and takes B, then A, giving <B,A. From F it takes E and stops at D, so A and B are not parents
// of F.
const ReadCase kReadCases[] = {
    {"ListWithMark",
     StructureKind::List,
     "0012A0B1\r\n0012A0B2 +\r\n",
     {"1 0012A0B1 0", "2 0012A0B2 0 +"}},
    {"ListBlankLinesAreNoNodeZero",
     StructureKind::List,
     "\r\n0012A0B1\r\n\r\n \t \r\n0012A0B2\r\n\r\n",
     {"2 0012A0B1 0", "5 0012A0B2 0"}},
    {"ListStrayBlanksAroundIdAndMark",
     StructureKind::List,
     "  0012A0B1  \r\n0012A0B2   +  \r\n0012a0b3+\r\n0012A0B4 + the rest is not read\r\n",
     {"1 0012A0B1 0", "2 0012A0B2 0 +", "3 0012A0B3 0 +", "4 0012A0B4 0 +"}},
    {"ListCommentLines",
     StructureKind::List,
     "; list of 2F01\r\n# spare\r\n  // old\r\n0012A0B1\r\n",
     {"4 0012A0B1 0"}},
    {"ListMalformedLinesAreNamedAndTheRestLoads",
     StructureKind::List,
     "0012A0B1\r\nXYZ\r\n0012A0B2 7\r\n123456789\r\n0x12A0B3\r\n+\r\n0012A0B4\r\n",
     {"1 0012A0B1 0", "7 0012A0B4 0", "2 bad 'XYZ'", "3 bad '0012A0B2 7'", "4 bad '123456789'",
      "5 bad '0x12A0B3'", "6 bad '+'"}},
    {"ListShortAndZeroPaddedIds",
     StructureKind::List,
     "A\r\n000000012A0B1\r\n",
     {"1 0000000A 0", "2 0012A0B1 0"}},
    {"ListFromATreeFileIgnoresTheLevels",
     StructureKind::List,
     "0012A0B1\r\n\t0012A0B2 +\r\n",
     {"1 0012A0B1 0", "2 0012A0B2 0 +"}},
    {"ListLineWithControlBytesIsShownVisibly",
     StructureKind::List,
     std::string("12\x01G\r\n"),
     {"1 bad '12.G'"}},
    {"ByteOrderMarkIsSkipped",
     StructureKind::List,
     "\xEF\xBB\xBF"
     "0012A0B1\r\n",
     {"1 0012A0B1 0"}},
    {"TreeParentsAreTheNearestLinesWithFewerTabs",
     StructureKind::Tree,
     "0000000A\r\n\t0000000B\r\n\t\t0000000C\r\n\t0000000D +\r\n",
     {"1 0000000A 0 <FFFF2F01", "2 0000000B 1 <0000000A", "3 0000000C 2 <0000000B",
      "4 0000000D 1 + <0000000A"}},
    {"TreeLevelJumpTakesTheNearestShallowerLine",
     StructureKind::Tree,
     "0000000A\r\n\t\t\t0000000B\r\n\t0000000C\r\n",
     {"1 0000000A 0 <FFFF2F01", "2 0000000B 3 <0000000A", "3 0000000C 1 <0000000A"}},
    {"TreeBlanksAndCommentsDoNotCut",
     StructureKind::Tree,
     "0000000A\r\n\r\n; below A\r\n  \t0000000B\r\n",
     {"1 0000000A 0 <FFFF2F01", "4 0000000B 1 <0000000A"}},
    {"TreeFirstLineWithTabsHasNoParent",
     StructureKind::Tree,
     "\t0000000A\r\n0000000B\r\n",
     {"2 0000000B 0 <FFFF2F01", "1 orphan 0000000A"}},
    {"TreeChildrenOfALineLeftOutAreLeftOut",
     StructureKind::Tree,
     "0000000A\r\n\tBAD!\r\n\t\t0000000C\r\n\t\t\t0000000D\r\n\t0000000E\r\n",
     {"1 0000000A 0 <FFFF2F01", "5 0000000E 1 <0000000A", "2 bad 'BAD!'", "3 orphan 0000000C",
      "4 orphan 0000000D"}},
    {"ClustersParentsAreTheNearestBlockOneLevelUp",
     StructureKind::Clusters,
     "0000000A\r\n0000000B\r\n\t0000000C\r\n\t0000000D\r\n0000000E\r\n\t0000000F\r\n",
     {"1 0000000A 0 <FFFF2F01", "2 0000000B 0 <FFFF2F01", "3 0000000C 1 <0000000B,0000000A",
      "4 0000000D 1 <0000000B,0000000A", "5 0000000E 0 <FFFF2F01", "6 0000000F 1 <0000000E"}},
    {"ClustersSkipOtherLevelsAboveTheBlock",
     StructureKind::Clusters,
     "0000000A\r\n\t0000000B\r\n0000000C\r\n\t\t0000000D\r\n",
     {"1 0000000A 0 <FFFF2F01", "2 0000000B 1 <0000000A", "3 0000000C 0 <FFFF2F01",
      "4 0000000D 2 <0000000B"}},
    {"ClustersHaveNoMarksAndBlankLinesAreSkipped",
     StructureKind::Clusters,
     "0000000A +\r\n\r\n\t\r\n\t0000000B\r\n",
     {"1 0000000A 0 <FFFF2F01", "4 0000000B 1 <0000000A"}},
    {"ClustersBadLineInABlockIsNoParent",
     StructureKind::Clusters,
     "0000000A\r\n?\r\n0000000B\r\n\t0000000C\r\n\t\t0000000D\r\n",
     {"1 0000000A 0 <FFFF2F01", "3 0000000B 0 <FFFF2F01", "4 0000000C 1 <0000000B,0000000A",
      "5 0000000D 2 <0000000C", "2 bad '?'"}},
    {"ClustersWithoutALevelAboveIsLeftOut",
     StructureKind::Clusters,
     "\t0000000A\r\n\t\t0000000B\r\n",
     {"1 orphan 0000000A", "2 orphan 0000000B"}},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ReadStructureFileTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadStructureFile, ClustersNodeWithMoreParentsThanOneRequestCarriesKeepsTheNearest) {
    std::string text;
    for (int i = 0; i < 63; ++i)
        text += Hex8(0x100u + static_cast<std::uint32_t>(i)) + "\r\n";
    text += "\t00000001\r\n";
    const StructureFile file = ReadStructureFile(SplitLines(text), StructureKind::Clusters, kRoot);
    ASSERT_EQ(file.lines.size(), 64u);
    const StructureLine& node = file.lines.back();
    // The parents run from the nearest, 13E, down to 101: 62 of them, with only the farthest, 100,
    // cut off. A request with one command byte and four bytes per ID then takes 1 + 4 + 62 * 4 =
    // 253 bytes; one more parent would make 257, too many for a one-byte length.
    ASSERT_EQ(node.parents.size(), kMaxParentsPerNode);
    EXPECT_EQ(node.parents.front(), 0x13Eu);
    EXPECT_EQ(node.parents.back(), 0x101u);
    ASSERT_EQ(file.problems.size(), 1u);
    EXPECT_EQ(file.problems[0].kind, StructureProblem::TooManyParents);
    EXPECT_EQ(file.problems[0].number, 64);
}

// Survey lists and the three files expected from them. A parent_list entry is "child=parent"; one
// without "=", or an empty one, gives no link.
struct FilesCase {
    const char* name;
    std::vector<std::string> node_list;
    std::vector<std::string> parent_list;
    std::vector<std::string> marked;
    // A node whose parent is one of these IDs stands in the tree without tabs.
    std::vector<std::string> roots;
    std::vector<std::string> list, tree, drops;
};

void PrintTo(const FilesCase& c, std::ostream* os) {
    *os << c.name;
}

class MakeNetworkFilesTest : public ::testing::TestWithParam<FilesCase> {};

TEST_P(MakeNetworkFilesTest, ListTreeAndDrops) {
    const FilesCase& c = GetParam();
    PlcIIRunLists lists;
    lists.NodeList = c.node_list;
    lists.ParentList = c.parent_list;
    lists.MarkedNodes = c.marked;
    const NetworkFiles files = MakeNetworkFiles(lists, c.roots);
    // Both flags depend on whether the source list has entries, not on whether the resulting file
    // has lines.
    EXPECT_EQ(files.write_list, !c.node_list.empty());
    EXPECT_EQ(files.write_tree, !c.parent_list.empty());
    EXPECT_EQ(files.list, c.list);
    EXPECT_EQ(files.tree, c.tree);
    // Drops are the listed nodes that found no place in the tree, so without a node_list there are
    // none.
    EXPECT_EQ(files.drops, c.drops);
}

// A chain of n nodes 00000001 <- 00000002 <- ... hanging at FFFF2F01.
std::vector<std::string> Chain(int n) {
    // Only the first node hangs at the root. The loop links each later one to the node before it,
    // so node i ends up at level i - 1.
    std::vector<std::string> parents{"00000001=FFFF2F01"};
    for (int i = 2; i <= n; ++i)
        parents.push_back(Hex8(static_cast<std::uint32_t>(i)) + "=" +
                          Hex8(static_cast<std::uint32_t>(i - 1)));
    return parents;
}
std::vector<std::string> ChainIds(int n) {
    std::vector<std::string> ids;
    for (int i = 1; i <= n; ++i)
        ids.push_back(Hex8(static_cast<std::uint32_t>(i)));
    return ids;
}
// Node i has i - 1 tabs: 00000001 has none and 00000021, the 33rd, has 32.
std::vector<std::string> ChainTree(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i)
        lines.push_back(std::string(static_cast<std::size_t>(i - 1), '\t') +
                        Hex8(static_cast<std::uint32_t>(i)));
    return lines;
}

// In the chain of 35, levels 0 to 32 take the first 33 nodes, so 00000022 and 00000023 (34 and 35)
// go to the drops. Where 00000002 is given two parents, the first, 00000009, has no place in the
// tree, so the second, 00000001, decides. Nodes 00000001 and 00000002 that name each other have no
// path from a root and are dropped, as is a node whose parent is unknown.
const FilesCase kFilesCases[] = {
    {"ConcentratorWithoutAddr",
     {"00000004", "00000003", "00000002", "00000001"},
     {"00000002=FFFF0000", "00000001=FFFF0000", "00000003=00000001"},
     {},
     {"FFFF3FFF", "FFFF0000"},
     {"00000001", "00000002", "00000003", "00000004"},
     {"00000001", "\t00000003", "00000002"},
     {"00000004"}},
    {"MarksInEveryFile",
     {"0012A0B2", "0012A0B1", "0012A0B3"},
     {"0012A0B1=FFFF2F01", "0012A0B2=0012A0B1", "0012A0B3"},
     {"0012A0B2", "0012A0B3"},
     {"FFFF2F01"},
     {"0012A0B1", "0012A0B2 +", "0012A0B3 +"},
     {"0012A0B1", "\t0012A0B2 +"},
     {"0012A0B3 +"}},
    {"ChildrenFollowTheirParentInAscendingOrder",
     {},
     {"00000005=FFFF2F01", "00000009=00000005", "00000002=00000005", "00000007=00000005",
      "00000001=00000009", "00000003=FFFF2F01", "00000008=00000002"},
     {},
     {"FFFF2F01"},
     {},
     {"00000003", "00000005", "\t00000002", "\t\t00000008", "\t00000007", "\t00000009",
      "\t\t00000001"},
     {}},
    {"NodeListedOrAnsweredTwiceAppearsOnce",
     {"00000001", "00000002", "00000001"},
     {"00000001=FFFF2F01", "00000002=00000009", "00000002=00000001", "00000001=FFFF2F01"},
     {"00000002", "00000002"},
     {"FFFF2F01"},
     {"00000001", "00000002 +"},
     {"00000001", "\t00000002 +"},
     {}},
    {"CyclesAndLostParentsAreDropped",
     {"00000001", "00000002", "00000003", "00000004", "00000005"},
     {"00000001=00000002", "00000002=00000001", "00000003=0000000F", "00000004", "",
      "00000005=FFFF2F01"},
     {},
     {"FFFF2F01"},
     {"00000001", "00000002", "00000003", "00000004", "00000005"},
     {"00000005"},
     {"00000001", "00000002", "00000003", "00000004"}},
    {"TreeStopsBelowLevel32",
     ChainIds(35),
     Chain(35),
     {},
     {"FFFF2F01"},
     ChainIds(35),
     ChainTree(33),
     {"00000022", "00000023"}},
    {"TreeWithoutANodeListHasEmptyDrops",
     {},
     {"00000001=FFFF2F01"},
     {},
     {"FFFF2F01"},
     {},
     {"00000001"},
     {}},
    {"NothingSurveyed", {}, {}, {"00000001"}, {"FFFF2F01"}, {}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Lists, MakeNetworkFilesTest, ::testing::ValuesIn(kFilesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StructureFileBytes, LinesEndInCrLf) {
    EXPECT_EQ(StructureFileBytes({"0012A0B1", "\t0012A0B2 +"}), "0012A0B1\r\n\t0012A0B2 +\r\n");
    // No lines give an empty file, not a lone line end.
    EXPECT_EQ(StructureFileBytes({}), "");
}

// What is saved reads back as the same structure.
TEST(StructureFiles, SavedTreeReadsBackWithTheSameParentsAndMarks) {
    PlcIIRunLists lists;
    lists.ParentList = {"0012A0B1=FFFF2F01", "0012A0B2=0012A0B1", "0012A0B3=0012A0B2",
                        "0012A0B4=0012A0B1", "0012A0B5=FFFF2F01"};
    lists.MarkedNodes = {"0012A0B4"};
    const NetworkFiles files = MakeNetworkFiles(lists, {"FFFF2F01"});
    // The root given here must be the one the tree was made with: the file does not name it, and
    // lines without tabs take it from this argument.
    const StructureFile read =
        ReadStructureFile(SplitLines(StructureFileBytes(files.tree)), StructureKind::Tree, kRoot);
    EXPECT_TRUE(read.problems.empty());
    std::vector<std::string> parents;
    // at(0) throws on a line without a parent, so the test fails there and does not read past the
    // vector.
    for (const StructureLine& l : read.lines)
        parents.push_back(Hex8(l.id) + "=" + Hex8(l.parents.at(0)) + (l.marked ? " +" : ""));
    // Sorting takes the order of the file out of the comparison; only links and marks count.
    std::sort(parents.begin(), parents.end());
    EXPECT_EQ(parents, (std::vector<std::string>{"0012A0B1=FFFF2F01", "0012A0B2=0012A0B1",
                                                 "0012A0B3=0012A0B2", "0012A0B4=0012A0B1 +",
                                                 "0012A0B5=FFFF2F01"}));
}

}  // namespace
}  // namespace zentyl::testing
