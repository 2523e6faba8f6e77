// The PLC-II session against zentyl-sim over the real serial port: mailbox answers through a
// line with faults, password protection, GET_DATA_AUTO, firmware upload and the line signal.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/exchange/session_errors.h"
#include "tests/integration/plc2/plc2_sim_session.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

// Three meters whose segments the concentrator already holds (loaded a day before), so a plain
// run reads their answers. $F: more keys of the concentrator.
constexpr const char* kPreloaded =
    "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; MAXERRORS=10; SIM_SEGMENTS=4; SIM_PRELOAD=YES$F\r\n"
    "\t\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-410\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY; REQ=27\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_TIMEDATE; PERIOD=WEEK; REQ=21\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_POWER; PERIOD=DAY; REQ=26\r\n"
    "\t\tTYPE=MAILBOX; ADDR=0012A0B2; PROTOCOL=E-440\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY; REQ=050006\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY.SUM/D; PERIOD=DAY; REQ=05C000\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_POWER; PERIOD=DAY; REQ=081100\r\n"
    "\t\tTYPE=MAILBOX; ADDR=0012A0B3; PROTOCOL=E-440F\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY; REQ=000500069027\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_TIMEDATE; PERIOD=DAY; REQ=0004007300\r\n";

std::string WithKeys(const char* network, const std::string& keys) {
    std::string text = network;
    text.replace(text.find("$F"), 2, keys);
    return text;
}

// "mailbox/segment" -> ANS and TIMEDATE of every segment.
using Stored = std::map<std::string, std::pair<std::string, std::string>>;

class Plc2Session : public Plc2SimTest {
  protected:
    Stored StoredAnswers() {
        Stored out;
        TNode& c = Concentrator();
        for (int m = 0; m < c.ChildCount(); ++m) {
            for (int s = 0; s < c.Child(m)->ChildCount(); ++s) {
                const TNode& seg = Segment(m, s);
                out[c.Child(m)->GetProp("ADDR", "") + "/" + std::to_string(s)] = {
                    seg.GetProp("ANS", ""), seg.GetProp("TIMEDATE", "")};
            }
        }
        return out;
    }
    // The answers of kPreloaded read over a line without faults.
    Stored CleanAnswers() {
        auto net = Serve(WithKeys(kPreloaded, ""));
        RunPlcII();
        EXPECT_EQ(Count("ОШИБКА"), 0) << Dump();
        return StoredAnswers();
    }
};

struct FaultCase {
    const char* name;
    const char* keys;  // the answer timeout and the simulator's faults
    bool costs_a_try;  // the hit answers are lost, so their requests time out and are asked again
};

class Plc2Faults : public Plc2Session, public ::testing::WithParamInterface<FaultCase> {};

// Whatever the line does to some answers, each segment ends up with its own meter's answer:
// a late, misdirected or damaged answer is never stored in another segment.
TEST_P(Plc2Faults, EverySegmentGetsItsOwnAnswer) {
    const Stored clean = CleanAnswers();
    for (const auto& [segment, answer] : clean)
        ASSERT_FALSE(answer.first.empty()) << segment;
    watch.Forget();

    auto net = Serve(WithKeys(kPreloaded, GetParam().keys));
    RunPlcII();
    EXPECT_EQ(StoredAnswers(), clean) << Dump();
    EXPECT_EQ(Count("Слишком много ошибок"), 0) << Dump();
    EXPECT_EQ(Count("получено"), 8) << Dump();
    if (GetParam().costs_a_try) {
        EXPECT_GE(Count("ОШИБКА ... Время ожидания ответа истекло."), 1) << Dump();
        EXPECT_GT(watch.Heard("9C"), 8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sim, Plc2Faults,
    // Every fourth answer is hit, so a request asked again never meets the fault twice. A late
    // answer (1.5 s) misses its request's timeout (1 s) and lands on its retry, with half a
    // second to spare either way; the retry's own answer then arrives while the next segment
    // is asked.
    ::testing::Values(
        FaultCase{"NoiseBeforeEveryAnswer", "; SIM_FAULT=noise:30", false},
        FaultCase{"LateAnswerArrivesWhileTheNextSegmentIsAsked",
                  "; MAXIDLE=1000; SIM_FAULT=late:1500@GET_SEG_ANS/4", true},
        FaultCase{"AnswerNamingTheNextSegment",
                  "; MAXIDLE=500; SIM_FAULT=wrong_segment@GET_SEG_ANS/4", true},
        // The frame rule does not look at the sender; the content is the segment's.
        FaultCase{"AnswerWithAnotherSenderAddress", "; SIM_FAULT=wrong_sender@GET_SEG_ANS/4",
                  false},
        FaultCase{"DamagedChecksum", "; MAXIDLE=500; SIM_FAULT=bad_sum@GET_SEG_ANS/4", true},
        FaultCase{"DamagedHeader", "; MAXIDLE=500; SIM_FAULT=bad_crc@GET_SEG_ANS/4", true}),
    [](const auto& info) { return info.param.name; });

// A GET_SEG_ANS answer cut short is reported as damaged and not read; the segment keeps what it
// had and the run counts no error for it.
TEST_F(Plc2Session, ShortMailboxAnswerIsReportedNotStored) {
    const Stored clean = CleanAnswers();
    auto net = Serve(WithKeys(kPreloaded, "; SIM_FAULT=out_of_range@GET_SEG_ANS/2"));
    Segment(0, 1).SetProp("ANS", "2100");
    RunPlcII();
    EXPECT_EQ(Count("ответ испорчен: получено 9 байт."), 4) << Dump();
    EXPECT_EQ(Count("ОШИБКА"), 0) << Dump();
    EXPECT_EQ(Count("получено"), 4 + 4);
    const Stored stored = StoredAnswers();
    for (const auto& [segment, answer] : stored) {
        if (segment == "0012A0B1/1") {
            EXPECT_EQ(answer.first, "2100");  // the cut answer of segment 1 left it as it was
        } else if (!answer.first.empty()) {
            EXPECT_EQ(answer, clean.at(segment)) << segment;
        }
    }
}

// A concentrator protected by a password refuses the loading until the task's raw frame
// SET_PTENABLE opens it; the password never shows in the protocol.
TEST_F(Plc2Session, PasswordProtectedConcentratorLoadsOnceOpened) {
    const std::string network =
        "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; SIM_PASSWORD=7319\r\n"
        "\t\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-410\r\n"
        "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY\r\n";
    auto net = Serve(network);
    RunPlcII({true, false, false});
    EXPECT_EQ(Count("все прежние запросы удалены."), 0) << Dump();
    // COMM_PROTECTED to the clearing and to the request; the status answer is not looked at.
    EXPECT_EQ(Count("Поступил ответ на запрос 'XXX' (10 байт): "), 2) << Dump();
    RunPlcII();
    EXPECT_EQ(Count("segment 0: ответ на запрос ещё не поступил."), 1) << Dump();

    // Commands are served before the mailboxes wherever they stand.
    TNode* unlock = TNode::Create(Concentrator());
    unlock->SetPropsText("TYPE=COMMAND\nRUN=FFFF013F050B37333139\nANSWER=YES");
    RunPlcII({true, false, false});
    EXPECT_EQ(Count("все прежние запросы удалены."), 1) << Dump();
    EXPECT_EQ(Count("Поступил ответ на запрос 'SET_SEG_REQ' (7 байт): 1B-B1-A0-12-00-00-00"), 1)
        << Dump();
    const std::vector<std::string> opened = lines;
    RunPlcII();
    EXPECT_EQ(Count("segment 0: получено 17 байт."), 1) << Dump();
    EXPECT_EQ(Segment(0, 0).GetProp("REQ", ""), "27");
    EXPECT_EQ(Segment(0, 0).GetProp("ANS", "").substr(0, 2), "27");
    for (const std::string& line : opened) {
        EXPECT_EQ(line.find("37-33-31-39"), std::string::npos) << line;
        EXPECT_EQ(line.find("37333139"), std::string::npos) << line;
    }
}

// GET_DATA_AUTO adds the nodes the task does not know, with segments (monthly energy with M);
// the next runs load their requests and read their answers.
TEST_F(Plc2Session, DataAutoMailboxesAreLoadedAndRead) {
    const std::string network =
        "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; SIM_NODES=0012A0C0-0012A0C2:E-440\r\n"
        "\t\tTYPE=COMMAND; RUN=GET_DATA_AUTO; SIZE=32\r\n"
        "\t\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-410\r\n";
    auto net = Serve(network);
    RunPlcII({false, false, true});
    TNode& c = Concentrator();
    ASSERT_EQ(c.ChildCount(), 2 + 3) << Dump();
    for (int m = 2; m < 5; ++m) {
        const TNode& mailbox = *c.Child(m);
        EXPECT_EQ(mailbox.GetProp("ADDR", ""), "0012A0C" + std::to_string(m - 2));
        EXPECT_EQ(mailbox.GetProp("PROTOCOL", ""), "E-440");
        ASSERT_EQ(mailbox.ChildCount(), 3);
        EXPECT_EQ(mailbox.Child(2)->GetProp("RUN", ""), "GET_ENERGY.SUM/M");
    }
    EXPECT_EQ(Count("получена конфигурация узла 0012A0C1: Rev."), 1) << Dump();
    EXPECT_EQ(Count("ответ на запрос ещё не поступил."), 9) << Dump();

    RunPlcII({true, false, false});
    EXPECT_EQ(c.ChildCount(), 5) << "known nodes get no second mailbox";
    EXPECT_EQ(watch.Heard("1B"), 9);
    EXPECT_EQ(Segment(2, 0).GetProp("REQ", ""), "00000000");
    EXPECT_EQ(Segment(2, 1).GetProp("REQ", ""), "0400");
    EXPECT_EQ(Segment(2, 2).GetProp("REQ", ""), "05BD00");

    RunPlcII();
    for (int m = 2; m < 5; ++m) {
        EXPECT_EQ(Segment(m, 0).GetProp("ANS", ""), "00") << Dump();
        EXPECT_EQ(Segment(m, 1).GetProp("ANS", "").size(), 16u);
        EXPECT_EQ(Segment(m, 2).GetProp("ANS", "").size(), 32u);
        EXPECT_EQ(Segment(m, 2).GetProp("TIMEDATE", "").size(), 12u);
    }
}

struct FirmwareCase {
    const char* name;
    bool file_there;
};

class Plc2Firmware : public Plc2Session, public ::testing::WithParamInterface<FirmwareCase> {
  protected:
    Plc2Firmware() : dir_(fs::temp_directory_path() / ("plc2_fw_" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
        plc2.task_dir = dir_;
    }
    ~Plc2Firmware() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// The upload goes line by line into the concentrator; a missing file costs its error line only
// and the mailboxes are still read.
TEST_P(Plc2Firmware, UploadOrItsErrorLine) {
    if (GetParam().file_there) {
        std::ofstream(dir_ / "zs2.hex", std::ios::binary)
            << ":10010000214601360121470136007EFE09D2190140\r\n"
               ":100110002146017E17C20001FF5F16002148011928\r\n"
               ":00000001FF\r\n";
    }
    auto net = Serve(
        "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; MAXERRORS=4\r\n"
        "\t\tTYPE=COMMAND; RUN=FIRMWARE_UPDATE; FILE=zs2.hex\r\n"
        "\t\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-410\r\n"
        "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY\r\n");
    RunPlcII();
    const sim::Plc2State state = net->Plc2States("line1").at(0);
    const std::string path = (dir_ / "zs2.hex").string();
    if (GetParam().file_there) {
        EXPECT_EQ(Count("ВНИМАНИЕ! В концентратор 3F01 будет загружена новая прошивка из файла '" +
                        path + "'!"),
                  1)
            << Dump();
        EXPECT_TRUE(state.firmware_complete);
        EXPECT_EQ(state.firmware_expected_lines, 3);
        EXPECT_EQ(state.firmware_lines, 3);
        EXPECT_EQ(state.firmware_bad_lines, 0);
        EXPECT_EQ(Count("ОШИБКА"), 0) << Dump();
    } else {
        EXPECT_EQ(Count("ОШИБКА ... Файл '" + path + "' не найден!"), 1) << Dump();
        EXPECT_EQ(Count("ОШИБКА"), 1) << Dump();
        EXPECT_EQ(state.firmware_lines, 0);
    }
    EXPECT_EQ(Count("Концентратор 3F01, считывание ответов."), 1) << Dump();
    EXPECT_EQ(Count("segment 0: ответ на запрос ещё не поступил."), 1);
}

INSTANTIATE_TEST_SUITE_P(Sim, Plc2Firmware,
                         ::testing::Values(FirmwareCase{"FileUploaded", true},
                                           FirmwareCase{"MissingFile", false}),
                         [](const auto& info) { return info.param.name; });

// A concentrator not ready at first is asked again until its capture is there.
TEST_F(Plc2Session, LineSignalAfterNotReadyAnswers) {
    auto net = Serve(
        "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; SIM_SIGNAL_WAIT=3; SIM_SIGNAL=tone:10000:800\r\n"
        "\t\tTYPE=COMMAND; RUN=GET_TIMESLOT\r\n");
    std::vector<std::string> captions;
    SignalCapture shown{};
    plc2.show_signal = [&](const std::string& caption, const SignalCapture& samples) {
        captions.push_back(caption);
        shown = samples;
    };
    RunPlcII();
    EXPECT_EQ(Count("Концентратор 3F01: данные не готовы."), 3) << Dump();
    EXPECT_EQ(Count("получены 64 отсчёта оцифрованного сигнала"), 16) << Dump();
    ASSERT_EQ(captions, std::vector<std::string>{"Концентратор 3F01 - сигнал в линии"});
    const auto [low, high] = std::minmax_element(shown.begin(), shown.end());
    EXPECT_NEAR(*low, 2047 - 800, 40);
    EXPECT_NEAR(*high, 2047 + 800, 40);
    EXPECT_EQ(Count("ОШИБКА"), 0) << Dump();
}

}  // namespace
}  // namespace zentyl::testing
