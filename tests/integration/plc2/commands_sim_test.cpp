// The named PLC-II commands against zentyl-sim over the serial port: each answer the simulated
// concentrator gives is the one the program reads, line for line.
#include "tests/integration/plc2/plc2_sim_session.h"

namespace zentyl::testing {
namespace {

struct CommandCase {
    const char* command;   // the COMMAND object's properties after TYPE, "; " between them
    const char* expected;  // the whole protocol line its answer gives; "" for none
};

// In this order in one run: settings change what the later readings show. The simulator's
// clock stands at Saturday 14.03.2026 10:07:00.
const CommandCase kCommands[] = {
    {"RUN=GET_CONFIG", "Концентратор 3F01, параметры конфигурации: MODE=MASTER"},
    {"RUN=SET_CONFIG; MODE=SLAVE; DLS=YES", "Поступил ответ на запрос 'SET_CONFIG' (1 байт): 00"},
    {"RUN=GET_CONFIG", "Концентратор 3F01, параметры конфигурации: MODE=SLAVE, DLS"},
    {"RUN=GET_TIMEDATE",
     "Концентратор 3F01, показания часов/календаря: 10:07:00, 14.03.2026, суббота."},
    {"RUN=GET_VERINFO", "Концентратор 3F01, версия микропрограммы: 'ZS-2 test'."},
    {"RUN=GET_ADDR", "Адрес концентратора: 3F01."},
    {"RUN=GET_BAUDRATE", "Порт концентратора работает на скорости: 38400."},
    {"RUN=GET_SEG_NUM", "Концентратор 3F01, параметры почтового ящика: сегментов 8."},
    {"RUN=SET_SEG_NUM; NUM=4", "Поступил ответ на запрос 'SET_SEG_NUM' (2 байт): 19-04"},
    {"RUN=GET_SEG_NUM", "Концентратор 3F01, параметры почтового ящика: сегментов 4."},
    {"RUN=REGISTER_NODE; NODE=0012A0D1", "Концентратор 3F01: узел 0012A0D1 зарегистрирован."},
    {"RUN=GET_NL_PAGE; PAGE=0",
     "Концентратор 3F01, получена страница #0 со списком из узлов: "
     "0012A0B1+0012A0C0+0012A0C1+0012A0D1"},
    {"RUN=GET_NL_PAGE; PAGE=1", "Концентратор 3F01, получена страница #1 со списком из узлов: "},
    {"RUN=REPLACE_ID; OLD=0012A0D1; NEW=0012A0D2",
     "Концентратор 3F01: идентификатор узла 0012A0D1 изменён на 0012A0D2."},
    {"RUN=DELETE_NODE; NODE=0012A0D2", "Концентратор 3F01: узел 0012A0D2 удалён."},
    // Refused (no such node): the code alone, which the handler does not report.
    {"RUN=DELETE_NODE; NODE=0012A0EE", ""},
    {"RUN=SET_CLR_ALL_SEG", "Концентратор 3F01: все прежние запросы удалены."},
    {"RUN=FORMAT", "Концентратор 3F01: файловая система очищена."},
    // Events since the start, each stamped 10:07:00 14.03.2026: start, node added, ID replaced,
    // node deleted, segments cleared, FORMAT.
    {"RUN=GET_LOG_FILE",
     "Концентратор 3F01, лог-файл: "
     "F0-01-00-07-0A-0D-02-1A-00-05-00-07-0A-0D-02-1A-00-07-00-07-0A-0D-02-1A-00-06-00-07-0A-0D-02-"
     "1A-00-04-00-07-0A-0D-02-1A-00-03-00-07-0A-0D-02-1A-00"},
    {"RUN=SET_BAUDRATE; BAUDRATE=57600", "Поступил ответ на запрос 'SET_BAUDRATE' (2 байт): 08-FF"},
    {"RUN=WAIT; DELAY=20", "Пауза 20 мс."},
    {"RUN=SET_TIMEDATE", "Поступил ответ на запрос 'SET_TIMEDATE' (1 байт): 01"},
};

TEST_F(Plc2SimTest, EveryCommandGetsTheLineOfItsAnswer) {
    std::string network =
        "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; SIM_VERSION=ZS-2 test; "
        "SIM_NODES=0012A0C0-0012A0C1:E-440\r\n";
    for (const CommandCase& c : kCommands)
        network += std::string("\t\tTYPE=COMMAND; ") + c.command + "\r\n";
    network += "\t\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-410\r\n";
    auto net = Serve(network);
    RunPlcII();
    for (const CommandCase& c : kCommands) {
        if (*c.expected == '\0') continue;
        EXPECT_EQ(Count(c.expected), 1) << c.command << "\n" << Dump();
    }
    EXPECT_EQ(Count("удалён."), 1) << "a refused deletion is not reported as done";
    EXPECT_EQ(Count("ОШИБКА"), 0) << Dump();
    const sim::Plc2State state = net->Plc2States("line1").at(0);
    EXPECT_EQ(state.config_flags, 0x82);
    EXPECT_EQ(state.segments, 4);
    EXPECT_EQ(state.node_list, (std::vector<std::uint32_t>{0x0012A0B1, 0x0012A0C0, 0x0012A0C1}));
}

// Nodes that cannot run their segments: one the concentrator does not know, one that never
// answers it, one whose meter does not understand the request.
TEST_F(Plc2SimTest, MailboxesWithoutAnswersSayWhy) {
    const std::string network =
        "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; STATUS_CHECK=YES\r\n"
        "\t\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-410; SIM_NODE=ABSENT\r\n"
        "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY\r\n"
        "\t\tTYPE=MAILBOX; ADDR=0012A0B2; PROTOCOL=E-410; SIM_NODE=SILENT\r\n"
        "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY\r\n"
        "\t\tTYPE=MAILBOX; ADDR=0012A0B3; PROTOCOL=E-410; SIM_PROTOCOL=E-440\r\n"
        "\t\t\tTYPE=SEGMENT; RUN=GET_POWER; SINGLE=YES\r\n";
    auto net = Serve(network);
    RunPlcII({true, false, false});
    EXPECT_EQ(Count("Поступил ответ на запрос 'SET_SEG_REQ' (1 байт): 1B"), 1) << Dump();
    EXPECT_EQ(Count("'SET_SEG_REQ' (7 байт): 1B-B2-A0-12-00-00-00"), 1) << Dump();
    EXPECT_EQ(Count("'SET_SEG_REQ' (7 байт): 1B-B3-A0-12-00-00-00"), 1) << Dump();

    watch.Advance(90);
    RunPlcII();
    // Once for its status, once for its answer.
    EXPECT_EQ(Count("Концентратор 3F01: mailbox 0012A0B1, не существует."), 2) << Dump();
    EXPECT_EQ(Count("mailbox 0012A0B2, segment 0: CYCLE, GET_ENERGY, , STATE=R2.ERROR,"), 1)
        << Dump();
    EXPECT_EQ(Count("mailbox 0012A0B3, segment 0: SINGLE, GET_POWER, , STATE=ERROR,"), 1) << Dump();
    EXPECT_EQ(Count("ответ на запрос ещё не поступил."), 2) << Dump();
    EXPECT_EQ(Count("ОШИБКА"), 0) << Dump();
}

}  // namespace
}  // namespace zentyl::testing
