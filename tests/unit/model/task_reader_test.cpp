#include "core/model/task_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/model/codepage.h"
#include "core/model/task_writer.h"
#include "tests/unit/model/temp_dir.h"
#include "tests/unit/model/tree_dump.h"

namespace zentyl {
namespace {

using testing::DumpTree;
using testing::JoinLines;

TaskTrees ReadText(std::string_view utf8, const std::filesystem::path& dir = {}) {
    TaskFileLines lines(Utf8ToCp1251(utf8));
    return ReadTaskSections(lines, dir);
}

// The line index starts from a guess of the line count: a file of many short lines grows it,
// and every line keeps its place; a last line without LF keeps its CR dropped as a lone one.
TEST(TaskFileLines, ManyShortLinesAndALastLineWithoutLf) {
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += (i % 2 ? "\tB\n" : "\tA=" + std::to_string(i) + "\r\n");
    bytes += "\tEND\r";
    const TaskFileLines lines(bytes);
    ASSERT_EQ(lines.Count(), 5001u);
    EXPECT_EQ(lines.Line(0), "\tA=0");
    EXPECT_EQ(lines.Line(1), "\tB");
    EXPECT_EQ(lines.Line(4998), "\tA=4998");
    EXPECT_EQ(lines.Line(4999), "\tB");
    EXPECT_EQ(lines.Line(5000), "\tEND");
}

TEST(TaskReader, WorkedExampleReadsAsStated) {
    const TaskTrees t = ReadText(
        "// example task\r\n"
        "OBJECTS\r\n"
        "\tTYPE=PLC_I_CONCENTRATOR; ADDR=1; PORT=COM1; CHILD.TYPE=PLC_I_METER\r\n"
        "\t\tADDR=101\r\n"
        "\t\tADDR=102; GROUP=A\r\n"
        "\r\n"
        "INTERFACE\r\n"
        "\tTYPE=OPTIONS; SHOW_NOT_FOUND=NO\r\n"
        "\tTYPE=TABLE\r\n"
        "\t\tTYPE=COLUMN; TITLE=N; VALUE=NUM\r\n"
        "\t\tTYPE=COLUMN; TITLE=ADDR; VALUE=PROPERTY; FILTER=ADDR; WIDTH=60\r\n"
        "LOG\r\n"
        "\tfirst protocol line\r\n"
        "\tsecond protocol line\r\n");
    EXPECT_EQ(t.ObjectsRoot->Props, std::vector<std::string>{"OBJECTS"});
    EXPECT_EQ(DumpTree(*t.ObjectsRoot),
              "[1] TYPE=PLC_I_CONCENTRATOR | ADDR=1 | PORT=COM1 | CHILD.TYPE=PLC_I_METER\n"
              "  [2] ADDR=101\n"
              "  [2] ADDR=102 | GROUP=A\n");
    TNode* ctr = t.ObjectsRoot->Child(0);
    EXPECT_TRUE(ctr->Child(0)->IsType("PLC_I_METER"));
    EXPECT_TRUE(ctr->Child(1)->IsType("PLC_I_METER"));
    EXPECT_EQ(t.InterfaceRoot->Props, std::vector<std::string>{"INTERFACE"});
    EXPECT_EQ(DumpTree(*t.InterfaceRoot),
              "[1] TYPE=OPTIONS | SHOW_NOT_FOUND=NO\n"
              "[1] TYPE=TABLE\n"
              "  [2] TYPE=COLUMN | TITLE=N | VALUE=NUM\n"
              "  [2] TYPE=COLUMN | TITLE=ADDR | VALUE=PROPERTY | FILTER=ADDR | WIDTH=60\n");
    EXPECT_EQ(t.OptionsNode, t.InterfaceRoot->Child(0));
    EXPECT_EQ(t.LogRoot->Props,
              (std::vector<std::string>{"first protocol line", "second protocol line"}));
    EXPECT_TRUE(t.UnreadBlocks.empty());
    EXPECT_TRUE(t.Notes.empty());
}

using namespace std::string_view_literals;

struct SectionCase {
    const char* name;
    std::string_view text;     // UTF-8, LF line ends (CR LF where the case is about line ends)
    std::string_view objects;  // DumpTree of ObjectsRoot
    std::string_view log;      // LogRoot lines, each followed by "\n"
    int unread_blocks;
};

class TaskReaderSections : public ::testing::TestWithParam<SectionCase> {};

TEST_P(TaskReaderSections, ReadsTheTreeOfTheCase) {
    const SectionCase& c = GetParam();
    const TaskTrees t = ReadText(c.text);
    EXPECT_EQ(DumpTree(*t.ObjectsRoot), c.objects);
    EXPECT_EQ(JoinLines(t.LogRoot->Props.ToVector()), c.log);
    EXPECT_EQ(static_cast<int>(t.UnreadBlocks.size()), c.unread_blocks);
}

const SectionCase kSectionCases[] = {
    {"IndentedCommentIsAnObject", "OBJECTS\n\t// not a comment\n\tA=1\n",
     "[1] // not a comment\n[1] A=1\n", "", 0},
    {"CommentsAreSkippedInsideASection", "OBJECTS\n\tA=1\n// note\n\tB=2\n", "[1] A=1\n[1] B=2\n",
     "", 0},
    {"TwoSlashesAloneEndTheSection", "OBJECTS\n\tA=1\n//\n\tB=2\n", "[1] A=1\n", "", 1},
    {"Levels132EndTheSectionAtTheTwo", "OBJECTS\n\tA=1\n\t\t\tC=3\n\t\tB=2\n\tD=4\n",
     "[1] A=1\n  [3] C=3\n", "", 1},
    {"BlankLineEndsTheSection", "OBJECTS\n\tA=1\n\n\tB=2\n", "[1] A=1\n", "", 1},
    {"OneTabLineEndsTheSection", "OBJECTS\n\tA=1\n\t\n\tB=2\n", "[1] A=1\n", "", 1},
    {"EmptyPropertyStaysAnEmptyLine", "OBJECTS\n\tA=1;;B=2\n", "[1] A=1 |  | B=2\n", "", 0},
    {"SeparatorsAtTheEndsAreDropped", "OBJECTS\n\t; A=1 ; B=2 ;\n", "[1] A=1 | B=2\n", "", 0},
    {"ValueKeepsItsEqualsSigns", "OBJECTS\n\tFILTER=a=b\n", "[1] FILTER=a=b\n", "", 0},
    {"SecondHeaderIsNotRead", "OBJECTS\n\tA=1\n\nOBJECTS\n\tB=2\n", "[1] A=1\n", "", 1},
    {"HeaderMayHaveMoreText", "OBJECTSX\n\tA=1\n", "[1] A=1\n", "", 0},
    {"LogBeforeOtherSectionsSwallowsThem", "LOG\n\tp1\n\nOBJECTS\n\tA=1\n", "[1] A=1\n",
     "p1\n\nOBJECTS\nA=1\n", 0},
    {"LogKeepsCommentsAndSemicolons", "OBJECTS\n\tA=1\nLOG\n// c\n\tx; y\n", "[1] A=1\n",
     "// c\nx; y\n", 0},
    {"FirstObjectTwoTabsDeepSitsBelowTheRoot", "OBJECTS\n\t\tA=1\n\t\tB=2\n\t\t\tC=3\n",
     "[2] A=1\n[2] B=2\n  [3] C=3\n", "", 0},
    {"JumpBySeveralTabsMakesADirectChild", "OBJECTS\n\tA=1\n\t\t\t\tB=2\n\tC=3\n",
     "[1] A=1\n  [4] B=2\n[1] C=3\n", "", 0},
    {"TabsOnlyLineIsFilledByTheNext", "OBJECTS\n\tA=1\n\t\t\n\t\tB=2\n", "[1] A=1\n  [2] B=2\n", "",
     0},
    {"TabsOnlyAndSeparatorOnlyLinesLeaveNoNode", "OBJECTS\n\tA=1\n\t\t\n\t\t\t;\n\tC=3\n",
     "[1] A=1\n[1] C=3\n", "", 0},
    {"LoneCrIsDroppedAndCrLfEndsALine", "OBJECTS\r\n\tA=1\r2\r\n\tB=2", "[1] A=12\n[1] B=2\n", "",
     0},
    {"ShallowerLineClimbsToItsLevel", "OBJECTS\n\tA\n\t\tB\n\t\t\tC\n\t\tD\n\tE\n",
     "[1] A\n  [2] B\n    [3] C\n  [2] D\n[1] E\n", "", 0},
    {"NoHeaderLeavesTheRootEmpty", "\tA=1\n", "", "", 1},
    {"NulBytesAndCyrillicSurvive", "OBJECTS\n\tИМЯ=Щ\0Ы\n"sv, "[1] ИМЯ=Щ\0Ы\n"sv, "", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, TaskReaderSections, ::testing::ValuesIn(kSectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TaskReader, UnreadLinesAreKeptVerbatimWithTheirSectionAndNoted) {
    const TaskTrees t = ReadText(
        "OBJECTS\n\tA=1\n\t\t\tC=3\n\t\tB=2\n// c\n\tD=4\n\n// section comment\n\n"
        "INTERFACE\n\tTYPE=TABLE\n\nLOG\n");
    ASSERT_EQ(t.UnreadBlocks.size(), 1u);
    const UnreadBlock& b = t.UnreadBlocks[0];
    EXPECT_EQ(b.Section, "OBJECTS");
    EXPECT_EQ(b.FirstLine, 4);
    EXPECT_EQ(b.Lines, (std::vector<std::string>{"\t\tB=2", "// c", "\tD=4"}));
    ASSERT_EQ(t.Notes.size(), 1u);
    EXPECT_EQ(t.Notes[0].Line, 4);
    EXPECT_NE(t.Notes[0].Text.find("строки 4-6"), std::string::npos) << t.Notes[0].Text;
    EXPECT_EQ(DumpTree(*t.InterfaceRoot), "[1] TYPE=TABLE\n");
}

TEST(TaskReader, InterfaceLogChildIsRemovedAndOptionsFound) {
    const TaskTrees t =
        ReadText("INTERFACE\n\tTYPE=TABLE\n\tTYPE=LOG\n\t\tX=1\n\tTYPE=OPTIONS\n\tTYPE=LOG\n");
    EXPECT_EQ(DumpTree(*t.InterfaceRoot), "[1] TYPE=TABLE\n[1] TYPE=OPTIONS\n[1] TYPE=LOG\n");
    EXPECT_EQ(t.OptionsNode, t.InterfaceRoot->Child(1));
}

class TaskReaderInclusion : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testing::ProcessTempPath(
            "zentyl-include-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir_ / "sub");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void Put(const std::filesystem::path& name, std::string_view utf8) {
        std::ofstream(dir_ / name, std::ios::binary) << Utf8ToCp1251(utf8);
    }
    std::filesystem::path dir_;
};

TEST_F(TaskReaderInclusion, FirstLineOfTheFileBecomesOneProperty) {
    Put("parts.txt", "TYPE=PLC_I_METER; ADDR=5\r\nsecond line\r\n");
    Put("sub/more.txt", "ИМЯ=Б");
    const TaskTrees t = ReadText(
        "OBJECTS\n\tTYPE=X\n\t\tINSERT_STRING=parts.txt\n\t\tINSERT_STRING=sub\\more.txt\n", dir_);
    EXPECT_EQ(DumpTree(*t.ObjectsRoot),
              "[1] TYPE=X\n  [2] TYPE=PLC_I_METER; ADDR=5\n  [2] ИМЯ=Б\n");
    EXPECT_EQ(t.ObjectsRoot->Child(0)->Child(0)->GetProp("TYPE", ""), "PLC_I_METER; ADDR=5");
}

TEST_F(TaskReaderInclusion, MissingFileKeepsTheLineAsAnInertObjectAndWarns) {
    const TaskTrees t =
        ReadText("OBJECTS\n\tTYPE=X\n\t\tINSERT_STRING=absent.txt\n\t\t\tADDR=7\n", dir_);
    EXPECT_EQ(DumpTree(*t.ObjectsRoot),
              "[1] TYPE=X\n  [2] INSERT_STRING=absent.txt\n    [3] ADDR=7\n");
    ASSERT_EQ(t.Notes.size(), 1u);
    EXPECT_EQ(t.Notes[0].Line, 3);
    EXPECT_NE(t.Notes[0].Text.find("absent.txt"), std::string::npos);
}

struct SkippedIncludeCase {
    const char* name;
    const char* meter_tabs;    // indentation of the five meters
    const char* include_line;  // between meter A and meter B
};

class TaskReaderSkippedInclude : public TaskReaderInclusion,
                                 public ::testing::WithParamInterface<SkippedIncludeCase> {};

// A missing file on a line that would end the section (column 0, or an indentation no
// enclosing object has) makes no object and does not end the section: meters B..E are read.
// The line is kept: a save writes it after the section's objects, where it is skipped again.
TEST_P(TaskReaderSkippedInclude, DoesNotEndTheSection) {
    const SkippedIncludeCase& c = GetParam();
    std::string text = "OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR; CHILD.TYPE=PLC_I_METER\r\n";
    for (const char* meter : {"A", "B", "C", "D", "E"}) {
        text += std::string(c.meter_tabs) + "ADDR=" + meter + "\r\n";
        if (std::string(meter) == "A") text += std::string(c.include_line) + "\r\n";
    }
    text += "INTERFACE\r\n\tTYPE=TABLE\r\n";
    Task task;
    InstallTrees(task, ReadTaskSections(TaskFileLines(Utf8ToCp1251(text)), dir_));
    const TNode& concentrator = *task.ObjectsRoot->Child(0);
    ASSERT_EQ(concentrator.ChildCount(), 5) << DumpTree(*task.ObjectsRoot);
    EXPECT_EQ(concentrator.Child(4)->GetProp("ADDR", ""), "E");
    EXPECT_EQ(DumpTree(*task.InterfaceRoot), "[1] TYPE=TABLE\n");

    const std::string saved = TaskFileText(task, DateTime());
    EXPECT_NE(Cp1251ToUtf8(saved).find(std::string(c.include_line) + "\r\n"), std::string::npos);
    Task again;
    const TaskTrees back = ReadTaskSections(TaskFileLines(saved), dir_);
    EXPECT_EQ(DumpTree(*back.ObjectsRoot), DumpTree(*task.ObjectsRoot));
    ASSERT_EQ(back.Notes.size(), 1u);
    EXPECT_NE(back.Notes[0].Text.find("gone.txt' (INSERT_STRING) не найден; строка пропущена"),
              std::string::npos)
        << back.Notes[0].Text;
    InstallTrees(again, ReadTaskSections(TaskFileLines(saved), dir_));
    EXPECT_EQ(TaskFileText(again, DateTime()), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaskReaderSkippedInclude,
    ::testing::Values(SkippedIncludeCase{"AtColumnZero", "\t\t", "INSERT_STRING=gone.txt"},
                      SkippedIncludeCase{"AtAnIndentationOfNoEnclosingObject", "\t\t\t\t",
                                         "\t\tINSERT_STRING=gone.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where an INSERT_STRING line stands and what its file is decide what the line becomes. The
// header search and the section body follow one rule: a line whose file was not included never
// opens or ends a section; where it would, it is skipped (kept as it is), elsewhere it stays an
// object with its text as written.
enum class IncludeFile { Present, Missing, Folder };

struct IncludePlaceCase {
    const char* name;
    IncludeFile state;
    const char* text;      // the task file; its include names inc.txt
    const char* included;  // first line of inc.txt when present
    const char* root;      // the OBJECTS root's property line
    const char* dump;      // the OBJECTS tree
    const char* unread;    // first line of each kept block, joined by "|"
    const char* note;      // part of the note on the line, or "" for none
};

constexpr const char* kHeaderOfItsOwn = "INSERT_STRING=inc.txt\r\n\tA=1\r\nOBJECTS\r\n\tB=2\r\n";
constexpr const char* kHeaderAsWritten =
    "OBJECTS INSERT_STRING=inc.txt\r\n\tA=1\r\nOBJECTS\r\n\tB=2\r\n";
constexpr const char* kUnderAnObject =
    "OBJECTS\r\n\tA=1\r\n\t\tINSERT_STRING=inc.txt\r\n\t\t\tB=2\r\n";
constexpr const char* kWhereTheSectionEnds =
    "OBJECTS\r\n\tA=1\r\nINSERT_STRING=inc.txt\r\n\tB=2\r\n";
constexpr const char* kNotFound = "inc.txt' (INSERT_STRING) не найден; ";
constexpr const char* kFolder = "inc.txt' (INSERT_STRING) не прочитан: это не обычный файл; ";

const IncludePlaceCase kIncludePlaceCases[] = {
    // A header line made by the included text opens the section; not included, it does not,
    // and the header further down does.
    {"HeaderOfItsOwn_Present", IncludeFile::Present, kHeaderOfItsOwn, "OBJECTS", "OBJECTS",
     "[1] A=1\n", "OBJECTS", ""},
    {"HeaderOfItsOwn_Missing", IncludeFile::Missing, kHeaderOfItsOwn, "", "OBJECTS", "[1] B=2\n",
     "INSERT_STRING=inc.txt", ""},
    {"HeaderOfItsOwn_Folder", IncludeFile::Folder, kHeaderOfItsOwn, "", "OBJECTS", "[1] B=2\n",
     "INSERT_STRING=inc.txt", ""},
    // The text as written starts with the section name: still no header without its file.
    {"HeaderAsWritten_Present", IncludeFile::Present, kHeaderAsWritten, "X", "OBJECTS X",
     "[1] A=1\n", "OBJECTS", ""},
    {"HeaderAsWritten_Missing", IncludeFile::Missing, kHeaderAsWritten, "", "OBJECTS", "[1] B=2\n",
     "OBJECTS INSERT_STRING=inc.txt", ""},
    {"HeaderAsWritten_Folder", IncludeFile::Folder, kHeaderAsWritten, "", "OBJECTS", "[1] B=2\n",
     "OBJECTS INSERT_STRING=inc.txt", ""},
    // Under an object the line is an object either way; not included, it keeps its text.
    {"UnderAnObject_Present", IncludeFile::Present, kUnderAnObject, "ADDR=5", "OBJECTS",
     "[1] A=1\n  [2] ADDR=5\n    [3] B=2\n", "", ""},
    {"UnderAnObject_Missing", IncludeFile::Missing, kUnderAnObject, "", "OBJECTS",
     "[1] A=1\n  [2] INSERT_STRING=inc.txt\n    [3] B=2\n", "",
     "не найден; строка оставлена в задании без изменений."},
    {"UnderAnObject_Folder", IncludeFile::Folder, kUnderAnObject, "", "OBJECTS",
     "[1] A=1\n  [2] INSERT_STRING=inc.txt\n    [3] B=2\n", "",
     "это не обычный файл; строка оставлена в задании без изменений."},
    // At column 0 the included line ends the section; not included, it is skipped and the
    // section goes on.
    {"WhereTheSectionEnds_Present", IncludeFile::Present, kWhereTheSectionEnds, "C=3", "OBJECTS",
     "[1] A=1\n", "INSERT_STRING=inc.txt", ""},
    {"WhereTheSectionEnds_Missing", IncludeFile::Missing, kWhereTheSectionEnds, "", "OBJECTS",
     "[1] A=1\n[1] B=2\n", "INSERT_STRING=inc.txt", "не найден; строка пропущена"},
    {"WhereTheSectionEnds_Folder", IncludeFile::Folder, kWhereTheSectionEnds, "", "OBJECTS",
     "[1] A=1\n[1] B=2\n", "INSERT_STRING=inc.txt", "это не обычный файл; строка пропущена"},
};

class TaskReaderIncludePlace : public TaskReaderInclusion,
                               public ::testing::WithParamInterface<IncludePlaceCase> {};

TEST_P(TaskReaderIncludePlace, OneRuleInTheHeaderSearchAndTheBody) {
    const IncludePlaceCase& c = GetParam();
    if (c.state == IncludeFile::Present) Put("inc.txt", std::string(c.included) + "\r\n");
    if (c.state == IncludeFile::Folder) std::filesystem::create_directories(dir_ / "inc.txt");
    Task task;
    InstallTrees(task, ReadText(c.text, dir_));
    EXPECT_EQ(task.ObjectsRoot->Props, std::vector<std::string>{c.root});
    EXPECT_EQ(DumpTree(*task.ObjectsRoot), c.dump);
    std::string unread;
    for (const UnreadBlock& b : task.UnreadBlocks)
        unread += (unread.empty() ? "" : "|") + b.Lines.front();
    EXPECT_EQ(unread, c.unread);
    const TaskTrees again = ReadText(c.text, dir_);
    std::string include_notes;
    for (const ReadNote& n : again.Notes) {
        if (n.Text.find("(INSERT_STRING)") != std::string::npos) include_notes += n.Text;
    }
    if (*c.note == 0) {
        EXPECT_EQ(include_notes, "");
    } else {
        EXPECT_NE(include_notes.find(c.note), std::string::npos) << include_notes;
        EXPECT_NE(include_notes.find(c.state == IncludeFile::Folder ? kFolder : kNotFound),
                  std::string::npos)
            << include_notes;
    }
    // What the line became survives a save: the saved file reads back to itself.
    const std::string saved = TaskFileText(task, DateTime());
    Task back;
    InstallTrees(back, ReadTaskSections(TaskFileLines(saved), dir_));
    EXPECT_EQ(DumpTree(*back.ObjectsRoot), DumpTree(*task.ObjectsRoot));
    EXPECT_EQ(TaskFileText(back, DateTime()), saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, TaskReaderIncludePlace, ::testing::ValuesIn(kIncludePlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskReaderInclusion, DevicesAndFoldersAreNotIncluded) {
    // /dev/zero never ends its first line; a folder has none.
    const TaskTrees t = ReadText("OBJECTS\n\tINSERT_STRING=/dev/zero\n\tINSERT_STRING=sub\n", dir_);
    EXPECT_EQ(DumpTree(*t.ObjectsRoot), "[1] INSERT_STRING=/dev/zero\n[1] INSERT_STRING=sub\n");
    EXPECT_EQ(t.Notes.size(), 2u);
}

TEST_F(TaskReaderInclusion, OverlongFirstLineKeepsTheLineInertAndWarns) {
    Put("huge.txt", std::string(kMaxIncludedLineBytes + 1, 'A') + "\r\nB=2\r\n");
    Put("fits.txt", "ADDR=" + std::string(kMaxIncludedLineBytes - 5, '7') + "\r\n");
    const TaskTrees t =
        ReadText("OBJECTS\n\tINSERT_STRING=huge.txt\n\tINSERT_STRING=fits.txt\n", dir_);
    ASSERT_EQ(t.ObjectsRoot->ChildCount(), 2);
    EXPECT_EQ(t.ObjectsRoot->Child(0)->Props, std::vector<std::string>{"INSERT_STRING=huge.txt"});
    EXPECT_EQ(t.ObjectsRoot->Child(1)->GetProp("ADDR", "").size(), kMaxIncludedLineBytes - 5);
    ASSERT_EQ(t.Notes.size(), 1u);
    EXPECT_EQ(t.Notes[0].Text, "Внимание! Строка 2: файл '" + (dir_ / "huge.txt").string() +
                                   "' (INSERT_STRING) не прочитан: первая строка длиннее 4 МБ; "
                                   "строка оставлена в задании без изменений.");
}

TEST_F(TaskReaderInclusion, UnreadableIncludedFileStopsTheRead) {
    // A file that opens but fails on the first read (Linux; under Wine the path is another file).
    const std::filesystem::path bad = "/proc/self/mem";
#ifdef __linux__
    const bool here = std::filesystem::exists(bad);
#else
    const bool here = false;
#endif
    if (!here) GTEST_SKIP() << "no file that fails on reading here";
    EXPECT_THROW(ReadText("OBJECTS\n\tINSERT_STRING=" + bad.string() + "\n", dir_), TaskReadError);
}

}  // namespace
}  // namespace zentyl
