#include "core/model/task_writer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/model/archive.h"
#include "core/model/codepage.h"
#include "core/model/task_reader.h"
#include "tests/unit/model/temp_dir.h"
#include "tests/unit/model/tree_dump.h"

namespace zentyl {
namespace {

using testing::DumpTree;

std::string Written(const TNode& root) {
    std::string out;
    WriteTree(root, out);
    return Cp1251ToUtf8(out);
}

TEST(TaskWriter, NodeLineJoinsNonEmptyPropertiesAfterItsTabs) {
    auto root = TNode::CreateRoot();
    root->Props = {"OBJECTS", "extra"};
    TNode* a = TNode::Create(*root);
    a->Level = 1;
    a->Props = {"TYPE=X"};
    TNode* m = TNode::Create(*a);
    m->Level = 2;
    m->Props = {"TYPE=PLC_I_METER", "", "ADDR=5"};
    TNode* t = TNode::Create(*a);
    t->Level = 2;
    t->Props = {"A=1", ""};
    TNode* s = TNode::Create(*a);
    s->Level = 2;
    s->Props = {"\tB=2 ", "C=3\r\nD=4"};
    EXPECT_EQ(Written(*root),
              "OBJECTS\r\n\tTYPE=X\r\n\t\tTYPE=PLC_I_METER; ADDR=5\r\n\t\tA=1; \r\n"
              "\t\tB=2; C=3  D=4\r\n");
}

// Lines of printable ASCII are copied as they are, eight bytes checked at a time; any other line
// goes through the conversion. Each case puts the byte that decides it at the edges of those
// words, and the line written must be the same either way.
struct NodeLineCase {
    const char* name;
    std::vector<std::string> props;  // UTF-8
    std::string line;                // UTF-8, after the two tabs
};

class TaskWriterNodeLine : public ::testing::TestWithParam<NodeLineCase> {};

TEST_P(TaskWriterNodeLine, IsWrittenAsTheCaseSays) {
    auto root = TNode::CreateRoot();
    root->Props = {"OBJECTS"};
    TNode* parent = TNode::Create(*root);
    parent->Level = 1;
    parent->Props = {"TYPE=X"};
    TNode* node = TNode::Create(*parent);
    node->Level = 2;
    node->Props = GetParam().props;
    EXPECT_EQ(Written(*root), "OBJECTS\r\n\tTYPE=X\r\n\t\t" + GetParam().line + "\r\n");
}

const NodeLineCase kNodeLineCases[] = {
    {"ShortPlainLines", {"A=1", "B=22"}, "A=1; B=22"},
    {"PlainLinesOfOneAndTwoWords",
     {"ABCDEFGH", "ABCDEFGHIJKLMNOP", "ABCDEFGHI"},
     "ABCDEFGH; ABCDEFGHIJKLMNOP; ABCDEFGHI"},
    {"BlanksAroundAreTrimmed", {"  A=1  ", " B=2"}, "A=1; B=2"},
    {"EmptyLinesAreSkippedAndALastOneLeavesItsSeparator", {"", "A=1", "", "B=2", ""}, "A=1; B=2; "},
    {"DelIsPlain", {"NAME=ABCDEFG\x7F"}, "NAME=ABCDEFG\x7F"},
    {"TabInsideTheSecondWordStays", {"NAME=ABCDEFGH\tI"}, "NAME=ABCDEFGH\tI"},
    {"CrInTheTailBecomesABlank", {"NAME=ABCDEFGHIJ\rK"}, "NAME=ABCDEFGHIJ K"},
    {"LfAtTheStartOfAWordBecomesABlank", {"NAME=AB\nCD"}, "NAME=AB CD"},
    {"CyrillicAfterAPlainWordIsConverted", {"A=1", "NAME=ABC Щёкино"}, "A=1; NAME=ABC Щёкино"},
    {"CyrillicFirstThenPlain", {"ИМЯ=Ё", "ADDR=0123456789ABCDEF"}, "ИМЯ=Ё; ADDR=0123456789ABCDEF"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TaskWriterNodeLine, ::testing::ValuesIn(kNodeLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TaskWriter, ObjectWithAllPropertiesEmptiedReadsBackWithItsChildren) {
    auto root = TNode::CreateRoot();
    root->Props = {"OBJECTS"};
    TNode* a = TNode::Create(*root);
    a->Level = 1;
    a->Props = {"TYPE=X"};
    a->SetProp("TYPE", "");
    TNode* child = TNode::Create(*a);
    child->Level = 2;
    child->Props = {"ADDR=1"};
    TNode* b = TNode::Create(*root);
    b->Level = 1;
    b->Props = {""};
    std::string bytes;
    WriteTree(*root, bytes);
    EXPECT_EQ(Cp1251ToUtf8(bytes), "OBJECTS\r\n\t//\r\n\t\tADDR=1\r\n");
    const TaskTrees back = ReadTaskSections(TaskFileLines(bytes), {});
    EXPECT_EQ(DumpTree(*back.ObjectsRoot), "[1] //\n  [2] ADDR=1\n");
}

// A meter whose text the operator emptied is left out of the file with a line naming it: were
// it written, it would read back as a second meter (it inherits the concentrator's
// CHILD.TYPE). An emptied object holding only emptied objects goes with them.
TEST(TaskWriter, EmptiedObjectsWithoutChildrenAreLeftOutAndNamed) {
    Task task;
    InstallTrees(task,
                 ReadTaskSections(TaskFileLines("OBJECTS\r\n"
                                                "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; "
                                                "CHILD.TYPE=PLC_I_METER\r\n"
                                                "\t\tADDR=101\r\n\t\tADDR=102\r\n\t\tADDR=103\r\n"
                                                "\t\t\tNOTE=x\r\n"
                                                "\tTYPE=GROUP\r\n\t\tA=1\r\n"
                                                "INTERFACE\r\n\tTYPE=TABLE\r\n"),
                                  {}));
    TNode& concentrator = *task.ObjectsRoot->Child(0);
    concentrator.Child(1)->Props.clear();       // meter 102
    concentrator.Child(2)->Props = {"", " "};   // meter 103 keeps its child
    task.ObjectsRoot->Child(1)->Props.clear();  // the group and its only child
    task.ObjectsRoot->Child(1)->Child(0)->Props.clear();
    std::vector<std::string> left_out;
    const std::string text = TaskFileText(task, DateTime(), &left_out);
    EXPECT_EQ(left_out, (std::vector<std::string>{
                            "Объект без свойств №2 в секции OBJECTS не записан в файл задания.",
                            "Объект без свойств №2 в объекте 'TYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; "
                            "CHILD.TYPE=PLC_I_METER' не записан в файл задания."}));

    Task back;
    InstallTrees(back, ReadTaskSections(TaskFileLines(text), {}));
    EXPECT_EQ(DumpTree(*back.ObjectsRoot),
              "[1] TYPE=PLC_I_CONCENTRATOR | ADDR=2FFF | CHILD.TYPE=PLC_I_METER\n"
              "  [2] ADDR=101\n  [2] //\n    [3] NOTE=x\n");
    int meters = 0;
    back.ObjectsRoot->CountNodesOfType("PLC_I_METER", meters);
    EXPECT_EQ(meters, 2) << "meter 101, and 103 that still holds its child";
}

TEST(TaskWriter, SiblingsShareOneIndentationSoTheTreeReadsBack) {
    // Read from "\t\tB", "\t\t", "\t\t\t\tX": the empty sibling takes the deeper level.
    const std::string text = "OBJECTS\r\n\tA\r\n\t\tB\r\n\t\t\r\n\t\t\t\tX\r\n\t\t\t\t\tY\r\n";
    const TaskTrees first = ReadTaskSections(TaskFileLines(text), {});
    std::string bytes;
    WriteTree(*first.ObjectsRoot, bytes);
    const TaskTrees back = ReadTaskSections(TaskFileLines(bytes), {});
    EXPECT_EQ(DumpTree(*first.ObjectsRoot), "[1] A\n  [2] B\n  [4] X\n    [5] Y\n");
    EXPECT_EQ(DumpTree(*back.ObjectsRoot), "[1] A\n  [2] B\n  [2] X\n    [5] Y\n");
}

const char* const kHandWritten =
    "// example task\r\n"
    "Some words before the sections\r\n"
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=1; PORT=COM1; CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=101\r\n"
    "\t\tADDR=102; GROUP=Щ\r\n"
    "\r\n"
    "\t\tADDR=103\r\n"
    "INTERFACE\r\n"
    "\tTYPE=OPTIONS; SHOW_NOT_FOUND=NO\r\n"
    "\tTYPE=TABLE\r\n"
    "\t\tTYPE=COLUMN; TITLE=N; VALUE=NUM\r\n"
    "LOG\r\n"
    "\tfirst protocol line\r\n";

TEST(TaskWriter, WrittenFileReadsBackToTheSameTreesAndRewritesIdentically) {
    Task task;
    task.TaskFileName = "Задание.dat";
    InstallTrees(task, ReadTaskSections(TaskFileLines(Utf8ToCp1251(kHandWritten)), {}));
    ASSERT_EQ(task.UnreadBlocks.size(), 2u);
    const DateTime when = DateTime::FromCalendar({2024, 3, 1, 9, 15, 7, 0});
    const std::string once = TaskFileText(task, when);

    Task again;
    again.TaskFileName = task.TaskFileName;
    InstallTrees(again, ReadTaskSections(TaskFileLines(once), {}));
    EXPECT_EQ(DumpTree(*again.ObjectsRoot), DumpTree(*task.ObjectsRoot));
    EXPECT_EQ(DumpTree(*again.InterfaceRoot), DumpTree(*task.InterfaceRoot));
    EXPECT_EQ(again.LogRoot->Props, task.LogRoot->Props);
    EXPECT_EQ(TaskFileText(again, when), once);
    EXPECT_EQ(Cp1251ToUtf8(once),
              "// Файл 'Задание.dat' от 01.03.2024 9:15:07\r\n"
              "// ВНИМАНИЕ! При просмотре и редактировании этого файла перенос по словам должен "
              "быть ВЫКЛЮЧЕН!\r\n\r\n"
              "// СЕКЦИЯ ОПИСАНИЯ ОБЪЕКТОВ СИСТЕМЫ СБОРА ДАННЫХ\r\n"
              "// Уровни иерархии отделяются друг от друга символами табуляции.\r\n\r\n"
              "Some words before the sections\r\n"
              "OBJECTS\r\n"
              "\tTYPE=PLC_I_CONCENTRATOR; ADDR=1; PORT=COM1; CHILD.TYPE=PLC_I_METER\r\n"
              "\t\tADDR=101\r\n"
              "\t\tADDR=102; GROUP=Щ\r\n"
              "\r\n"
              "\t\tADDR=103\r\n"
              "\r\n// СЕКЦИЯ ОПИСАНИЯ ИНТЕРФЕЙСА ПРОГРАММЫ\r\n\r\n"
              "INTERFACE\r\n"
              "\tTYPE=OPTIONS; SHOW_NOT_FOUND=NO\r\n"
              "\tTYPE=TABLE\r\n"
              "\t\tTYPE=COLUMN; TITLE=N; VALUE=NUM\r\n"
              "\r\n// СЕКЦИЯ ПРОТОКОЛА\r\n\r\n"
              "LOG\r\n"
              "\tfirst protocol line\r\n");
}

// A saved file saved again gives the same text: nothing moves between sections and nothing
// unread becomes read.
TEST(TaskWriter, SavingASavedFileChangesNothing) {
    const char* const texts[] = {
        "INTERFACE\r\n\tTYPE=TABLE\r\nOBJECTS\r\n\tA=1\r\n\r\nINTERFACE\r\n\tTYPE=X\r\n"
        "OBJECTS\r\n\tB=2\r\nLOG\r\n\tp\r\n",
        "\t\tbefore\r\nOBJECTS\r\n\tA\r\n\t\t\t\tB\r\n\t\tC\r\n//\r\n\tD\r\n",
        "OBJECTS\r\n\tA\r\n\t\t;\r\n\t\t\t\r\n\t\tB; ;C\r\n\t\r\n\t\tE\r\nLOG\r\n",
        // The line ending OBJECTS looks like an INTERFACE header once its control byte is
        // trimmed: kept verbatim, it must not become the header on the next read.
        "INTERFACE\r\n\tTYPE=OPTIONS\r\nOBJECTS\r\n\tA=1\r\n\x02INTERFACE\r\n\tB=2\r\n",
        // Two skipped INSERT_STRING lines (missing files): the second would fit the tree as
        // written (after H at two tabs), so it must go behind the section's end.
        "OBJECTS\r\n\tA\r\nINSERT_STRING=gone1\r\n\tC\r\n\t\t\tD\r\n\t\tINSERT_STRING=gone2\r\n"
        "\tG\r\n\t\tH\r\n\r\n\tlost\r\n",
    };
    for (const char* text : texts) {
        Task first;
        InstallTrees(first, ReadTaskSections(TaskFileLines(text), {}));
        const std::string once = TaskFileText(first, DateTime());
        Task second;
        InstallTrees(second, ReadTaskSections(TaskFileLines(once), {}));
        EXPECT_EQ(Cp1251ToUtf8(TaskFileText(second, DateTime())), Cp1251ToUtf8(once)) << text;
    }
}

// A kept line that names an INSERT_STRING file is set apart from its section by a blank line:
// should the file be gone when the task is read again, the line would be skipped instead of
// ending the section, and the lines after it would move into the tree. The reader marks such
// blocks; a line that only mentions the word names no file and is written as any other.
struct KeptIncludeCase {
    const char* name;
    const char* text;
    bool file_present;      // inc.txt, whose first line is C=3
    bool names_include;     // the reader's mark on the kept block
    const char* kept_part;  // where the kept line lands in the saved file
};

const KeptIncludeCase kKeptIncludeCases[] = {
    {"BeforeTheHeader", "OBJECTSINSERT_STRING=\r\n\ts\r\nOBJECTS", false, true,
     "OBJECTS\r\n\r\nOBJECTSINSERT_STRING=\r\n\ts\r\n"},
    {"IncludedWhereTheSectionEnded", "OBJECTS\r\n\tA=1\r\nINSERT_STRING=inc.txt\r\n\tB=2\r\n", true,
     true, "\tA=1\r\n\r\nINSERT_STRING=inc.txt\r\n\tB=2\r\n"},
    {"WordWithoutAName", "OBJECTS\r\n\tA=1\r\nINSERT_STRING\r\n\tB=2\r\n", false, false,
     "\tA=1\r\nINSERT_STRING\r\n\tB=2\r\n"},
};

class TaskWriterKeptInclude : public testing::TempDirTest,
                              public ::testing::WithParamInterface<KeptIncludeCase> {};

TEST_P(TaskWriterKeptInclude, IsSetApartOnlyWhenItNamesAFile) {
    const KeptIncludeCase& c = GetParam();
    if (c.file_present) Put("inc.txt", "C=3\r\n");
    Task task;
    InstallTrees(task, ReadTaskSections(TaskFileLines(c.text), dir_));
    ASSERT_EQ(task.UnreadBlocks.size(), 1u);
    EXPECT_EQ(task.UnreadBlocks[0].NamesInclude, c.names_include);
    EXPECT_FALSE(task.UnreadBlocks[0].Skipped);
    const std::string saved = TaskFileText(task, DateTime());
    EXPECT_NE(saved.find(c.kept_part), std::string::npos) << saved;

    // Read again with the file gone: the tree is the same and so is the next save.
    std::filesystem::remove(dir_ / "inc.txt");
    Task again;
    InstallTrees(again, ReadTaskSections(TaskFileLines(saved), dir_));
    EXPECT_EQ(DumpTree(*again.ObjectsRoot), DumpTree(*task.ObjectsRoot));
    EXPECT_EQ(TaskFileText(again, DateTime()), saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, TaskWriterKeptInclude, ::testing::ValuesIn(kKeptIncludeCases),
                         [](const auto& info) { return std::string(info.param.name); });

class TaskSave : public testing::TempDirTest {
  protected:
    void Load(const char* name, std::string_view text) {
        Put(PathFromUtf8(name), text);
        task_.TaskDir = dir_;
        task_.TaskFileName = name;
        InstallTrees(task_, ReadTaskSections(TaskFileLines(Utf8ToCp1251(text)), dir_));
        task_.DataTime = DateTime::FromCalendar({2024, 3, 1, 9, 15, 0, 0});
    }
    Task task_;
    DateTime now_ = DateTime::FromCalendar({2024, 3, 1, 10, 0, 0, 0});
};

TEST_F(TaskSave, WritesFileAndOneReadOnlyStampedCopyPerRun) {
    Load("Отчёт.dat", "OBJECTS\r\n\tA=1\r\n");
    SaveResult r = SaveTaskFile(task_, {"line one"}, now_);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(task_.TaskFileAge.has_value());
    const auto copy =
        dir_ / PathFromUtf8("Архив Отчёт") / PathFromUtf8("[2024-03-01-0915] Отчёт.dat");
    EXPECT_EQ(r.ArchiveCopy, copy);
    EXPECT_TRUE(IsReadOnlyFile(copy));
    EXPECT_EQ(*ReadFileBytes(copy), *ReadFileBytes(task_.TaskPath()));
    EXPECT_NE(Get(PathFromUtf8("Отчёт.dat")).find("LOG\r\n\tline one\r\n"), std::string::npos);

    task_.ObjectsRoot->Child(0)->SetProp("A", "2");
    r = SaveTaskFile(task_, {}, now_);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(copy.parent_path()), {}), 1);
    EXPECT_NE(Cp1251ToUtf8(*ReadFileBytes(copy)).find("A=1"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);

    const auto rows = ListArchives(task_);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].DateText, "Master-file");
    EXPECT_EQ((*rows)[0].SizeText, "****");
    EXPECT_EQ((*rows)[1].DateText, "01.03.2024 09:15");
    EXPECT_EQ((*rows)[1].FileText, PathToUtf8(copy));
}

// A save killed half-way leaves its temporary file; a later save removes it once it is old
// enough that no other save can still be writing it, and touches nothing else.
TEST_F(TaskSave, TemporaryFilesOfAKilledSaveAreRemovedByALaterSave) {
    Load("net.dat", "OBJECTS\r\n\tA=1\r\n");
    const std::vector<const char*> stale = {"net.dat.~1A2B3C4D.tmp", "net.dat.~DEADBEEF.tmp"};
    const std::vector<const char*> kept = {"net.dat.~0BADF00D.tmp",  // fresh: may be another save's
                                           "other.dat.~1A2B3C4D.tmp", "net.dat.~xyz.tmp",
                                           "net.dat.tmp"};
    for (const char* name : stale) {
        Put(name, "half a file");
        std::filesystem::last_write_time(
            dir_ / name, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    for (const char* name : kept)
        Put(name, "not ours to remove");
    ASSERT_TRUE(SaveTaskFile(task_, {}, now_).Ok);
    for (const char* name : stale)
        EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir_ / name)) << name;
}

TEST_F(TaskSave, ReadOnlyTaskFileIsNeitherRewrittenNorArchived) {
    Load("ro.dat", "OBJECTS\r\n\tA=1\r\n");
    MakeReadOnly(task_.TaskPath());
    const SaveResult r = SaveTaskFile(task_, {"x"}, now_);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.empty());
    EXPECT_EQ(Get("ro.dat"), "OBJECTS\r\n\tA=1\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / PathFromUtf8("Архив ro")));
}

// A task opened through a symbolic link is saved into the file the link points to; the link
// stays a link.
TEST_F(TaskSave, SymbolicLinkStaysALinkAndItsFileIsRewritten) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need extra rights on Windows";
#endif
    std::filesystem::create_directories(dir_ / "real");
    Put("real/net.dat", "OBJECTS\r\n\tA=1\r\n");
    std::filesystem::create_symlink("real/net.dat", dir_ / "link.dat");
    Load("link.dat", "OBJECTS\r\n\tA=1\r\n");
    task_.ObjectsRoot->Child(0)->SetProp("A", "2");
    const SaveResult r = SaveTaskFile(task_, {}, now_);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(r.Warnings.empty());
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.dat"));
    EXPECT_NE(Get("real/net.dat").find("\tA=2\r\n"), std::string::npos) << Get("real/net.dat");
}

// In a folder where the task file may be written but no new file created, the file is
// rewritten in place, and the protocol is told so.
TEST_F(TaskSave, FolderWithoutRoomForATemporaryFileGetsTheFileRewrittenInPlace) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder's permission bits do not keep files out on Windows";
#endif
    std::filesystem::create_directories(dir_ / "locked" / "Архив net");
    // Longer than what is saved, so a tail of the old text would show.
    Put("locked/net.dat", "OBJECTS\r\n\tA=1\r\n//" + std::string(20000, '-') + "\r\n");
    namespace fs = std::filesystem;
    fs::permissions(dir_ / "locked" / "net.dat", fs::perms::all & ~fs::perms::owner_exec &
                                                     ~fs::perms::group_exec &
                                                     ~fs::perms::others_exec);
    fs::permissions(dir_ / "locked" / "Архив net", fs::perms::all);
    Load("net.dat", "OBJECTS\r\n\tA=1\r\n");
    task_.TaskDir = dir_ / "locked";
    task_.ObjectsRoot->Child(0)->SetProp("A", "2");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    SaveResult r;
    {
        testing::AsOrdinaryUser user;
        r = SaveTaskFile(task_, {"line one"}, now_);
    }
    ASSERT_TRUE(r.Ok) << r.Error;
    const std::string text = Get("locked/net.dat");
    EXPECT_NE(text.find("\tA=2\r\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\r\nLOG\r\n\tline one\r\n")) << "nothing of the old text is left";
    ASSERT_EQ(r.Warnings.size(), 1u);
    EXPECT_EQ(r.Warnings[0], "Файл задания '" + PathToUtf8(dir_ / "locked" / "net.dat") +
                                 "' перезаписан на месте: временный файл в его папке создать "
                                 "не удалось (нет прав доступа).");
}

TEST_F(TaskSave, ArchiveListIsNewestFirstAndLeftAloneForACopy) {
    Load("a.b.dat", "OBJECTS\r\n");
    EXPECT_EQ(TaskBaseName("a.dat.x.dat"), "a");
    EXPECT_TRUE(ListArchives(task_)->empty());
    for (int minute : {5, 30, 10}) {
        task_.DataTime = DateTime::FromCalendar({2023, 12, 31, 23, minute, 0, 0});
        ASSERT_TRUE(SaveTaskFile(task_, {}, now_).Ok);
    }
    const auto rows = ListArchives(task_);
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[1].DateText, "31.12.2023 23:30");
    EXPECT_EQ((*rows)[3].DateText, "31.12.2023 23:05");
    Task copy;
    copy.TaskDir = dir_ / "Архив a.b";
    copy.TaskFileName = "[2023-12-31-2305] a.b.dat";
    EXPECT_FALSE(ListArchives(copy).has_value());
}

TEST_F(TaskSave, AFailedArchiveCopyStillLeavesTheWatchOnTheFileJustWritten) {
    Load("a.dat", "OBJECTS\r\n\tA=1\r\n");
    // A plain file where the archive folder should be: the copy cannot be made.
    Put(PathFromUtf8("Архив a"), "in the way");
    task_.TaskFileAge.reset();
    const SaveResult r = SaveTaskFile(task_, {"x"}, now_);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.FileWritten);
    EXPECT_FALSE(r.Error.empty());
    ASSERT_TRUE(task_.TaskFileAge.has_value());
    EXPECT_EQ(*task_.TaskFileAge, std::filesystem::last_write_time(task_.TaskPath()));
    EXPECT_NE(Get("a.dat").find("LOG\r\n\tx\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zentyl
