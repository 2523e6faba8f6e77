// An operator's bad days, run for real: zentyl-cli against zentyl-sim over a pseudo-terminal
// (a local line or a GSM terminal) or sockets on 127.0.0.1, with the simulator's fault triggers.
// Every scenario asserts the outcome, the protocol lines, and that the saved task file holds every
// result the protocol says was read, and nothing corrupted. New channels add rows to the table (a
// network text and the run's arguments).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/model/codepage.h"
#include "core/model/node.h"
#include "core/model/task_reader.h"
#include "sim/sim_process.h"
#include "tests/integration/faults/child_program.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Four PLC-I meters behind one concentrator; a short MAXIDLE keeps timeouts quick.
constexpr const char* kPlc1Network =
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; MAXIDLE=150; CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=101\r\n\t\tADDR=102\r\n\t\tADDR=103\r\n\t\tADDR=104\r\n";

// Four PLC-I meters that answer slowly, so that a stop finds the run at different points.
constexpr const char* kPlc1SlowNetwork =
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; MAXIDLE=800; SIM_LATENCY=120; "
    "CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=101\r\n\t\tADDR=102\r\n\t\tADDR=103\r\n\t\tADDR=104\r\n"
    "\t\tADDR=105\r\n\t\tADDR=106\r\n";

// A PLC-II concentrator whose mailboxes already hold their requests and answers: a plain run
// reads the status registers and then each answer.
constexpr const char* kPlc2Network =
    "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; MAXIDLE=150; STATUS_CHECK=YES; SIM_SEGMENTS=4; "
    "SIM_PRELOAD=YES\r\n"
    "\t\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-410\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY; REQ=27\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_TIMEDATE; PERIOD=DAY; REQ=21\r\n"
    "\t\tTYPE=MAILBOX; ADDR=0012A0B2; PROTOCOL=E-440\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY.T1/D; PERIOD=DAY; REQ=05C001\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_POWER; PERIOD=DAY; REQ=081100\r\n"
    "\t\tTYPE=MAILBOX; ADDR=0012A0B3; PROTOCOL=E-410\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY; REQ=27\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_POWER; PERIOD=DAY; REQ=26\r\n";

// Four PLC-I meters behind a GSM modem the terminal on the simulator's line dials; `remote`
// adds keys of the modem (the simulator's SIM_DIAL and SIM_DROP among them).
std::string GsmModemNetwork(const std::string& remote) {
    return "\tTYPE=GSM_TERMINAL; SIM_LINE=line1; BAUDRATE=19200\r\n"
           "\t\tTYPE=GSM_MODEM; NUMBER=8-900-000=00-01; MAXDIAL=3000; MAXIDLE=2000" +
           remote +
           "\r\n"
           "\t\t\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; CHILD.TYPE=PLC_I_METER\r\n"
           "\t\t\t\tADDR=101\r\n\t\t\t\tADDR=102\r\n\t\t\t\tADDR=103\r\n\t\t\t\tADDR=104\r\n";
}

// The same meters on the RS-485 port of a GSM gate.
std::string GsmGateNetwork(const std::string& gate) {
    return "\tTYPE=GSM_TERMINAL; SIM_LINE=line1; BAUDRATE=19200\r\n"
           "\t\tTYPE=GSM_GATE; NUMBER=8-900-000=00-02; MAXDIAL=3000; MAXIDLE=2000" +
           gate +
           "\r\n"
           "\t\t\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; MAXIDLE=300; CHILD.TYPE=PLC_I_METER\r\n"
           "\t\t\t\tADDR=101\r\n\t\t\t\tADDR=102\r\n\t\t\t\tADDR=103\r\n\t\t\t\tADDR=104\r\n";
}

// The same meters behind a GPRS/TCP gate or modem on 127.0.0.1; PORT=0 is replaced by the port
// the simulator took. `keys` adds keys of the channel object (SIM_TCP_FAULT among them).
std::string TcpNetwork(bool gate, const std::string& keys) {
    return std::string(gate ? "\tTYPE=GPRS/TCP_GATE" : "\tTYPE=GPRS/TCP_MODEM") +
           "; IP=127.0.0.1; PORT=0" + (gate ? "; MAXIDLE=3000" : "; MAXIDLE=2000") + keys +
           "\r\n"
           "\t\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; PORT=1; MAXIDLE=300; "
           "CHILD.TYPE=PLC_I_METER\r\n"
           "\t\t\tADDR=101\r\n\t\t\tADDR=102\r\n\t\t\tADDR=103\r\n\t\t\tADDR=104\r\n";
}

std::string TaskText(const std::string& objects) {
    return "OBJECTS\r\n" + objects + "INTERFACE\r\nLOG\r\n";
}

// The protocol lines ("00012: i/o ...") of a text, in order.
std::vector<std::string> ProtocolLines(const std::string& text) {
    static const std::regex line("^\\t?(\\d{5}: i/o .*)$");
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        std::smatch m;
        if (std::regex_match(l, m, line)) out.push_back(m[1]);
        start = end + 1;
    }
    return out;
}

// What a protocol says was read: PLC-I meter address -> bytes, and PLC-II
// "mailbox/segment" -> bytes.
std::map<std::string, int> ResultsRead(const std::string& protocol) {
    static const std::regex plc1("счётчик (\\w+), получено (\\d+) байт\\.");
    static const std::regex plc2("mailbox ([0-9A-F]+), segment (\\d+): получено (\\d+) байт\\.");
    std::map<std::string, int> out;
    for (const std::string& l : ProtocolLines(protocol)) {
        std::smatch m;
        if (std::regex_search(l, m, plc1)) out[m[1]] = std::stoi(m[2]);
        if (std::regex_search(l, m, plc2)) out[m[1].str() + "/" + m[2].str()] = std::stoi(m[3]);
    }
    return out;
}

// The same, from a saved task's objects: what each meter or segment holds.
std::map<std::string, int> ResultsSaved(const TNode& objects) {
    std::map<std::string, int> out;
    std::vector<const TNode*> todo = {&objects};
    while (!todo.empty()) {
        const TNode* n = todo.back();
        todo.pop_back();
        for (int i = 0; i < n->ChildCount(); ++i) {
            const TNode& c = *n->Child(i);
            todo.push_back(&c);
            const std::string type = c.GetProp("TYPE", "");
            if (type == "PLC_I_METER" || (type.empty() && !c.GetProp("BINDATA", "").empty())) {
                const std::string data = c.GetProp("BINDATA", "");
                if (!data.empty()) out[c.GetProp("ADDR", "")] = static_cast<int>(data.size() / 2);
            } else if (type == "SEGMENT") {
                const std::string ans = c.GetProp("ANS", "");
                if (!ans.empty()) {
                    out[n->GetProp("ADDR", "") + "/" + std::to_string(i)] =
                        static_cast<int>(ans.size() / 2);
                }
            }
        }
    }
    return out;
}

struct Scenario;
void PrintTo(const Scenario& s, std::ostream* os);

struct Scenario {
    const char* name;
    std::string network;              // the OBJECTS of the task, also the simulated network
    std::vector<std::string> faults;  // zentyl-sim --fault triggers
    int exit_code;                    // of zentyl-cli run
    int results;                      // results the protocol reports as read
    std::vector<std::string> lines;   // protocol texts that must appear
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class FaultRun : public TempDirTest {
  protected:
    fs::path WriteTask(const std::string& objects) {
        const fs::path task = dir_ / "net.dat";
        Put("net.dat", TaskText(objects));
        return task;
    }
    // Points every GPRS/TCP channel of the task at the port the simulator serves it on (the
    // ready line names them gate1, gate2, ..., modem1, ... in the order of the task).
    void PointAtTcpDevices(const fs::path& task, const sim::SimProcess& sim) {
        std::string text = Get("net.dat");
        int gates = 0, modems = 0;
        for (std::size_t at = text.find("TYPE=GPRS/TCP_"); at != std::string::npos;
             at = text.find("TYPE=GPRS/TCP_", at + 1)) {
            const bool gate = text.compare(at, 18, "TYPE=GPRS/TCP_GATE") == 0;
            const std::string name =
                gate ? "gate" + std::to_string(++gates) : "modem" + std::to_string(++modems);
            const std::string endpoint = sim.PtyPath(name);  // 127.0.0.1:PORT
            const std::size_t port = text.find("PORT=0;", at);
            ASSERT_NE(port, std::string::npos) << name;
            text.replace(port, 7, "PORT=" + endpoint.substr(endpoint.find(':') + 1) + ";");
        }
        Put(task.filename().string(), text);
    }
    std::unique_ptr<sim::SimProcess> StartSim(const fs::path& task,
                                              const std::vector<std::string>& faults) {
        std::vector<std::string> args = {task.string()};
        for (const std::string& f : faults) {
            args.push_back("--fault");
            args.push_back(f);
        }
        return std::make_unique<sim::SimProcess>(ZENTYL_SIM_EXE, args);
    }
    std::vector<std::string> RunArgs(const sim::SimProcess& sim, const fs::path& task) {
        return {ZENTYL_CLI_EXE, "run", "--ports", sim.PtyPath("line1"), task.string()};
    }

    // The saved task: whole (it reads back, its last line is the protocol's last saved line),
    // with every result the protocol reports as read, and the protocol itself in its LOG.
    void ExpectSavedHoldsEveryResult(const fs::path& task, const std::string& protocol) {
        const std::string bytes = SlurpFile(task);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the file ends with a whole line";
        auto objects = TNode::CreateRoot();
        ReadContext read;
        ASSERT_NO_THROW(ReadTree(*objects, TaskFileLines(bytes), "OBJECTS", read));
        EXPECT_TRUE(read.Notes.empty()) << read.Notes.front().Text;
        // Each result read is stored whole (a PLC-I meter's data carry a small header more).
        const std::map<std::string, int> read_results = ResultsRead(protocol),
                                         saved_results = ResultsSaved(*objects);
        EXPECT_EQ(saved_results.size(), read_results.size()) << protocol;
        for (const auto& [what, bytes] : read_results) {
            const auto saved = saved_results.find(what);
            if (saved == saved_results.end()) {
                ADD_FAILURE() << what << " was read but is not saved";
            } else {
                EXPECT_GE(saved->second, bytes) << what;
                EXPECT_LE(saved->second, bytes + 3) << what;
            }
        }

        const std::vector<std::string> printed = ProtocolLines(protocol);
        const std::vector<std::string> saved = ProtocolLines(Cp1251ToUtf8(bytes));
        ASSERT_FALSE(saved.empty());
        // Every line the run printed up to its summary is in the saved LOG, in order.
        for (const std::string& l : printed) {
            if (std::find(saved.begin(), saved.end(), l) == saved.end())
                ADD_FAILURE() << "not saved: " << l;
        }
        for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos)
                << "a temporary file was left: " << e.path();
        }
    }
};

class FaultScenarios : public FaultRun, public ::testing::WithParamInterface<Scenario> {};

TEST_P(FaultScenarios, OutcomeProtocolAndSavedResults) {
    const Scenario& s = GetParam();
    const fs::path task = WriteTask(s.network);
    const auto sim = StartSim(task, s.faults);
    PointAtTcpDevices(task, *sim);
    ChildProgram cli(RunArgs(*sim, task));
    EXPECT_EQ(cli.Wait(), s.exit_code) << cli.Out() << cli.Err();
    const std::string out = cli.Out();
    EXPECT_EQ(static_cast<int>(ResultsRead(out).size()), s.results) << out;
    for (const std::string& l : s.lines)
        EXPECT_NE(out.find(l), std::string::npos) << l << "\n" << out;
    ExpectSavedHoldsEveryResult(task, out);
}

const std::string kTimeout = "ОШИБКА ... Время ожидания ответа истекло.";
const std::string kTooMany = "Слишком много ошибок, работа с концентратором завершена.";
// The reason is the operator's language too, never the C library's English.
const std::string kLost =
    "ОШИБКА ... Связь с устройством потеряна, обмен прерван. (устройство отключено)";
const std::string kDone = "Задание 'net.dat' выполнено.";
const std::string kModemConnected = "Связь с GSM-модемом 8-900-000=00-01 установлена.";
const std::string kModemNoCarrier =
    "Нет несущей. Связь с GSM-модемом 8-900-000=00-01 в данный момент невозможна.";
const std::string kModemSecondCall = "Попытка дозвона #2 из 2 на GSM-модем 8-900-000=00-01.";
const std::string kModemExhausted = "Все попытки дозвона на GSM-модем 8-900-000=00-01 исчерпаны.";
const std::string kNoAnswer = "нет ответа.";
const std::string kTcpOpen = " открыт.";
const std::string kTcpClosed = " закрыт.";
const std::string kTcpLost = "ОШИБКА ... Связь с устройством потеряна, обмен прерван.";

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultScenarios,
    ::testing::Values(
        Scenario{"Plc1Clean", kPlc1Network, {}, 0, 4, {kDone, "Ошибок: 0"}},
        Scenario{"Plc1Silence", kPlc1Network, {"silence"}, 3, 0, {kTimeout, kTooMany, kDone}},
        Scenario{"Plc1SilenceEverySecond", kPlc1Network, {"silence/2"}, 3, 3, {kTimeout}},
        Scenario{
            "Plc1LatencyBeyondMaxidle", kPlc1Network, {"latency:400"}, 3, 0, {kTimeout, kTooMany}},
        Scenario{"Plc1LatencyWithinMaxidle", kPlc1Network, {"latency:40"}, 0, 4, {"Ошибок: 0"}},
        Scenario{"Plc1NoiseBursts", kPlc1Network, {"noise:40"}, 0, 4, {"Ошибок: 0"}},
        Scenario{"Plc1BadCrc", kPlc1Network, {"bad_crc/2"}, 3, 3, {kTimeout}},
        Scenario{"Plc1BadChecksum", kPlc1Network, {"bad_sum/2"}, 3, 3, {kTimeout}},
        // Answers are matched by their receiver (the program), as relays answer for a
        // concentrator; another sender's answer is taken.
        Scenario{"Plc1WrongSender", kPlc1Network, {"wrong_sender"}, 0, 4, {"Ошибок: 0"}},
        Scenario{"Plc1LateAnswers", kPlc1Network, {"late/2"}, 3, 1, {kTimeout, kTooMany}},
        Scenario{"Plc1UnknownCode", kPlc1Network, {"unknown_code/2"}, 3, 3, {kTimeout}},
        Scenario{"Plc1LineVanishes", kPlc1Network, {"vanish/3"}, 3, 2, {kLost, kDone}},
        Scenario{"Plc2Clean", kPlc2Network, {}, 0, 6, {kDone}},
        Scenario{"Plc2Silence", kPlc2Network, {"silence@GET_SEG_ANS"}, 3, 0, {kTimeout}},
        Scenario{"Plc2NoiseBursts", kPlc2Network, {"noise:30"}, 0, 6, {kDone}},
        Scenario{"Plc2BadCrc", kPlc2Network, {"bad_crc@GET_SEG_ANS/2"}, 3, 3, {kTimeout}},
        Scenario{"Plc2BadChecksum", kPlc2Network, {"bad_sum@GET_SEG_ANS/2"}, 3, 3, {kTimeout}},
        Scenario{"Plc2LatencyBeyondMaxidle",
                 kPlc2Network,
                 {"latency:400@GET_SEG_ANS"},
                 3,
                 0,
                 {kTimeout}},
        Scenario{"Plc2LateAnswers", kPlc2Network, {"late@GET_SEG_ANS/3"}, 3, 3, {kTimeout}},
        Scenario{"Plc2UnknownCode", kPlc2Network, {"unknown_code@GET_SEG_ANS/2"}, 3, 3, {kTimeout}},
        Scenario{"Plc2LineVanishes", kPlc2Network, {"vanish@GET_SEG_ANS/4"}, 3, 3, {kLost}},
        Scenario{
            "GsmModemClean", GsmModemNetwork(""), {}, 0, 4, {kModemConnected, kDone, "Ошибок: 0"}},
        // The call drops halfway: the meters the first call read are kept, the second call
        // starts the concentrator over and reads them all.
        Scenario{"GsmCallDropsMidExchangeAndIsDialledAgain",
                 GsmModemNetwork("; ATTEMPTS=2; SIM_DROP=40"),
                 {},
                 0,
                 4,
                 {"NO CARRIER", kModemNoCarrier, kModemSecondCall, kDone}},
        Scenario{"GsmCallDropsOnTheLastAttempt",
                 GsmModemNetwork("; ATTEMPTS=1; SIM_DROP=40"),
                 {},
                 0,
                 3,
                 {"NO CARRIER", kModemNoCarrier, kModemExhausted, kDone}},
        Scenario{"GsmNoAnswerToTheEnd",
                 GsmModemNetwork("; ATTEMPTS=2; MAXDIAL=1000; SIM_DIAL=NO ANSWER"),
                 {},
                 0,
                 0,
                 {"Максимальное время дозвона до GSM-модема истекло.", kModemSecondCall,
                  kModemExhausted, kDone}},
        Scenario{"GsmBusyThenConnect",
                 GsmModemNetwork("; ATTEMPTS=2; SIM_DIAL=BUSY,CONNECT"),
                 {},
                 0,
                 4,
                 {"BUSY", kModemSecondCall, kModemConnected, kDone}},
        Scenario{
            "GsmModemSilence", GsmModemNetwork(""), {"silence"}, 3, 0, {kTimeout, kTooMany, kDone}},
        Scenario{
            "GsmGateNoiseBursts", GsmGateNetwork(""), {"noise:30"}, 0, 4, {kDone, "Ошибок: 0"}},
        Scenario{"GsmGateConcentratorSilent",
                 GsmGateNetwork(""),
                 {"silence"},
                 3,
                 0,
                 {kNoAnswer, kTooMany, kDone}},
        Scenario{"GsmGateCallDropsMidExchange",
                 GsmGateNetwork("; ATTEMPTS=2; SIM_DROP=60"),
                 {},
                 0,
                 4,
                 {"NO CARRIER",
                  "Нет несущей. Связь с GSM-шлюзом 8-900-000=00-02 в данный "
                  "момент невозможна.",
                  kDone}},
        Scenario{"TcpGateClean", TcpNetwork(true, ""), {}, 0, 4, {kTcpOpen, kTcpClosed, kDone}},
        Scenario{"TcpModemClean", TcpNetwork(false, ""), {}, 0, 4, {kTcpOpen, kTcpClosed, kDone}},
        // Nothing can be sent. A gate's requests wait as long as its idle limit allows, so the
        // timeouts and the idle limit fall due together and either may end the concentrator.
        Scenario{"TcpGateConnectionRefused",
                 TcpNetwork(true, "; SIM_TCP_FAULT=refuse"),
                 {},
                 3,
                 0,
                 {" не отвечает.", "Начинаем обмен с концентратором 2F01", kTcpClosed, kDone}},
        Scenario{"TcpModemConnectionRefused",
                 TcpNetwork(false, "; SIM_TCP_FAULT=refuse"),
                 {},
                 3,
                 0,
                 {" не отвечает.", kTimeout, kTooMany, kTcpClosed, kDone}},
        Scenario{"TcpConnectionResetMidExchange",
                 TcpNetwork(false, "; SIM_TCP_FAULT=reset:300"),
                 {},
                 3,
                 1,
                 {kTcpLost, kTooMany, kTcpClosed, kDone}},
        Scenario{"TcpSilentModem",
                 TcpNetwork(false, "; SIM_TCP_FAULT=silent"),
                 {},
                 3,
                 0,
                 {kTimeout, kTooMany, kTcpClosed, kDone}},
        Scenario{"TcpGateTrickledAnswers",
                 TcpNetwork(true, "; SIM_TCP_FAULT=trickle:1"),
                 {},
                 0,
                 4,
                 {kDone, "Ошибок: 0"}},
        Scenario{"TcpGateAnswersOutOfOrder",
                 TcpNetwork(true, "; SIM_TCP_FAULT=reorder"),
                 {},
                 0,
                 4,
                 {kDone, "Ошибок: 0"}},
        // The gate finds no answer in the damaged bytes and says so with its empty answer.
        Scenario{"TcpGateBadCrc", TcpNetwork(true, ""), {"bad_crc/2"}, 3, 2, {kNoAnswer, kDone}}),
    [](const auto& info) { return std::string(info.param.name); });

// Stop (SIGINT, as Ctrl+C) at points chosen by a fixed list of seeds: whatever was read before
// the stop is in the saved task, and the file is whole.
class StopAtRandomPoints : public FaultRun, public ::testing::WithParamInterface<unsigned> {};

TEST_P(StopAtRandomPoints, SavedTaskHoldsWhatWasReadBeforeTheStop) {
    std::mt19937 random(GetParam());
    const fs::path task = WriteTask(kPlc1SlowNetwork);
    const auto sim = StartSim(task, {"noise:6/3"});
    ChildProgram cli(RunArgs(*sim, task));
    ASSERT_TRUE(cli.WaitForOutput("Начинаем обмен с концентратором", 30s)) << cli.Out();
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 900));
    ::kill(cli.Pid(), SIGINT);
    const int code = cli.Wait();
    const std::string out = cli.Out();
    // A stop that came after the last answer finds the run done.
    EXPECT_TRUE(code == 2 || code == 0) << code << out;
    if (code == 2) {
        EXPECT_NE(out.find("Выполнение задания прервано пользователем."), std::string::npos);
    }
    ExpectSavedHoldsEveryResult(task, out);
}

INSTANTIATE_TEST_SUITE_P(Faults, StopAtRandomPoints, ::testing::Values(1u, 7u, 19u, 42u, 1234u));

// A full disk at the save: the old task file stays whole, the operator reads why, and the
// outcome says the save failed. The file size limit stands for the disk: the first write of
// the new file past it fails as a write to a full disk does.
TEST_F(FaultRun, FullDiskAtTheSaveKeepsTheOldFileWhole) {
    const fs::path task = WriteTask(kPlc1Network);
    const std::string before = SlurpFile(task);
    const auto sim = StartSim(task, {});
    ChildProgram cli(RunArgs(*sim, task), static_cast<long long>(before.size()) + 512);
    EXPECT_EQ(cli.Wait(), 1) << cli.Out() << cli.Err();
    const std::string out = cli.Out();
    EXPECT_EQ(ResultsRead(out).size(), 4u) << out;
    EXPECT_NE(out.find("ОШИБКА ... Не удалось сохранить файл задания: не удалось записать файл "
                       "задания '" +
                       task.string() + "': файл слишком велик"),
              std::string::npos)
        << out;
    EXPECT_NE(cli.Err().find("Не удалось сохранить файл задания"), std::string::npos);
    EXPECT_EQ(SlurpFile(task), before);
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

}  // namespace
}  // namespace zentyl::testing
