/*
 * Drives the local session inside the test process through its search for a concentrator, line
 * faults and a stop by the user. A test starts the simulated network, passes its terminals to
 * UsePorts in the order they are to be tried, builds the task tree with Add and calls Run.
 * Afterwards Count looks through the collected protocol lines, and the node pointers returned by
 * Add give the stored data. Those pointers belong to the tree under root and are valid only as
 * long as that tree is.
 */
#include "core/exchange/session_errors.h"
#include "tests/integration/plc1/sim_session.h"

namespace zentyl::testing {
namespace {

// Two lines: a stranger at 38400 on the first, our concentrator at 19200 on the second.
constexpr const char* kTwoLines =
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F09; SIM_LINE=first\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; SIM_LINE=second; SIM_SPEED=19200\r\n"
    "\t\tTYPE=PLC_I_METER; ADDR=1\r\n"
    "\t\tTYPE=PLC_I_METER; ADDR=2\r\n"
    "\t\tTYPE=PLC_I_METER; ADDR=3\r\n";

TEST_F(SimSessionTest, ConcentratorFoundOnTheSecondPortAt19200) {
    auto net = StartSim(kTwoLines);
    const std::string first = net->PtyPath("first");
    const std::string second = net->PtyPath("second");
    UsePorts({first, second});
    TNode* c = Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F01");
    std::vector<TNode*> meters;
    for (int m = 1; m <= 3; ++m)
        meters.push_back(Add(*c, "TYPE=PLC_I_METER\nADDR=" + std::to_string(m)));
    Run();
    // All ports are tried at one speed before the next speed is taken. The concentrator sits on
    // the second port at 19200, so it is met at the fourth try.
    const std::vector<std::string> tries = {
        "Пробуем порт " + first + ", скорость обмена 38400.",
        "Пробуем порт " + second + ", скорость обмена 38400.",
        "Пробуем порт " + first + ", скорость обмена 19200.",
        "Пробуем порт " + second + ", скорость обмена 19200.",
    };
    for (const std::string& t : tries)
        EXPECT_EQ(Count(t), 1) << t << "\n" << Dump();
    // The search ends at the first answer, so the next speed is never reached.
    EXPECT_EQ(Count("скорость обмена 9600"), 0);
    EXPECT_EQ(Count("Концентратор 2F01 обнаружен. Порт " + second + "."), 1);
    EXPECT_EQ(Count("Начинаем обмен с концентратором 2F01, порт " + second + "."), 1);
    for (int m = 1; m <= 3; ++m) {
        const std::string data = meters[static_cast<std::size_t>(m - 1)]->GetProp("BINDATA", "");
        // Three bytes come first: 85 and the meter number, low byte first. Meter 2 gives 850200.
        EXPECT_EQ(data.substr(0, 6), "850" + std::to_string(m) + "00") << Dump();
        // Two digits make a byte, and what follows the three leading bytes must be whole records
        // of 11 bytes. For example, 25 bytes are 3 and two records.
        EXPECT_EQ((data.size() / 2 - 3) % 11, 0u);
        // The default equals a stamp of zeros, so a missing TIMEDATE fails here just as a zero one
        // does.
        EXPECT_NE(meters[static_cast<std::size_t>(m - 1)]->GetProp("TIMEDATE", "0000000000"),
                  "0000000000");
    }
    EXPECT_EQ(Count("ОШИБКА"), 0) << Dump();
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SimSessionTest, AbsentConcentratorGivesTheNotFoundBlockAndTheRunGoesOn) {
    auto net = StartSim("\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01\r\n\t\tTYPE=PLC_I_METER; ADDR=7\r\n");
    UsePorts({net->PtyPath("line1")});
    Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F07\nMAXIDLE=100");
    TNode* present = Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F01");
    TNode* meter = Add(*present, "TYPE=PLC_I_METER\nADDR=7");
    Run();
    // The absent 2F07 is tried on the single port at three speeds. 2F01 answers at the first try
    // and adds one.
    EXPECT_EQ(Count("Пробуем порт"), 3 + 1);
    EXPECT_EQ(Count("ОШИБКА ... Концентратор 2F07 не обнаружен."), 1) << Dump();
    // The list of causes belongs to the failed search alone, so it appears once for the two
    // concentrators.
    EXPECT_EQ(Count("Возможные причины:"), 1);
    EXPECT_EQ(Count("  4. Другое."), 1);
    EXPECT_EQ(meter->GetProp("BINDATA", "").substr(0, 6), "850700");
}

TEST_F(SimSessionTest, SilentDeviceEndsWithTheTooManyErrorsLine) {
    auto net =
        StartSim("\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; SIM_FAULT=silence; SIM_METERS=1-5\r\n");
    UsePorts({net->PtyPath("line1")});
    TNode* c = Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F01\nMAXIDLE=100");
    for (int m = 1; m <= 5; ++m)
        Add(*c, "TYPE=PLC_I_METER\nADDR=" + std::to_string(m));
    Run();
    // With no MAXERRORS in the task, three timeouts end the work, so the five meters are not all
    // waited for.
    EXPECT_EQ(Count("ОШИБКА ... Время ожидания ответа истекло."), 3) << Dump();
    EXPECT_EQ(lines.back(), "Слишком много ошибок, работа с концентратором завершена.");
}

// The same meters read over a clean line and over one with noise in front of every answer and
// a damaged checksum on every third: the stored data are the same.
TEST_F(SimSessionTest, NoisyLineStillStoresCorrectData) {
    const std::string meters =
        "\t\tTYPE=PLC_I_METER; ADDR=1\r\n\t\tTYPE=PLC_I_METER; ADDR=2\r\n"
        "\t\tTYPE=PLC_I_METER; ADDR=3\r\n\t\tTYPE=PLC_I_METER; ADDR=4\r\n";
    std::vector<std::string> clean;
    std::vector<std::string> noisy;
    // Each pass has its own network, which goes away at the end of the pass, so the port list has
    // to be set anew with the new terminal name.
    for (const bool noise : {false, true}) {
        auto net =
            StartSim("\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01" +
                     std::string(noise ? "; SIM_FAULT=noise:40,bad_sum/3" : "") + "\r\n" + meters);
        UsePorts({net->PtyPath("line1")});
        // A fresh tree keeps the data of the clean pass from being taken for results of the noisy
        // one.
        root = TNode::CreateRoot();
        // A damaged checksum on every third answer costs repeated requests. The higher limit
        // leaves room for them, so the work is not broken off before the last meter.
        TNode* c = Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F01\nMAXERRORS=10");
        for (int m = 1; m <= 4; ++m)
            Add(*c, "TYPE=PLC_I_METER\nADDR=" + std::to_string(m));
        Run();
        for (int m = 0; m < 4; ++m) {
            (noise ? noisy : clean).push_back(c->Child(m)->GetProp("BINDATA", ""));
        }
        // Equal data mean something only if the faults were really met, so a timeout must show in
        // the protocol.
        if (noise) {
            EXPECT_GE(Count("Время ожидания ответа истекло."), 1) << Dump();
        }
    }
    // Equality relies on the simulator's clock standing still. With a running clock the two
    // networks could report different readings.
    EXPECT_EQ(noisy, clean);
    // Six digits are just the three leading bytes. More than that shows that readings were stored,
    // so the comparison above was not one of empty strings.
    for (const std::string& data : clean)
        EXPECT_GT(data.size(), 6u);
}

TEST_F(SimSessionTest, StopMidExchangeClosesThePort) {
    auto net = StartSim("\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; SIM_METERS=1-50\r\n");
    const std::string pty = net->PtyPath("line1");
    UsePorts({pty});
    TNode* c = Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F01");
    for (int m = 1; m <= 50; ++m)
        Add(*c, "TYPE=PLC_I_METER\nADDR=" + std::to_string(m));
    // A second concentrator stands behind the first to show that a stop ends the whole run: the
    // search line below must appear once, not twice.
    Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F01");
    // Child counts from zero, so the stop is asked for once the third meter has data, with most of
    // the fifty still to be read.
    on_pass = [&] {
        if (!c->Child(2)->GetProp("BINDATA", "").empty()) stop = true;
    };
    // A stop leaves Run as an exception, and the port must be closed on that path too.
    EXPECT_THROW(Run(), ECancelledByUser);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(Count("Начинаем поиск концентратора"), 1);
    // Child 20 is meter 21, well past the point of the stop.
    EXPECT_TRUE(c->Child(20)->GetProp("BINDATA", "").empty());
    // The terminal is free again for the next run.
    stop = false;
    EXPECT_TRUE(port.Open(pty, 38400));
    port.Close();
}

}  // namespace
}  // namespace zentyl::testing
