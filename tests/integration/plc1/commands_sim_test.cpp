/*
 * Runs commands through the local session against a simulated network and checks them from both
 * ends, by the protocol and stored properties on one side and the simulator's own state on the
 * other. Each test starts the network first, because UsePorts needs the terminal names it
 * provides, then builds the object tree with Add and calls Run. The network has to live until Run
 * returns. The cases cover requests directed to other concentrators, a firmware upload, and meter
 * commands wrapped in concentrator requests.
 */
#include <filesystem>
#include <fstream>

#include "core/exchange/session_errors.h"
#include "tests/integration/plc1/sim_session.h"

namespace zentyl::testing {
namespace {

TEST_F(SimSessionTest, HostListAsksEveryConcentratorOnTheLine) {
    auto net = StartSim(
        "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; SIM_VERSION=first\r\n"
        "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F02; SIM_VERSION=second\r\n"
        "\t\tTYPE=PLC_I_METER; ADDR=9\r\n");
    UsePorts({net->PtyPath("line1")});
    TNode* c = Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F01");
    Add(*c, "TYPE=COMMAND\nRUN=GET_VERINFO\nHOST=2F01,2F02");
    // Meter 9 exists only under 2F02 in the simulated network, though its parent in the task is
    // 2F01. Data beginning with 850900 therefore show that HOST decided where the request went.
    TNode* meter = Add(*c, "TYPE=PLC_I_METER\nADDR=9\nHOST=2F02\nHOST_SAVE=YES");
    Run();
    EXPECT_EQ(Count("Концентратор 2F01, версия микропрограммы: 'first'."), 1) << Dump();
    EXPECT_EQ(Count("Концентратор 2F02, версия микропрограммы: 'second'."), 1);
    EXPECT_EQ(meter->GetProp("BINDATA", "").substr(0, 6), "850900");
    EXPECT_EQ(meter->GetProp("HOST", ""), "2F02");
}

TEST_F(SimSessionTest, FirmwareUploadSendsEveryLine) {
    auto net = StartSim("\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01\r\n");
    UsePorts({net->PtyPath("line1")});
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("plc1_fw_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block closes the file before Run reads it, so no line is left in the stream's
        // buffer.
        std::ofstream f(dir / "fw.hex", std::ios::binary);
        // Four Intel HEX records, two of them with data. The last byte brings the sum of a record
        // to zero modulo 256: 04+01+02+03+04 is 0E, and 0E+F2 is 100.
        f << ":020000040000FA\r\n:0400000001020304F2\r\n:0400040005060708DE\r\n:00000001FF\r\n";
    }
    ctx.task_dir = dir;
    TNode* c = Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F01\nMAXERRORS=5");
    Add(*c, "TYPE=COMMAND\nRUN=FIRMWARE_UPDATE\nFILE=\"fw.hex\"");
    Run();
    std::filesystem::remove_all(dir);
    const auto state = net->States("line1")[0];
    EXPECT_EQ(state.firmware_expected_lines, 4);
    EXPECT_EQ(state.firmware_lines, 4) << Dump();
    EXPECT_EQ(state.firmware_bad_lines, 0);
    EXPECT_TRUE(state.firmware_complete);
    // The task gave MAXERRORS=5, yet after the upload the last property of the concentrator is
    // MAXERRORS=1.
    EXPECT_EQ(c->Props.back(), "MAXERRORS=1");
    EXPECT_EQ(Count("будет загружена новая прошивка из файла"), 1);
    // One answer for each of the four lines of the file, the address and end records included.
    EXPECT_EQ(Count("Поступил ответ на запрос 'SET_HEXSTRING' (1 байт): 7E"), 4);
}

TEST_F(SimSessionTest, MeterCommandsTravelThroughTheConcentrator) {
    auto net = StartSim("\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01\r\n\t\tTYPE=PLC_I_METER; ADDR=5\r\n");
    UsePorts({net->PtyPath("line1")});
    TNode* c = Add(*root, "TYPE=PLC_I_CONCENTRATOR\nADDR=2F01\nMAXIDLE=100");
    Add(*c, "TYPE=COMMAND\nRUN=EM_SHORT_COMMAND\nDEVICE=5\nCOM=1A\nARG=2\nANSWER=YES");
    Add(*c, "TYPE=COMMAND\nRUN=EM_SET_TT\nT1=07:00\nT2=23:30\nDEVICE=5\nANSWER=YES");
    Add(*c, "TYPE=COMMAND\nRUN=EM_SET_DEFMODE");
    Run();
    // One short command and four long-command frames, each carried by SET_PLCCOMM.
    EXPECT_EQ(Count("Поступил ответ на запрос 'SET_PLCCOMM'"), 5) << Dump();
    // The broadcast without ANSWER goes straight to the meters and is not answered.
    EXPECT_EQ(Count("Запрос типа 'NoAnswer'"), 1);
    // The unanswered broadcast must not be counted as a timeout or any other error.
    EXPECT_EQ(Count("ОШИБКА"), 0);
}

}  // namespace
}  // namespace zentyl::testing
