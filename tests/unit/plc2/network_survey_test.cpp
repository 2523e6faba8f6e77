// The survey handlers on recorded answers: the pages, the follow-up questions they queue, the
// lists they fill and their protocol lines; and the files saved from those lists.
#include "core/plc2/network_survey.h"

#include "core/plc2/commands.h"
#include "tests/unit/plc2/plc2_fixture.h"

namespace zentyl::testing {
namespace {

// A node ID as it travels (low byte first).
Bytes Id(std::uint32_t id) {
    return {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
            static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24)};
}
std::string IdHex(std::uint32_t id) {
    return BytesToHex(Id(id).data(), 4, "");
}
// A node-list page answer: 90, page, the IDs.
Bytes Page(std::uint8_t page, const std::vector<std::uint32_t>& ids) {
    Bytes b{0x90, page};
    for (std::uint32_t id : ids) {
        const Bytes i = Id(id);
        b.insert(b.end(), i.begin(), i.end());
    }
    return b;
}
Bytes Answer(std::uint8_t code, std::vector<std::uint32_t> ids, Bytes tail = {}) {
    Bytes b{code};
    for (std::uint32_t id : ids) {
        const Bytes i = Id(id);
        b.insert(b.end(), i.begin(), i.end());
    }
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}
std::vector<std::uint32_t> Range(std::uint32_t first, int count) {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(first + static_cast<std::uint32_t>(i));
    return ids;
}

class SurveyTest : public Plc2Test {
  protected:
    TNode* Command(const std::string& props, TNode* on = nullptr) {
        TNode* command = Add(on ? *on : *concentrator, "TYPE=COMMAND\n" + props);
        BuildPlcIICommand(ctx, on ? *on : *concentrator, *command, 200);
        return command;
    }
    // The pending requests from index on.
    std::vector<std::string> From(std::size_t index) const {
        const auto all = PendingImages();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(index, all.size())), all.end()};
    }
};

// 40 nodes and the default SIZE: pages of 32, 8 and none; one mark question per node.
TEST_F(SurveyTest, NodeListOfFortyNodes) {
    Command("RUN=GET_NODE_LIST");
    ASSERT_EQ(PendingImages().size(), 8u);
    const auto ids = Range(0x0012A000, 40);
    AnswerPending(0, Page(0, {ids.begin(), ids.begin() + 32}));
    AnswerPending(1, Page(1, {ids.begin() + 32, ids.end()}));
    for (int p = 2; p < 8; ++p)
        AnswerPending(p, Page(static_cast<std::uint8_t>(p), {}));
    const auto asked = From(8);
    ASSERT_EQ(asked.size(), 40u);
    EXPECT_EQ(asked[0], "FFFF012F0598" + IdHex(0x0012A000));
    EXPECT_EQ(asked[39], "FFFF012F0598" + IdHex(0x0012A027));
    for (const Queued& q : Pending()) {
        if (q.image.substr(10, 2) == "98") {
            EXPECT_EQ(q.node, nullptr);
            EXPECT_EQ(q.timeout, 200);
        }
    }
    EXPECT_EQ(lists.NodeList.size(), 40u);
    EXPECT_EQ(lists.NodeList[39], "0012A027");
    EXPECT_EQ(lines[0], "Концентратор 2F01, получена страница #0 со списком из 32 узлов.");
    EXPECT_EQ(lines[1], "Концентратор 2F01, получена страница #1 со списком из 8 узлов.");
    EXPECT_EQ(lines[7], "Концентратор 2F01, получена страница #7 со списком из 0 узлов.");
    EXPECT_EQ(lines.size(), 8u);
}

TEST_F(SurveyTest, SlaveConfigurationMarks) {
    Command("RUN=GET_NODE_LIST\nSIZE=1");
    AnswerPending(0, Page(0, {0x0012A0B1, 0x0012A0B2, 0x0012A0B3}));
    AnswerPending(1, Answer(0x98, {0x0012A0B1}, {0x01}));
    AnswerPending(2, Answer(0x98, {0x0012A0B2}, {0x02}));
    AnswerPending(3, Answer(0x98, {0x0012A0B3}));  // not registered: the ID alone
    AnswerPending(1, Answer(0x98, {0x0012A0B1}, {0x03}));
    EXPECT_EQ(lists.MarkedNodes, std::vector<std::string>{"0012A0B1"});
    EXPECT_EQ(lines.size(), 1u);  // only the page line
}

// A page that lists a node twice, or a node a page before listed, or that ends in part of an
// ID: every node once in the list, asked about once.
TEST_F(SurveyTest, NodesListedTwiceAreKeptOnce) {
    Command("RUN=GET_NODE_TREE\nSIZE=64");
    Bytes first = Page(0, {0x0012A0B1, 0x0012A0B2, 0x0012A0B1});
    first.insert(first.end(), {0xB3, 0xA0, 0x12});
    AnswerPending(0, first);
    AnswerPending(1, Page(1, {0x0012A0B2, 0x0012A0B3}));
    EXPECT_EQ(lists.NodeList, (std::vector<std::string>{"0012A0B1", "0012A0B2", "0012A0B3"}));
    EXPECT_EQ(From(2),
              (std::vector<std::string>{
                  "FFFF012F059F" + IdHex(0x0012A0B1), "FFFF012F0598" + IdHex(0x0012A0B1),
                  "FFFF012F059F" + IdHex(0x0012A0B2), "FFFF012F0598" + IdHex(0x0012A0B2),
                  "FFFF012F059F" + IdHex(0x0012A0B3), "FFFF012F0598" + IdHex(0x0012A0B3)}));
    EXPECT_EQ(lines[0], "Концентратор 2F01, получена страница #0 со списком из 3 узлов.");
    // The parent answered twice is one entry, the latest.
    AnswerPending(2, Answer(0x9F, {0x0012A0B1, 0xFFFF2F01}));
    AnswerPending(4, Answer(0x9F, {0x0012A0B2, 0x0012A0B3}));
    AnswerPending(4, Answer(0x9F, {0x0012A0B2, 0x0012A0B1}));
    EXPECT_EQ(lists.ParentList,
              (std::vector<std::string>{"0012A0B1=FFFF2F01", "0012A0B2=0012A0B1"}));
}

TEST_F(SurveyTest, TreeParentLines) {
    Command("RUN=GET_NODE_TREE\nSIZE=1");
    AnswerPending(0, Page(0, {0x0012A0B2, 0x0012A0B3}));
    lines.clear();
    AnswerPending(1, Answer(0x9F, {0x0012A0B2, 0x0012A0B1}));
    AnswerPending(3, Answer(0x9F, {0x0012A0B3}));
    EXPECT_EQ(lists.ParentList, (std::vector<std::string>{"0012A0B2=0012A0B1", "0012A0B3"}));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Концентратор 2F01, узел 0012A0B2: родительский узел 0012A0B1.",
                         "Концентратор 2F01, узел 0012A0B3: родительский узел отсутствует."}));
}

// Page 0 starts the lists afresh: a second survey does not add to the first.
TEST_F(SurveyTest, PageZeroEmptiesTheLists) {
    lists.NodeList = {"0012A0B7"};
    lists.ParentList = {"0012A0B7=FFFF2F01"};
    Command("RUN=GET_NODE_LIST\nSIZE=1");
    AnswerPending(0, Page(0, {0x0012A0B1}));
    EXPECT_EQ(lists.NodeList, std::vector<std::string>{"0012A0B1"});
    EXPECT_EQ(lists.ParentList, std::vector<std::string>{"0012A0B7=FFFF2F01"});
    Command("RUN=GET_NODE_TREE\nSIZE=1");
    AnswerPending(2, Page(0, {0x0012A0B2}));
    EXPECT_EQ(lists.NodeList, std::vector<std::string>{"0012A0B2"});
    EXPECT_TRUE(lists.ParentList.empty());
}

// Follow-up answers too short to name their node are reported, never read.
TEST_F(SurveyTest, ShortFollowUpAnswersAreReportedAsDamaged) {
    Command("RUN=GET_NODE_TREE\nSIZE=1");
    AnswerPending(0, Page(0, {0x0012A0B1}));
    lines.clear();
    AnswerPending(1, Bytes{0x9F, 0xB1, 0xA0});
    AnswerPending(2, Bytes{0x98, 0xB1});
    EXPECT_TRUE(lists.ParentList.empty());
    EXPECT_TRUE(lists.MarkedNodes.empty());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("ОШИБКА ... Концентратор 2F01, ответ испорчен, (12 байт): ", 0), 0u)
        << lines[0];
    EXPECT_EQ(conveyor.ErrorCount, 2);
}

TEST_F(SurveyTest, OtherAnswersAndEmptyPagesAreIgnored) {
    Command("RUN=GET_NODE_LIST\nSIZE=1");
    AnswerPending(0, Bytes{0x90});
    AnswerPending(0, Bytes{0x80, 0x0D});
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(PendingImages().size(), 1u);
}

TEST_F(SurveyTest, ParentTables) {
    Command("RUN=GET_P_LIST\nSIZE=1\nHOST=2F05");
    lists.NodeList = {"0012A0B7"};
    AnswerPending(0, Page(0, {0x0012A0B1, 0x0012A0B2}), 0x2F05);
    EXPECT_EQ(From(1), (std::vector<std::string>{"FFFF052F0594" + IdHex(0x0012A0B1),
                                                 "FFFF052F0594" + IdHex(0x0012A0B2)}));
    EXPECT_EQ(lists.NodeList, std::vector<std::string>{"0012A0B7"});
    AnswerPending(1, Answer(0x94, {0x0012A0B1, 0x0012A0B0, 0x0012A0AF}), 0x2F05);
    AnswerPending(2, Answer(0x94, {0x0012A0B2}), 0x2F05);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Концентратор 2F05, получена страница #0 со списком из 2 узлов.",
                         "Концентратор 2F05, узел 0012A0B1, таблица родительских узлов:  "
                         "0012A0B0 0012A0AF",
                         "Концентратор 2F05, узел 0012A0B2: таблица родительских узлов пуста."}));
}

// Two concentrators list 0012A0B1; its configuration answers only through 2F02.
TEST_F(SurveyTest, DuplicatesAcrossConcentrators) {
    TNode* second = Add(*root, "TYPE=PLC_II_CONCENTRATOR\nADDR=2F02");
    Command("RUN=GET_DUPLICATES\nSIZE=1");
    AnswerPending(0, Page(0, {0x0012A0B1, 0x0012A0B2}));
    ASSERT_EQ(From(1), (std::vector<std::string>{"FFFF012F0597" + IdHex(0x0012A0B1),
                                                 "FFFF012F0597" + IdHex(0x0012A0B2)}));
    EXPECT_EQ(Pending()[1].node, concentrator);
    AnswerPending(1, Answer(0x97, {0x0012A0B1}));
    AnswerPending(2, Answer(0x97, {0x0012A0B2}, {0x21, 0x02, 0x00}));

    Command("RUN=GET_DUPLICATES\nSIZE=1", second);
    AnswerPending(3, Page(0, {0x0012A0B1}), 0x2F02);
    EXPECT_EQ(Pending()[4].node, second);
    AnswerPending(4, Answer(0x97, {0x0012A0B1}, {0x12, 0x01, 0x00}), 0x2F02);
    EXPECT_EQ(lists.DuplicatesList,
              (std::vector<std::string>{"0012A0B1= 2F01R 2F02T", "0012A0B2= 2F01T"}));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Концентратор 2F01, получена страница #0 со списком из 2 узлов.",
                  "Концентратор 2F01, конфигурация узла 0012A0B1 неизвестна",
                  "Концентратор 2F01, получена конфигурация узла 0012A0B2: Rev.2.1, hpE440",
                  "Концентратор 2F02, получена страница #0 со списком из 1 узлов.",
                  "Концентратор 2F02, получена конфигурация узла 0012A0B1: Rev.1.2, hpE410"}));
}

// A node listed twice by one concentrator is credited to it once, and a configuration answer
// marks the concentrator it came through, wherever that stands in the entry.
TEST_F(SurveyTest, DuplicatesCreditEachConcentratorOnce) {
    lists.DuplicatesList = {"0012A0B1= 2F01R 2F09R"};
    Command("RUN=GET_DUPLICATES\nSIZE=1");
    AnswerPending(0, Page(0, {0x0012A0B1, 0x0012A0B1}));
    AnswerPending(1, Answer(0x97, {0x0012A0B1}, {0x21, 0x02, 0x00}));
    AnswerPending(2, Answer(0x97, {0x0012A0B1}, {0x21, 0x02, 0x00}));
    EXPECT_EQ(lists.DuplicatesList, std::vector<std::string>{"0012A0B1= 2F01T 2F09R"});
}

// With HOST, the concentrator asked is the one that lists the nodes and is asked about them.
TEST_F(SurveyTest, DuplicatesThroughHostAreCreditedToIt) {
    Command("RUN=GET_DUPLICATES\nSIZE=1\nHOST=2F05");
    AnswerPending(0, Page(0, {0x0012A0B1}), 0x2F05);
    EXPECT_EQ(From(1), std::vector<std::string>{"FFFF052F0597" + IdHex(0x0012A0B1)});
    AnswerPending(1, Answer(0x97, {0x0012A0B1}, {0x21, 0x02, 0x00}), 0x2F05);
    EXPECT_EQ(lists.DuplicatesList, std::vector<std::string>{"0012A0B1= 2F05T"});
}

TEST_F(SurveyTest, DuplicatesNeedAConcentrator) {
    TNode* loose = Add(*root, "TYPE=COMMAND\nRUN=GET_DUPLICATES\nSIZE=1");
    BuildPlcIICommand(ctx, *concentrator, *loose, 200);
    AnswerPending(0, Page(0, {0x0012A0B1}));
    EXPECT_TRUE(lists.DuplicatesList.empty());
    EXPECT_EQ(PendingImages().size(), 1u);
}

class SaveFilesTest : public Plc2FolderTest {
  protected:
    void Fill() {
        lists.NodeList = {"0012A0B3", "0012A0B1", "0012A0B2", "0012A0B4"};
        lists.ParentList = {"0012A0B2=0012A0B1", "0012A0B1=FFFF2F01", "0012A0B4=0012A0B9",
                            "0012A0B3=FFFF2F01"};
        lists.MarkedNodes = {"0012A0B2", "0012A0B4"};
    }
};

TEST_F(SaveFilesTest, ListTreeAndDropsByteForByte) {
    Fill();
    SaveNetworkFiles(ctx, *concentrator);
    EXPECT_EQ(Read("D-L-T/List-2F01.txt"), "0012A0B1\r\n0012A0B2 +\r\n0012A0B3\r\n0012A0B4 +\r\n");
    EXPECT_EQ(Read("D-L-T/Tree-2F01.txt"), "0012A0B1\r\n\t0012A0B2 +\r\n0012A0B3\r\n");
    EXPECT_EQ(Read("D-L-T/Drops-2F01.txt"), "0012A0B4 +\r\n");
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            " ", "Концентратор 2F01, сохраняем список из 4 узлов в файл 'List-2F01.txt.'", " ",
            "Концентратор 2F01, сохраняем дерево из 3 узлов в файл 'Tree-2F01.txt.'", " ",
            "Концентратор 2F01, сохраняем список из 1 \"отпавших\" узлов в файл "
            "'Drops-2F01.txt.'"}));
    // Nothing but the three files: no temporary file is left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "D-L-T"))
        ++files;
    EXPECT_EQ(files, 3);
}

// A list survey alone writes the List file; an empty Drops file goes with every tree.
TEST_F(SaveFilesTest, FilesFollowWhatWasSurveyed) {
    lists.NodeList = {"0012A0B1"};
    SaveNetworkFiles(ctx, *concentrator);
    EXPECT_EQ(Read("D-L-T/List-2F01.txt"), "0012A0B1\r\n");
    EXPECT_EQ(Read("D-L-T/Tree-2F01.txt"), "(missing)");
    lists.ParentList = {"0012A0B1=FFFF2F01"};
    SaveNetworkFiles(ctx, *concentrator);
    EXPECT_EQ(Read("D-L-T/Drops-2F01.txt"), "");
    lists = {};
    lines.clear();
    std::filesystem::remove_all(dir / "D-L-T");
    SaveNetworkFiles(ctx, *concentrator);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "D-L-T"));
}

// A concentrator without ADDR is served at 3FFF: its nodes name FFFF3FFF as their parent, and
// FFFF0000 counts too.
TEST_F(SaveFilesTest, ConcentratorWithoutAddress) {
    concentrator->DeleteProp("ADDR");
    lists.NodeList = {"00000001", "00000002", "00000003"};
    lists.ParentList = {"00000001=FFFF3FFF", "00000002=FFFF0000", "00000003=FFFF2F01"};
    SaveNetworkFiles(ctx, *concentrator);
    EXPECT_EQ(Read("D-L-T/Tree-3FFF.txt"), "00000001\r\n00000002\r\n");
    EXPECT_EQ(Read("D-L-T/Drops-3FFF.txt"), "00000003\r\n");
}

// A file that cannot be replaced keeps its old content whole; the error is told and the other
// files are still written.
TEST_F(SaveFilesTest, UnwritableFileKeepsItsOldContent) {
    Put("D-L-T/List-2F01.txt", "old list\r\n");
    std::filesystem::permissions(dir / "D-L-T/List-2F01.txt", std::filesystem::perms::owner_read);
    Fill();
    SaveNetworkFiles(ctx, *concentrator);
    EXPECT_EQ(Read("D-L-T/List-2F01.txt"), "old list\r\n");
    EXPECT_EQ(Read("D-L-T/Tree-2F01.txt"), "0012A0B1\r\n\t0012A0B2 +\r\n0012A0B3\r\n");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind("ОШИБКА ... Не удалось записать файл '" +
                                 (dir / "D-L-T" / "List-2F01.txt").string() + "': ",
                             0),
              0u)
        << lines[2];
}

TEST_F(SaveFilesTest, MissingFolderIsMadeAgain) {
    std::filesystem::remove_all(dir / "D-L-T");
    Fill();
    SaveNetworkFiles(ctx, *concentrator);
    EXPECT_EQ(Read("D-L-T/Drops-2F01.txt"), "0012A0B4 +\r\n");
}

}  // namespace
}  // namespace zentyl::testing
