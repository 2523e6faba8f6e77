// A PLC-II concentrator reached over each remote channel (behind a GSM gate, a GSM modem, a
// GPRS/TCP gate and a GPRS/TCP modem), run by zentyl-cli as an operator runs it: the GSM terminal
// on the simulator's pseudo-terminal, the TCP devices on 127.0.0.1. The mailbox answers the
// task saves must be the very bytes the same concentrator gives on a local port.
#include <gtest/gtest.h>
#include <unistd.h>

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

// The concentrator, its mailboxes already holding their requests and answers: a plain run reads
// the status registers, then each answer. `indent` puts it below its channel object.
std::string Concentrator(const std::string& indent, const std::string& keys) {
    const std::string c = indent + "\t";
    return c + "TYPE=PLC_II_CONCENTRATOR; ADDR=3F01; STATUS_CHECK=YES; SIM_SEGMENTS=4; " +
           "SIM_PRELOAD=YES" + keys + "\r\n" +                                        //
           c + "\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-410\r\n" +                  //
           c + "\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY; REQ=27\r\n" +           //
           c + "\t\tTYPE=SEGMENT; RUN=GET_TIMEDATE; PERIOD=DAY; REQ=21\r\n" +         //
           c + "\tTYPE=MAILBOX; ADDR=0012A0B2; PROTOCOL=E-440\r\n" +                  //
           c + "\t\tTYPE=SEGMENT; RUN=GET_ENERGY.T1/D; PERIOD=DAY; REQ=05C001\r\n" +  //
           c + "\t\tTYPE=SEGMENT; RUN=GET_POWER; PERIOD=DAY; REQ=081100\r\n" +        //
           c + "\tTYPE=MAILBOX; ADDR=0012A0B3; PROTOCOL=E-410\r\n" +                  //
           c + "\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY; REQ=27\r\n" +           //
           c + "\t\tTYPE=SEGMENT; RUN=GET_POWER; PERIOD=DAY; REQ=26\r\n";
}

struct Channel;
void PrintTo(const Channel& c, std::ostream* os);

struct Channel {
    const char* name;
    std::string objects;             // the task's OBJECTS, the concentrator included
    std::vector<std::string> lines;  // protocol texts the run must show
};

void PrintTo(const Channel& c, std::ostream* os) {
    *os << c.name;
}

const std::string kGsmTerminal = "\tTYPE=GSM_TERMINAL; SIM_LINE=line1; BAUDRATE=19200\r\n";

const std::string kGsmHangUp = "Завершаем соединение с помощью последовательности '+++'.";

const std::vector<std::string> kMailboxPhases = {
    "Концентратор 3F01, чтение регистров статуса почтовых ящиков.",
    "Концентратор 3F01, считывание ответов.",
};

class Plc2RemoteChannel : public ::testing::TestWithParam<Channel> {
  protected:
    Plc2RemoteChannel()
        : dir_(fs::temp_directory_path() / ("plc2_remote_" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
    }
    ~Plc2RemoteChannel() override { fs::remove_all(dir_); }

    // Runs `objects` against an in-process simulator serving them; TCP devices get the ports
    // the simulator took. Returns the run and the saved answers, segment by segment.
    ProgramResult Run(const std::string& name, std::string objects,
                      std::vector<std::string>& answers) {
        SimWatch watch;  // every network reports the same readings at the same instant
        auto net = sim::SimNetwork::StartFromTaskText("OBJECTS\r\n" + objects, watch.Options());
        if (net->Tcp() != nullptr) {
            for (const sim::TcpEndpoint& e : net->Tcp()->Endpoints()) {
                const std::size_t at = objects.find("PORT=0;");
                if (at == std::string::npos) break;
                objects.replace(at, 7, "PORT=" + std::to_string(e.port) + ";");
            }
        }
        const fs::path task = dir_ / name;
        std::ofstream(task, std::ios::binary)
            << Utf8ToCp1251("OBJECTS\r\n" + objects + "INTERFACE\r\nLOG\r\n");
        ProgramResult r = RunProgram(
            {ZENTYL_CLI_EXE, "run", "--ports", net->PtyPath("line1"), task.string()}, dir_);
        answers.clear();
        auto root = TNode::CreateRoot();
        ReadContext read;
        ReadTree(*root, TaskFileLines(ReadTaskFileBytes(task)), "OBJECTS", read);
        std::vector<const TNode*> todo = {root.get()};
        while (!todo.empty()) {
            const TNode* n = todo.back();
            todo.pop_back();
            if (n->IsType("SEGMENT")) {
                answers.push_back(n->GetProp("ANS", ""));
                continue;
            }
            for (int i = n->ChildCount() - 1; i >= 0; --i)
                todo.push_back(n->Child(i));
        }
        return r;
    }

    fs::path dir_;
};

TEST_P(Plc2RemoteChannel, ReadsEveryMailboxAnswerAsOnALocalPort) {
    const Channel& channel = GetParam();
    std::vector<std::string> local;
    const ProgramResult reference = Run("local.dat", Concentrator("", ""), local);
    ASSERT_EQ(reference.exit_code, 0) << reference.out << reference.err;
    ASSERT_EQ(local.size(), 6u);
    for (const std::string& ans : local)
        ASSERT_FALSE(ans.empty()) << reference.out;

    std::vector<std::string> remote;
    const ProgramResult r = Run("remote.dat", channel.objects, remote);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("ОШИБКА"), std::string::npos) << r.out;
    for (const std::string& line : channel.lines)
        EXPECT_EQ(CountOccurrences(r.out, line), 1) << line << "\n" << r.out;
    for (const std::string& line : kMailboxPhases)
        EXPECT_EQ(CountOccurrences(r.out, line), 1) << line << "\n" << r.out;
    for (const char* line :
         {"mailbox 0012A0B1, segment 0: получено ", "mailbox 0012A0B1, segment 1: получено ",
          "mailbox 0012A0B2, segment 0: получено ", "mailbox 0012A0B2, segment 1: получено ",
          "mailbox 0012A0B3, segment 0: получено ", "mailbox 0012A0B3, segment 1: получено "}) {
        EXPECT_EQ(CountOccurrences(r.out, line), 1) << line << "\n" << r.out;
    }
    EXPECT_EQ(remote, local) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Channels, Plc2RemoteChannel,
    ::testing::Values(
        Channel{"GsmGate",
                kGsmTerminal +
                    "\t\tTYPE=GSM_GATE; NUMBER=8-900-000=00-02; MAXDIAL=5000; MAXIDLE=3000\r\n" +
                    Concentrator("\t\t", ""),
                {"Связь с GSM-шлюзом 8-900-000=00-02 установлена.",
                 "Параметры GSM-шлюза:", "Параметры порта RS-485 GSM-шлюза установлены:"}},
        Channel{"GsmModem",
                kGsmTerminal +
                    "\t\tTYPE=GSM_MODEM; NUMBER=8-900-000=00-01; MAXDIAL=5000; MAXIDLE=3000\r\n" +
                    Concentrator("\t\t", ""),
                {"Связь с GSM-модемом 8-900-000=00-01 установлена.", kGsmHangUp}},
        Channel{"TcpGate",
                "\tTYPE=GPRS/TCP_GATE; IP=127.0.0.1; PORT=0; MAXIDLE=3000\r\n" +
                    Concentrator("\t", "; PORT=1"),
                {"Попытка подключения к узлу '127.0.0.1'.", " открыт.",
                 "Параметры порта RS-485 GSM-шлюза установлены:",
                 "Начинаем обмен с концентратором 3F01, порт RS-485.", "Закрываем IP сокет.",
                 " закрыт."}},
        Channel{"TcpModem",
                "\tTYPE=GPRS/TCP_MODEM; IP=127.0.0.1; PORT=0; MAXIDLE=3000\r\n" +
                    Concentrator("\t", ""),
                {"Попытка подключения к узлу '127.0.0.1'.", " открыт.", "Закрываем IP сокет.",
                 " закрыт."}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentyl::testing
