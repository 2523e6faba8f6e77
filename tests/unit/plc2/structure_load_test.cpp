// Loading list, tree and clusters files into a concentrator: the requests byte for byte, the
// files they are read from, and what a load does with lines it cannot use.
#include <algorithm>

#include "core/plc2/answer_handler.h"
#include "core/plc2/commands.h"
#include "tests/unit/plc2/plc2_fixture.h"

namespace zentyl::testing {
namespace {

using StructureLoadTest = Plc2FolderTest;

// Requests as PendingImages shows them, for concentrator 2F01 (012F on the wire).
std::string AddNode(const std::string& id) {
    // The byte after the address is a length that counts the command byte and what follows it: 05
    // is the 15 plus a four-byte ID. The ID must be passed low byte first, as nothing is converted
    // here.
    return "FFFF012F0515" + id;
}
std::string SetParent(const std::string& id, const std::string& parent) {
    // Length 09: the command byte, the node, then its one parent.
    return "FFFF012F091F" + id + parent;
}
std::string Mark(const std::string& id) {
    // Length 06: the command byte, the ID and one closing byte.
    return "FFFF012F0618" + id + "01";
}
// Node IDs low byte first.
constexpr const char* kB1 = "B1A01200";
constexpr const char* kB2 = "B2A01200";
constexpr const char* kRoot = "012FFFFF";  // FFFF2F01

struct LoadCase {
    const char* name;
    const char* run;
    const char* file;  // relative to the task folder
    std::string text;
    std::vector<std::string> frames;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// Plc2FolderTest is already a GoogleTest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class StructureLoadCaseTest : public Plc2FolderTest,
                              public ::testing::WithParamInterface<LoadCase> {};

TEST_P(StructureLoadCaseTest, QueuesTheRequestsByteForByte) {
    const LoadCase& c = GetParam();
    // The file has to exist before the requests are filled, because the load looks for it at that
    // point.
    Put(c.file, c.text);
    TNode* command = AddChild(std::string("TYPE=COMMAND\nRUN=") + c.run);
    FillPlcIICommandRequests(ctx, *concentrator, 300);
    EXPECT_EQ(PendingImages(), c.frames);
    // Every request of a load, marks included, expects an answer, belongs to the command's node
    // and has the timeout given to FillPlcIICommandRequests.
    for (const Queued& q : Pending()) {
        EXPECT_TRUE(q.expect);
        EXPECT_EQ(q.node, command);
        EXPECT_EQ(q.timeout, 300);
    }
}

// Each node is registered before its parent is set, node by node in file order. Marks wait until
// all nodes are done, so in the tree case the mark of B comes after the requests for D.
// REGISTER_NODE_LIST sends no parent requests. A clusters node gets all its parents in one
// request, nearest first: C has B and A, so its length is 1 + 3 * 4 = 13, or 0D, while a node with
// one parent has 1 + 2 * 4 = 9.
const LoadCase kLoadCases[] = {
    {"ConnectNodeList",
     "CONNECT_NODE_LIST",
     "D-L-T/List-2F01.txt",
     "0012A0B1\r\n0012A0B2 +\r\n",
     {AddNode(kB1), SetParent(kB1, kRoot), AddNode(kB2), SetParent(kB2, kRoot), Mark(kB2)}},
    {"RegisterNodeList",
     "REGISTER_NODE_LIST",
     "D-L-T/List-2F01.txt",
     "0012A0B1\r\n0012A0B2 +\r\n",
     {AddNode(kB1), AddNode(kB2), Mark(kB2)}},
    // A (no tab), tab B, tab tab C, tab D.
    {"ConnectNodeTree",
     "CONNECT_NODE_TREE",
     "D-L-T/Tree-2F01.txt",
     "0000000A\r\n\t0000000B +\r\n\t\t0000000C\r\n\t0000000D\r\n",
     {AddNode("0A000000"), SetParent("0A000000", kRoot), AddNode("0B000000"),
      SetParent("0B000000", "0A000000"), AddNode("0C000000"), SetParent("0C000000", "0B000000"),
      AddNode("0D000000"), SetParent("0D000000", "0A000000"), Mark("0B000000")}},
    // A, B, tab C, tab D, E, tab F.
    {"ConnectNodeClusters",
     "CONNECT_NODE_CLUSTERS",
     "Clusters-2F01.txt",
     "0000000A\r\n0000000B\r\n\t0000000C\r\n\t0000000D\r\n0000000E\r\n\t0000000F\r\n",
     {AddNode("0A000000"), "FFFF012F09140A000000" + std::string(kRoot), AddNode("0B000000"),
      "FFFF012F09140B000000" + std::string(kRoot), AddNode("0C000000"),
      "FFFF012F0D140C0000000B0000000A000000", AddNode("0D000000"),
      "FFFF012F0D140D0000000B0000000A000000", AddNode("0E000000"),
      "FFFF012F09140E000000" + std::string(kRoot), AddNode("0F000000"),
      "FFFF012F09140F0000000E000000"}},
    {"BlankAndCommentLinesRegisterNothing",
     "REGISTER_NODE_LIST",
     "D-L-T/List-2F01.txt",
     "; nodes of 2F01\r\n\r\n0012A0B1 \r\n   \r\n\t\r\n",
     {AddNode(kB1)}},
};

INSTANTIATE_TEST_SUITE_P(Files, StructureLoadCaseTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StructureLoadTest, AnnouncesTheFileWithItsPath) {
    const struct {
        const char* run;
        const char* file;
        const char* text;
    } cases[] = {
        {"REGISTER_NODE_LIST", "D-L-T/List-2F01.txt", "список узлов будет загружен"},
        {"CONNECT_NODE_LIST", "D-L-T/List-2F01.txt", "список узлов будет загружен"},
        {"CONNECT_NODE_TREE", "D-L-T/Tree-2F01.txt", "структура сети будет загружена"},
        {"CONNECT_NODE_CLUSTERS", "Clusters-2F01.txt", "кластерная структура сети будет загружена"},
    };
    for (const auto& c : cases) {
        // Messages and commands of the previous pass are removed so that lines holds this pass
        // alone. The queue is left as it is because this test does not look at it.
        lines.clear();
        concentrator->DeleteChildren();
        Put(c.file, "0012A0B1\r\n");
        AddChild(std::string("TYPE=COMMAND\nRUN=") + c.run);
        FillPlcIICommandRequests(ctx, *concentrator, 200);
        ASSERT_GE(lines.size(), 2u) << c.run;
        EXPECT_EQ(lines[0], " ");
        // make_preferred puts in the platform's separator, which is what the path in the message
        // has.
        EXPECT_EQ(lines[1], "Концентратор 2F01, " + std::string(c.text) + " из файла ''" +
                                (dir / std::filesystem::path(c.file).make_preferred()).string() +
                                ".'");
        EXPECT_EQ(lines.size(), 2u) << lines.back();
    }
}

// FILE without a folder is looked up in the default place, with one in the task folder (or
// as given when absolute); HOST picks the receiver, the default name and the root.
TEST_F(StructureLoadTest, FileAndHostChooseWhatIsRead) {
    // The frame compared is the parent request, since it shows both the receiver and the root:
    // with HOST=2F05 the first is 052F and the second 052FFFFF.
    const struct {
        const char* props;
        const char* put;
        std::string frame;
    } cases[] = {
        {"RUN=CONNECT_NODE_LIST\nFILE=mine.txt", "D-L-T/mine.txt", SetParent(kB1, kRoot)},
        {"RUN=CONNECT_NODE_LIST\nFILE=\"sub\\mine.txt\"", "sub/mine.txt", SetParent(kB1, kRoot)},
        {"RUN=CONNECT_NODE_CLUSTERS\nFILE=c.txt", "c.txt",
         "FFFF012F0914" + std::string(kB1) + kRoot},
        {"RUN=CONNECT_NODE_LIST\nHOST=2F05", "D-L-T/List-2F05.txt",
         "FFFF052F091F" + std::string(kB1) + "052FFFFF"},
    };
    for (const auto& c : cases) {
        // Without this reset the requests of earlier passes would still be queued and the count of
        // two below would fail.
        conveyor.ResetConveyor();
        concentrator->DeleteChildren();
        Put(c.put, "0012A0B1\r\n");
        AddChild(std::string("TYPE=COMMAND\n") + c.props);
        FillPlcIICommandRequests(ctx, *concentrator, 200);
        const auto images = PendingImages();
        ASSERT_EQ(images.size(), 2u) << c.props;
        EXPECT_EQ(images[1], c.frame) << c.props;
        // A file left behind could satisfy a later case by mistake: if the folder in
        // "sub\mine.txt" were ignored, D-L-T/mine.txt from the first case would be found.
        std::filesystem::remove(dir / c.put);
    }
    conveyor.ResetConveyor();
    concentrator->DeleteChildren();
    Put("sub/abs.txt", "0012A0B1\r\n");
    AddChild("TYPE=COMMAND\nRUN=REGISTER_NODE_LIST\nFILE=" + (dir / "sub/abs.txt").string());
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    EXPECT_EQ(PendingImages(), std::vector<std::string>{AddNode(kB1)});
}

// A missing file gives up that command only, with its error line; the next command is sent.
TEST_F(StructureLoadTest, MissingFileIsItsErrorLineAndTheOtherCommandsGoOn) {
    lists.MarkedNodes = {"0012A0B7"};
    AddChild("TYPE=COMMAND\nRUN=CONNECT_NODE_TREE");
    AddChild("TYPE=COMMAND\nRUN=GET_CONFIG");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    // This is the request of GET_CONFIG; the tree command queued nothing.
    EXPECT_EQ(PendingImages(), std::vector<std::string>{"FFFF012F0180"});
    const std::string path = (dir / "D-L-T" / "Tree-2F01.txt").string();
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            " ", "Концентратор 2F01, структура сети будет загружена из файла ''" + path + ".'",
            "ОШИБКА ... Файл '" + path + "' не найден!"}));
    // A load that found no file must not wipe the marks gathered earlier.
    EXPECT_EQ(lists.MarkedNodes, std::vector<std::string>{"0012A0B7"});
}

// Bad lines are named with their line numbers; every good line still loads.
TEST_F(StructureLoadTest, MalformedLinesAreWarnedAboutAndTheRestLoads) {
    Put("D-L-T/Tree-2F01.txt",
        "0012A0B1\r\n\r\n\t0012A0B2 +\r\n\tnode 3\r\n\t\t0012A0B4\r\n\t\t\t\t0012A0B5\r\n");
    AddChild("TYPE=COMMAND\nRUN=CONNECT_NODE_TREE");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    const std::string file =
        "ПРЕДУПРЕЖДЕНИЕ ... Файл '" + (dir / "D-L-T" / "Tree-2F01.txt").string() + "', ";
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{
                  file + "строка 4: 'node 3' не является идентификатором узла, строка пропущена.",
                  file + "строка 5: для узла 0012A0B4 не найден родительский узел, строка "
                         "пропущена.",
                  file + "строка 6: для узла 0012A0B5 не найден родительский узел, строка "
                         "пропущена."}));
    EXPECT_EQ(PendingImages(),
              (std::vector<std::string>{AddNode(kB1), SetParent(kB1, kRoot), AddNode(kB2),
                                        SetParent(kB2, kB1), Mark(kB2)}));
    EXPECT_EQ(lists.MarkedNodes, std::vector<std::string>{"0012A0B2"});
}

TEST_F(StructureLoadTest, AFileOfGarbageGivesAFewWarningsAndACount) {
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += "garbage\r\n";
    Put("D-L-T/List-2F01.txt", text + "0012A0B1\r\n");
    AddChild("TYPE=COMMAND\nRUN=REGISTER_NODE_LIST");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    // Two announcement lines, the first 20 of the 25 warnings, and one line that counts the other
    // 5.
    ASSERT_EQ(lines.size(), 2u + 20u + 1u);
    EXPECT_EQ(lines.back(), "ПРЕДУПРЕЖДЕНИЕ ... Файл '" +
                                (dir / "D-L-T" / "List-2F01.txt").string() +
                                "': ещё 5 предупреждений не показано.");
    EXPECT_EQ(PendingImages(), std::vector<std::string>{AddNode(kB1)});
}

// The marks of a loaded list or tree replace those gathered before; a clusters file has none
// and leaves them.
TEST_F(StructureLoadTest, LoadedMarksReplaceTheEarlierOnes) {
    lists.MarkedNodes = {"0012A0B7"};
    Put("Clusters-2F01.txt", "0012A0B1\r\n");
    AddChild("TYPE=COMMAND\nRUN=CONNECT_NODE_CLUSTERS");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    EXPECT_EQ(lists.MarkedNodes, std::vector<std::string>{"0012A0B7"});

    Put("D-L-T/List-2F01.txt", "12a0b2 +\r\n0012A0B1\r\n0012A0B2+\r\n");
    AddChild("TYPE=COMMAND\nRUN=REGISTER_NODE_LIST");
    conveyor.ResetConveyor();
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    EXPECT_EQ(lists.MarkedNodes, std::vector<std::string>{"0012A0B2"});
    // The clusters command is still among the concentrator's children, so the test counts mark
    // requests and does not compare the whole queue.
    const auto images = PendingImages();
    EXPECT_EQ(std::count(images.begin(), images.end(), Mark(kB2)), 1);
}

// The answers to the parent requests go to their own handlers.
TEST_F(StructureLoadTest, ParentAnswersAreLogged) {
    Put("D-L-T/Tree-2F01.txt", "0012A0B1\r\n\t0012A0B2\r\n");
    Put("Clusters-2F01.txt", "0012A0B1\r\n\t0012A0B2\r\n");
    AddChild("TYPE=COMMAND\nRUN=CONNECT_NODE_TREE");
    AddChild("TYPE=COMMAND\nRUN=CONNECT_NODE_CLUSTERS");
    FillPlcIICommandRequests(ctx, *concentrator, 200);
    // Drops the announcements, leaving only what the answers print.
    lines.clear();
    // The index is the place in the queue, and answering does not shift it. Each command queues
    // four requests, registration and parent for each of two nodes: 0 to 3 for the tree, 4 to 7
    // for the clusters. So 3 and 7 are the parent requests of 0012A0B2. Their command bytes 1F and
    // 14 come back as 9F and 94, with the high bit set, while the registration at 0 is answered
    // with its own 15.
    AnswerPending(0, Bytes{0x15, 0xB1, 0xA0, 0x12, 0x00});
    AnswerPending(3, Bytes{0x9F, 0xB2, 0xA0, 0x12, 0x00, 0xB1, 0xA0, 0x12, 0x00});
    AnswerPending(7, Bytes{0x94, 0xB2, 0xA0, 0x12, 0x00, 0xB1, 0xA0, 0x12, 0x00});
    EXPECT_EQ(lines, (std::vector<std::string>{
                         " ", "Концентратор 2F01: узел 0012A0B1 зарегистрирован.",
                         "Концентратор 2F01, узел 0012A0B2: установлен адрес родительского "
                         "узла - 0012A0B1.",
                         "Концентратор 2F01, узел 0012A0B2, список родительских узлов "
                         "загружен: 0012A0B2:0012A0B1."}));
}

}  // namespace
}  // namespace zentyl::testing
