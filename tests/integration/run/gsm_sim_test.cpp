// GSM runs over the real Qt serial port against zentyl-sim's AT modem: the terminal's
// dialogue, the dial loop's retries and the call's exchange, started the way every program
// starts a run.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/run/session/run_session.h"
#include "core/run/task_loader.h"
#include "platform_qt/qt_serial_port.h"
#include "platform_qt/qt_tcp_client.h"
#include "sim/sim_network.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl::testing {
namespace {

// A terminal on the simulator's line with a modem behind it; `terminal` and `remote` add keys.
std::string GsmTask(const std::string& terminal, const std::string& remote,
                    const std::string& more_remotes = "") {
    // Both sides of a run read this one text: the simulator builds its line from it and the
    // program loads it as its task. `terminal` and `remote` are glued straight onto the last key
    // of their line, so each must be empty or begin with "; ". `more_remotes` must be whole lines
    // ending in \r\n, since INTERFACE follows it directly.
    return "OBJECTS\r\n"
           "\tTYPE=GSM_TERMINAL; SIM_LINE=line1; BAUDRATE=19200" +
           terminal +
           "\r\n"
           "\t\tTYPE=GSM_MODEM; NUMBER=8-900-000=00-01; MAXDIAL=5000; MAXIDLE=2000" +
           remote +
           "\r\n"
           "\t\t\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; MAXERRORS=3; CHILD.TYPE=PLC_I_METER\r\n"
           "\t\t\t\tADDR=201\r\n"
           "\t\t\t\tADDR=202\r\n" +
           more_remotes + "INTERFACE\r\nLOG\r\n";
}

class GsmRun : public TempDirTest {
  protected:
    // What a run leaves behind, copied out because the simulator, the port and the run state are
    // gone once Run returns.
    struct Outcome {
        RunReport report;
        std::vector<std::string> lines;
        sim::GsmModemState modem;
        std::string saved;
        // This default and the -1 below are the opposite of what a finished run should show
        // (closed, 0), so a value that was not filled in fails its check.
        bool port_open = true;
        std::int64_t call_start = -1;
        std::optional<sim::GateCounters> gate;
    };

    // Does one whole run: starts the simulator, saves and loads the task, runs the session, then
    // collects the results. `net` is declared first and so destroyed last; the line outlives the
    // port and the session that use it.
    Outcome Run(const std::string& task) {
        auto net = sim::SimNetwork::StartFromTaskText(task);
        Put("gsm.dat", task);
        HeadlessUi ui;
        AppContext app(SystemClock(), ui);
        app.ExeDir = dir_;
        app.RecordRecentFiles = false;
        // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which a function
        // returning Outcome cannot do.
        EXPECT_EQ(LoadTask(app, dir_, "gsm.dat"), LoadOutcome::Loaded);
        Outcome out;
        // Set after the loading, so `lines` holds only what is logged from here on.
        app.Log.OnLine = [&out](const std::string& line) {
            // Drops everything up to the first "): ", so the tests can compare bare messages
            // without the part that changes from run to run. A later "): " inside the message
            // stays.
            std::string text = line.substr(line.find("): ") + 3);
            // The severity word goes too: a test names the message alone, whether it was logged
            // plain, as a warning or as an error.
            for (const std::string prefix : {"ПРЕДУПРЕЖДЕНИЕ ... ", "ОШИБКА ... "}) {
                if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
            }
            out.lines.push_back(text);
        };
        RunState state;
        // The platform objects are declared before the session that is handed them, so they are
        // destroyed after it.
        QtSerialPort port;
        QtPortLister lister;
        QtTcpClient tcp;
        RunSession session(app, state, ExchangePlatform{port, lister, tcp});
        // The simulator's device path is known only once it has started, so it cannot stand in the
        // task and is put in place of the port here.
        session.PortOptions.replace = true;
        session.PortOptions.replacement = {net->PtyPath("line1")};
        out.report = session.RunTask();
        out.modem = net->ModemState("line1");
        // The gate is looked up by GateTask's NUMBER with the punctuation left out:
        // 8-900-000=00-02 becomes 89000000002.
        out.gate = net->GsmGate("line1", "89000000002");
        out.saved = Get("gsm.dat");
        // Asked while `port` still exists: this shows whether the run itself closed it, not its
        // destructor.
        out.port_open = port.IsOpen();
        out.call_start = state.CallStart.load();
        return out;
    }

    // Compares whole lines, not parts of them: "BUSY" counts the modem's bare reply and no longer
    // message that mentions it.
    static int Count(const Outcome& o, const std::string& text) {
        int n = 0;
        for (const std::string& line : o.lines)
            n += line == text;
        return n;
    }
    static std::string Protocol(const Outcome& o) {
        std::string all;
        for (const std::string& line : o.lines)
            all += line + "\n";
        return all;
    }
    // ADDR=201 is in the task from the start; BINDATA= is not, so it is the sign that the run
    // stored an answer. It does not tell which meter's.
    static bool MetersRead(const Outcome& o) {
        return o.saved.find("ADDR=201") != std::string::npos &&
               o.saved.find("BINDATA=") != std::string::npos;
    }
};

TEST_F(GsmRun, RegistrationAndSignalLines) {
    const Outcome o = Run(GsmTask("; INIT=ATE0; SIM_CREG=5; SIM_CSQ=31", ""));
    EXPECT_EQ(o.report.Outcome, RunOutcome::Passed) << Protocol(o);
    EXPECT_EQ(Count(o, "Посылаем команду инициализации GSM-терминала 'ATE0'."), 1);
    EXPECT_EQ(Count(o, "+CREG: 0,5 OK"), 1) << Protocol(o);
    EXPECT_EQ(Count(o, "GSM-терминал зарегистрирован в роуминговой сети."), 1);
    EXPECT_EQ(Count(o, "+CSQ: 31,0 OK"), 1);
    // The standard +CSQ scale: -113 dBm plus 2 dBm a step, so 31 gives -113 + 62 = -51.
    EXPECT_EQ(Count(o, "Уровень GSM-сигнала: -51 дБм."), 1);
    EXPECT_EQ(Count(o, "Связь с GSM-модемом 8-900-000=00-01 установлена."), 1);
    EXPECT_EQ(o.modem.connects, 1);
    EXPECT_EQ(o.modem.hangups, 1);
    EXPECT_FALSE(o.modem.in_call);
    EXPECT_TRUE(MetersRead(o));
    EXPECT_FALSE(o.port_open);
    EXPECT_EQ(o.call_start, 0);
    // The launch history and the protocol carry the run's GSM time.
    EXPECT_NE(o.saved.find("Продолжительность GSM-соединений: "), std::string::npos);
}

TEST_F(GsmRun, NotRegisteredEndsTheRun) {
    const Outcome o = Run(GsmTask("; SIM_CREG=2", ""));
    EXPECT_EQ(o.report.Outcome, RunOutcome::Aborted);
    EXPECT_EQ(
        Count(o, "GSM-терминал не зарегистрирован в сети, дальнейшая работа с ним невозможна."), 1)
        << Protocol(o);
    // The run stops before dialling, so neither the modem nor the meters are tried.
    EXPECT_EQ(o.modem.dials, 0);
    EXPECT_FALSE(o.port_open);
}

TEST_F(GsmRun, BusyThenConnectOnTheNextAttempt) {
    // SIM_DIAL lists one result for each dial: the first gets BUSY, the second CONNECT, hence two
    // dials and one connect below.
    const Outcome o = Run(GsmTask("", "; ATTEMPTS=2; SIM_DIAL=BUSY,CONNECT"));
    EXPECT_EQ(o.report.Outcome, RunOutcome::Passed) << Protocol(o);
    EXPECT_EQ(Count(o, "BUSY"), 1) << Protocol(o);
    EXPECT_EQ(Count(o, "Связь с GSM-модемом 8-900-000=00-01 в данный момент невозможна."), 1);
    EXPECT_EQ(Count(o, "Пауза между звонками 3 сек."), 1);
    EXPECT_EQ(Count(o, "Попытка дозвона #2 из 2 на GSM-модем 8-900-000=00-01."), 1);
    EXPECT_EQ(o.modem.dials, 2);
    EXPECT_EQ(o.modem.connects, 1);
    EXPECT_TRUE(MetersRead(o));
}

TEST_F(GsmRun, NoAnswerEndsInTheDialLimitAndExhaustsTheAttempts) {
    const Outcome o = Run(GsmTask("", "; ATTEMPTS=1; MAXDIAL=1500; SIM_DIAL=NO ANSWER"));
    // A remote that was never reached still leaves the run Passed; of these tests only the missing
    // registration aborts it.
    EXPECT_EQ(o.report.Outcome, RunOutcome::Passed) << Protocol(o);
    EXPECT_EQ(Count(o, "Максимальное время дозвона до GSM-модема истекло."), 1) << Protocol(o);
    EXPECT_EQ(Count(o, "Все попытки дозвона на GSM-модем 8-900-000=00-01 исчерпаны."), 1);
    EXPECT_EQ(o.modem.connects, 0);
}

TEST_F(GsmRun, NoCarrierMidExchangeRedials) {
    const Outcome o = Run(GsmTask("", "; ATTEMPTS=2; SIM_DROP=15"));
    EXPECT_EQ(o.report.Outcome, RunOutcome::Passed) << Protocol(o);
    EXPECT_EQ(Count(o, "NO CARRIER"), 1) << Protocol(o);
    EXPECT_EQ(Count(o,
                    "Нет несущей. Связь с GSM-модемом 8-900-000=00-01 в данный момент "
                    "невозможна."),
              1);
    EXPECT_EQ(o.modem.drops, 1);
    // The dropped call and the redial both count as connects; the second call is not dropped and
    // reads the meters.
    EXPECT_EQ(o.modem.connects, 2);
    EXPECT_TRUE(MetersRead(o));
}

TEST_F(GsmRun, CancelByDtrEndsTheCall) {
    const Outcome o = Run(GsmTask("; CANCEL=DTR", "; ATTEMPTS=1"));
    EXPECT_EQ(o.report.Outcome, RunOutcome::Passed) << Protocol(o);
    EXPECT_EQ(Count(o, "Завершаем соединение с помощью сигнала DTR."), 1) << Protocol(o);
    // The modem answers the dropped line with "NO CARRIER": the reply ends, the call's time
    // is still counted.
    EXPECT_EQ(Count(o, "NO CARRIER"), 1);
    EXPECT_NE(o.saved.find("Продолжительность сеанса GSM-связи составила: "), std::string::npos);
    EXPECT_EQ(o.modem.hangups, 1);
    EXPECT_FALSE(o.modem.in_call);
    EXPECT_TRUE(MetersRead(o));
}

// A gate with two concentrators on its RS-485 port.
std::string GateTask(const std::string& gate) {
    // `gate` follows the same rule as GsmTask's keys: empty, or beginning with "; ". Both
    // concentrators carry the same keys apart from ADDR, so the second gives no reason to set the
    // port again.
    return "OBJECTS\r\n"
           "\tTYPE=GSM_TERMINAL; SIM_LINE=line1; BAUDRATE=19200\r\n"
           "\t\tTYPE=GSM_GATE; NUMBER=8-900-000=00-02; MAXDIAL=5000; MAXIDLE=3000" +
           gate +
           "\r\n"
           "\t\t\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F02; MAXIDLE=300; CHILD.TYPE=PLC_I_METER\r\n"
           "\t\t\t\tADDR=301\r\n"
           "\t\t\t\tADDR=302\r\n"
           "\t\t\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F03; MAXIDLE=300; CHILD.TYPE=PLC_I_METER\r\n"
           "\t\t\t\tADDR=311\r\n"
           "INTERFACE\r\nLOG\r\n";
}

TEST_F(GsmRun, GateWithTwoConcentratorsSetsItsPortOnce) {
    const Outcome o = Run(GateTask(""));
    EXPECT_EQ(o.report.Outcome, RunOutcome::Passed) << Protocol(o);
    EXPECT_EQ(Count(o, "Связь с GSM-шлюзом 8-900-000=00-02 установлена."), 1) << Protocol(o);
    EXPECT_EQ(Count(o, "Параметры GSM-шлюза:"), 1);
    EXPECT_EQ(Count(o, "Начинаем обмен с концентратором 2F02, порт RS-485."), 1);
    EXPECT_EQ(Count(o, "Параметры порта RS-485 GSM-шлюза установлены:"), 1);
    EXPECT_EQ(Count(o, "Начинаем обмен с концентратором 2F03, порт RS-485."), 1);
    EXPECT_EQ(Count(o, "Настройки порта шлюза не изменились."), 1);
    EXPECT_EQ(Count(o, "Концентратор 2F03, счётчик 311, получено 220 байт."), 1);
    // Stops the test here if the simulator has no such gate, before the optional is dereferenced.
    ASSERT_TRUE(o.gate.has_value());
    EXPECT_EQ(o.gate->queries, 1);
    EXPECT_EQ(o.gate->settings, 1);
    EXPECT_EQ(o.modem.connects, 1);
    EXPECT_FALSE(o.modem.in_call);
}

TEST_F(GsmRun, MaxTimeEndsTheCall) {
    // Each meter's answer takes about a quarter of a second over the call at 9600 bit/s: the
    // gate's own exchange and at most the first meter fit into MAXTIME.
    const Outcome o = Run(GateTask("; MAXTIME=400; ATTEMPTS=1"));
    EXPECT_EQ(o.report.Outcome, RunOutcome::Passed) << Protocol(o);
    EXPECT_EQ(Count(o, "Максимальное время связи с GSM-шлюзом истекло."), 1) << Protocol(o);
    // Meter 311 is the third in line. An answer of 220 bytes at ten bits a byte takes 2200 / 9600
    // = 0.23 s, so two of them already exceed the 0.4 s of MAXTIME.
    EXPECT_EQ(Count(o, "Концентратор 2F03, счётчик 311, получено 220 байт."), 0);
    // With ATTEMPTS=1 the call cut off by the limit was the only one, so no redial follows.
    EXPECT_EQ(Count(o, "Все попытки дозвона на GSM-шлюз 8-900-000=00-02 исчерпаны."), 1);
    EXPECT_EQ(o.modem.hangups, 1);
    EXPECT_FALSE(o.modem.in_call);
}

}  // namespace
}  // namespace zentyl::testing
