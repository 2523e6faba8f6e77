// zentyl-cli run on PLC-II tasks as an operator starts it: a task file on disk, the simulated
// network's terminal named with --ports, the protocol on standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/codepage.h"
#include "core/model/task_reader.h"
#include "sim/sim_network.h"
#include "tests/integration/cli/run_program.h"
#include "tests/integration/plc1/sim_watch.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory for task files and for what the program writes beside them.
// The process id in the name keeps test programs that run together apart.
class Plc2CliTest : public ::testing::Test {
  protected:
    Plc2CliTest() : dir_(fs::temp_directory_path() / ("plc2_cli_" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
    }
    ~Plc2CliTest() override { fs::remove_all(dir_); }

    fs::path WriteTask(const std::string& name, const std::string& objects) {
        const fs::path path = dir_ / name;
        // The task text is UTF-8 in the source and must be in code page 1251 on disk. The
        // temporary stream closes the file at the end of the statement, before the program is
        // started on it.
        std::ofstream(path, std::ios::binary)
            << Utf8ToCp1251("OBJECTS\r\n" + objects + "INTERFACE\r\nLOG\r\n");
        return path;
    }
    std::string ReadUtf8(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return Cp1251ToUtf8(s.str());
    }
    ProgramResult Cli(std::vector<std::string> args) {
        // The list is taken by value, so putting the program's path in front changes only this
        // copy.
        args.insert(args.begin(), ZENTYL_CLI_EXE);
        return RunProgram(args, dir_);
    }
    // The objects of a saved task file.
    static std::unique_ptr<TNode> SavedObjects(const fs::path& path) {
        // Reads the file back with the program's own task reader, so the checks compare properties
        // and do not depend on the layout of the text. Only the OBJECTS section is taken. The
        // caller owns the tree and must keep it while using its nodes.
        auto root = TNode::CreateRoot();
        ReadContext read;
        ReadTree(*root, TaskFileLines(ReadTaskFileBytes(path)), "OBJECTS", read);
        return root;
    }
    static int Count(const std::string& text, const std::string& what) {
        return CountOccurrences(text, what);
    }

    fs::path dir_;
};

// A top-level PLC_II_CONCENTRATOR is searched for like a PLC-I one (it used to be skipped).
TEST_F(Plc2CliTest, SecondGenerationConcentratorIsSearchedFor) {
    // The network has no devices, so nothing can answer, yet it still offers the terminal line1 to
    // search on.
    auto net = sim::SimNetwork::StartFromTaskText("OBJECTS\r\n");
    const fs::path task = WriteTask("absent.dat", "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01\r\n");
    const ProgramResult r = Cli({"run", "--ports", net->PtyPath("line1"), task.string()});
    EXPECT_NE(r.out.find("Начинаем поиск концентратора 3F01."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ОШИБКА ... Концентратор 3F01 не обнаружен."), std::string::npos);
    // The error must be both printed and kept in the saved task.
    EXPECT_NE(ReadUtf8(task).find("Концентратор 3F01 не обнаружен."), std::string::npos);
}

// Mailboxes whose segments the concentrator does not hold yet; the third node answers an hour
// after loading.
constexpr const char* kMailboxes =
    "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; STATUS_CHECK=YES; SIM_SEGMENTS=4\r\n"
    "\t\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-410\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=SET_TIMEDATE; PERIOD=MONTH\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_TIMEDATE; SINGLE=YES\r\n"
    "\t\tTYPE=MAILBOX; ADDR=0012A0B2; PROTOCOL=E-440\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY.T1/D; PERIOD=DAY\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_POWER; PERIOD=DAY\r\n"
    "\t\tTYPE=MAILBOX; ADDR=0012A0B3; PROTOCOL=E-410F; SIM_DELAY=3600000\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_POWER; PERIOD=DAY\r\n";

// What one segment holds in the saved task. The answer is kept only as its length in hexadecimal
// digits, two to a byte, so 34 digits are an answer of 17 bytes.
struct SavedSegment {
    std::string req;
    std::size_t ans_digits;  // 0: no answer stored
    std::string timedate;    // of the answer, on the simulator's clock
};

// --shift loads the requests; a plain run reads status and answers; --ctrl, an hour later,
// asks only for the answers still missing. The saved task holds each segment's REQ, ANS and
// TIMEDATE.
TEST_F(Plc2CliTest, LoadThenReadThenAskOnlyForTheMissingAnswers) {
    // Declared before the network and so destroyed after it, because the options made from it
    // refer back to this object.
    SimWatch watch;  // the simulator's clock stands at 14.03.2026 10:07:00
    auto net = sim::SimNetwork::StartFromTaskText("OBJECTS\r\n" + std::string(kMailboxes),
                                                  watch.Options());
    // The same text describes the network and the task, so each mailbox asked for has a node that
    // can answer.
    const fs::path task = WriteTask("mailboxes.dat", kMailboxes);
    const std::string pty = net->PtyPath("line1");
    // Reads the saved file again on each call and puts the segments in one flat list, mailbox by
    // mailbox. Indexes 0 to 2 are the first mailbox, 3 and 4 the second, 5 and 6 the third, whose
    // node is the slow one.
    const auto segments = [&] {
        std::vector<SavedSegment> out;
        // The root must stay in a variable, since the references below lead into its tree.
        const auto root = SavedObjects(task);
        const TNode& c = *root->Child(0);
        for (int m = 0; m < c.ChildCount(); ++m) {
            for (int s = 0; s < c.Child(m)->ChildCount(); ++s) {
                const TNode& seg = *c.Child(m)->Child(s);
                out.push_back({seg.GetProp("REQ", ""), seg.GetProp("ANS", "").size(),
                               seg.GetProp("TIMEDATE", "")});
            }
        }
        return out;
    };
    // The full answers in the same order as segments(), for comparing their content between runs,
    // where lengths alone would not show a change.
    const auto answers = [&] {
        std::vector<std::string> out;
        const auto root = SavedObjects(task);
        const TNode& c = *root->Child(0);
        for (int m = 0; m < c.ChildCount(); ++m) {
            for (int s = 0; s < c.Child(m)->ChildCount(); ++s)
                out.push_back(c.Child(m)->Child(s)->GetProp("ANS", ""));
        }
        return out;
    };

    ProgramResult r = Cli({"run", "--shift", "--ports", pty, task.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(Count(r.out, "Концентратор 3F01: все прежние запросы удалены."), 1) << r.out;
    // One request for each segment: 3 + 2 + 2 = 7.
    EXPECT_EQ(Count(r.out, "Поступил ответ на запрос 'SET_SEG_REQ' (7 байт): 1B-"), 7) << r.out;
    EXPECT_EQ(Count(r.out, "считывание ответов"), 0);
    // The same number is checked on the simulator's side, so the protocol is not the only witness
    // that the requests were sent.
    EXPECT_EQ(watch.Heard("1B"), 7);
    EXPECT_EQ(watch.Heard("1A"), 7);
    // The requests of the first two mailboxes are stored bare. Those of the E-410F node are
    // framed: GET_ENERGY is 27 for the first mailbox, and here it is four address bytes 00000000,
    // then 27, then two closing bytes 641A.
    const std::vector<std::string> loaded = {
        "00000000", "27", "21", "05C001", "081100", "0000000027641A", "0000000026A5DA"};
    std::vector<SavedSegment> saved = segments();
    // Checked with ASSERT because the loop below indexes both lists by the same number. A shorter
    // list would be read past its end.
    ASSERT_EQ(saved.size(), loaded.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].req, loaded[i]) << i;
        EXPECT_EQ(saved[i].ans_digits, 0u) << i;
    }

    r = Cli({"run", "--ports", pty, task.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(Count(r.out, "Концентратор 3F01, чтение регистров статуса почтовых ящиков."), 1);
    EXPECT_EQ(Count(r.out, "mailbox 0012A0B1, segment 1: CYCLE, GET_ENERGY, ARDY, STATE=OK,"), 1)
        << r.out;
    EXPECT_EQ(Count(r.out, "mailbox 0012A0B1, segment 2: SINGLE, GET_TIMEDATE, ARDY, STATE=OK,"),
              1);
    // The slow node has nothing ready yet, so the place where the others show ARDY is empty
    // between its commas.
    EXPECT_EQ(Count(r.out, "mailbox 0012A0B3, segment 0: CYCLE, GET_ENERGY, , STATE=PENDING,"), 1);
    // Five answers received and two still awaited make up the seven segments.
    EXPECT_EQ(Count(r.out, ": получено "), 5);
    EXPECT_EQ(Count(r.out, "ответ на запрос ещё не поступил."), 2);
    // Answers stamped at the instant of loading: 14.03.2026 10:07:00.
    const std::vector<SavedSegment> read = {
        {"00000000", 2, "00070A0D021A"}, {"27", 34, "00070A0D021A"},    {"21", 16, "00070A0D021A"},
        {"05C001", 32, "00070A0D021A"},  {"081100", 6, "00070A0D021A"}, {"0000000027641A", 0, ""},
        {"0000000026A5DA", 0, ""}};
    saved = segments();
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].req, read[i].req) << i;
        EXPECT_EQ(saved[i].ans_digits, read[i].ans_digits) << i;
        EXPECT_EQ(saved[i].timedate, read[i].timedate) << i;
    }
    // Taken before the next run writes the file again, to show afterwards that answers already
    // held did not change.
    const std::vector<std::string> first = answers();

    // Two hours take the clock from 10:07 to 12:07, past the delay of 3600000 milliseconds, which
    // is one hour, after which the third node answers.
    watch.Advance(2 * 3600);
    // Clears the requests of the first two runs, so the count below belongs to the --ctrl run
    // alone.
    watch.Forget();
    r = Cli({"run", "--ctrl", "--ports", pty, task.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // Two requests for the two missing answers. The five segments already answered must cause
    // none.
    EXPECT_EQ(watch.Heard("9C"), 2) << r.out;
    // Framing adds six bytes, four of address and two at the end. The plain GET_ENERGY answer
    // above has 17 bytes, so the framed one has 23. GET_POWER goes from 3 to 9 in the same way.
    EXPECT_EQ(Count(r.out, "mailbox 0012A0B3, segment 0: получено 23 байт."), 1) << r.out;
    EXPECT_EQ(Count(r.out, "mailbox 0012A0B3, segment 1: получено 9 байт."), 1);
    saved = segments();
    const std::vector<std::string> second = answers();
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(second[i], first[i]) << "answers already held are not asked again";
    EXPECT_EQ(saved[5].ans_digits, 46u);
    EXPECT_EQ(saved[6].ans_digits, 18u);
    // The node answered an hour after loading: 11:07:00.
    EXPECT_EQ(saved[5].timedate, "00070B0D021A");
    EXPECT_EQ(second[5].substr(0, 10), "0000000027") << "framed: the request's address first";
}

TEST_F(Plc2CliTest, HelpExplainsTheHeldKeys) {
    const ProgramResult help = Cli({"run", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    // Each option must stand in the help with its short and long name together.
    for (const char* option : {"--shift, --load-mailbox-requests", "--ctrl, --read-missing-answers",
                               "--m, --monthly-segments"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const fs::path task = WriteTask("keys.dat", "");
    // A task without objects and a port that does not exist are enough here, since only the
    // reading of the command line is tested. Code 2 would mean that the option was refused, and
    // any other code is accepted.
    for (const char* option : {"--shift", "--read-missing-answers", "--m"}) {
        EXPECT_NE(Cli({"run", option, "--ports", "/dev/zentyl-none", task.string()}).exit_code, 2)
            << option;
    }
}

// The survey example as an operator runs it: zentyl-sim serves the network the task itself
// describes, and the run leaves the structure files beside the task.
TEST_F(Plc2CliTest, NetworkSurveyExampleWritesTheStructureFiles) {
    // The run saves the task and writes files next to it, so it works on a copy and the example
    // stays as it was.
    const fs::path task = dir_ / "plc2-network.dat";
    fs::copy_file(fs::path(ZENTYL_EXAMPLES_DIR) / "plc2-network.dat", task);
    auto net = sim::SimNetwork::StartFromTaskFile(task);
    const ProgramResult r = Cli({"run", "--ports", net->PtyPath("line1"), task.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("ОШИБКА"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Концентратор 3F01, сохраняем список из 40 узлов в файл 'List-3F01.txt.'"),
              std::string::npos)
        << r.out;
    // Counts line ends, so the last line of a file is counted only if it is ended too. With one
    // node to a line, this gives the number of nodes.
    const auto count_lines = [](const std::string& text) {
        return std::count(text.begin(), text.end(), '\n');
    };
    const std::string list = ReadUtf8(dir_ / "D-L-T" / "List-3F01.txt");
    const std::string tree = ReadUtf8(dir_ / "D-L-T" / "Tree-3F01.txt");
    const std::string drops = ReadUtf8(dir_ / "D-L-T" / "Drops-3F01.txt");
    EXPECT_EQ(count_lines(list), 40);
    // The tree and the drops share the nodes of the list between them, so their lines must add up
    // to the same 40.
    EXPECT_EQ(count_lines(tree) + count_lines(drops), 40);
    EXPECT_NE(tree.find("\t"), std::string::npos);
    // Every node of the list is in the simulated network.
    const sim::Plc2State state = net->Plc2States("line1").at(0);
    for (std::uint32_t id : state.node_list) {
        // Eight digits and the closing zero. The width in the format keeps leading zeros, so
        // 12A0B1 is looked for as 0012A0B1.
        char name[9];
        std::snprintf(name, sizeof name, "%08X", id);
        EXPECT_NE(list.find(name), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace zentyl::testing
