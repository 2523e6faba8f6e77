// The desktop program against zentyl-sim over real pseudo-terminals: the exchange runs on the
// worker thread while the window lives.
#include <QToolBar>
#include <fstream>
#include <iterator>

#include "gui/table_view.h"
#include "gui/text_views.h"
#include "sim/sim_process.h"
#include "tests/gui/gui_support.h"

namespace zentyl::testing {
namespace {

// Ten meters answering slowly, so that a run lasts long enough to be stopped half-way.
constexpr const char* kSlowNetwork =
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; MAXIDLE=3000; SIM_LATENCY=400; "
    "CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=1\r\n\t\tADDR=2\r\n\t\tADDR=3\r\n\t\tADDR=4\r\n\t\tADDR=5\r\n"
    "\t\tADDR=6\r\n\t\tADDR=7\r\n\t\tADDR=8\r\n\t\tADDR=9\r\n\t\tADDR=10\r\n"
    "INTERFACE\r\n"
    "\tTYPE=TABLE\r\n"
    "\t\tTYPE=COLUMN; TITLE=N; VALUE=NUM\r\n"
    "\t\tTYPE=COLUMN; TITLE=A; VALUE=PROPERTY; FILTER=ADDR\r\n"
    "LOG\r\n";

constexpr const char* kQuickNetwork =
    "OBJECTS\r\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; CHILD.TYPE=PLC_I_METER\r\n"
    "\t\tADDR=101\r\n"
    "INTERFACE\r\n"
    "\tTYPE=TABLE\r\n"
    "\t\tTYPE=COLUMN; TITLE=A; VALUE=PROPERTY; FILTER=ADDR\r\n"
    "\t\tTYPE=COLUMN; TITLE=T; VALUE=PROPERTY; FILTER=TIMEDATE\r\n"
    "LOG\r\n";

class SimRunTest : public GuiTest {
  protected:
    MainWindow& OpenAgainstSim(const char* network) {
        Put("net.dat", network);
        sim_ = std::make_unique<sim::SimProcess>(
            ZENTYL_SIM_EXE, std::vector<std::string>{(dir_ / "net.dat").string()});
        Start();
        desktop_->Session().PortOptions.replace = true;
        desktop_->Session().PortOptions.replacement = {sim_->PtyPath("line1")};
        return Open("net.dat");
    }
    bool ProtocolHas(MainWindow& w, const QString& text) {
        ProtocolOf(w).Flush();
        return ProtocolOf(w).toPlainText().contains(text);
    }
    void TearDown() override {
        desktop_.reset();
        sim_.reset();
        GuiTest::TearDown();
    }
    std::unique_ptr<sim::SimProcess> sim_;
};

TEST_F(SimRunTest, ARunReadsTheMeterAndStoresTheResult) {
    MainWindow& w = OpenAgainstSim(kQuickNetwork);
    ClickTool(w, "ToolButtonRefresh");
    ASSERT_TRUE(w.RunInProgress());
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }, 60000));
    EXPECT_EQ(LastOutcome(), "Passed");
    EXPECT_TRUE(ProtocolHas(w, QStringLiteral("Концентратор 2FFF, счётчик 101, получено")));
    EXPECT_NE(ReadTaskFile("net.dat").find("BINDATA="), std::string::npos);
    EXPECT_TRUE(TableOf(w).isVisible());
    EXPECT_EQ(Grid().RowCount(), 3);
}

// The settings file beside the program turns the trace on; every run of the window adds its own
// part to the file beside the task, closed when the run ends.
TEST_F(SimRunTest, SettingsFileTurnsTheTrafficTraceOnForEveryRun) {
    Put("Zentyl.ini", "[Trace]\r\nENABLED=YES\r\n");
    MainWindow& w = OpenAgainstSim(kQuickNetwork);
    const auto trace = [&] {
        std::ifstream in(dir_ / "net.trace", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (int run = 1; run <= 2; ++run) {
        ClickTool(w, "ToolButtonRefresh");
        ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }, 60000));
        EXPECT_EQ(LastOutcome(), "Passed");
        const std::string text = trace();
        std::size_t headers = 0;
        for (std::size_t at = 0; (at = text.find("# Zentyl ", at)) != std::string::npos; ++at)
            ++headers;
        EXPECT_EQ(headers, static_cast<std::size_t>(run)) << text.substr(0, 300);
        EXPECT_NE(text.find("'net.dat'"), std::string::npos);
        EXPECT_NE(text.find("\t>\t"), std::string::npos) << "requests are traced";
        EXPECT_NE(text.find("\t<\t"), std::string::npos) << "answers are traced";
    }
}

TEST_F(SimRunTest, EscStopsTheExchangeAndTheWindowStaysAlive) {
    MainWindow& w = OpenAgainstSim(kSlowNetwork);
    ClickTool(w, "ToolButtonRefresh");
    ASSERT_TRUE(WaitFor([&] { return ProtocolHas(w, QStringLiteral("2FFF")); }, 60000));
    bool timer_fired = false;
    QTimer::singleShot(10, [&] { timer_fired = true; });
    ASSERT_TRUE(WaitFor([&] { return timer_fired; }));
    EXPECT_TRUE(w.RunInProgress());
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }, 30000));
    EXPECT_EQ(LastOutcome(), "User Stop");
    EXPECT_NE(ReadTaskFile("net.dat").find("Выполнение задания прервано пользователем."),
              std::string::npos);
}

// A PLC-II concentrator that already holds the mailbox's segments and knows one node more than
// the task. The first segment holds an answer from an earlier run, the second none.
constexpr const char* kMailboxNetwork =
    "OBJECTS\r\n"
    "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; SIM_PRELOAD=YES; SIM_NODES=0012A0C0:E-440\r\n"
    "\t\tTYPE=COMMAND; RUN=GET_DATA_AUTO; SIZE=32\r\n"
    "\t\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-410\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY; PERIOD=DAY; REQ=27; "
    "ANS=2700000001000000020000000000000000; TIMEDATE=000000000218\r\n"
    "\t\t\tTYPE=SEGMENT; RUN=GET_POWER; PERIOD=DAY; REQ=26\r\n"
    "INTERFACE\r\n"
    "\tTYPE=TABLE\r\n"
    "\t\tTYPE=COLUMN; TITLE=A; VALUE=PROPERTY; FILTER=ADDR\r\n"
    "LOG\r\n";

// What the keys held while Run is clicked do to a PLC-II run.
struct HeldKeysCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool m_key;
    std::vector<const char*> logged;      // in the protocol
    std::vector<const char*> not_logged;  // not in it
    const char* saved;                    // in the saved task
};

void PrintTo(const HeldKeysCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldKeysRun : public SimRunTest, public ::testing::WithParamInterface<HeldKeysCase> {};

TEST_P(HeldKeysRun, KeysHeldAtTheClickReachTheRun) {
    const HeldKeysCase& c = GetParam();
    MainWindow& w = OpenAgainstSim(kMailboxNetwork);
    QWidget* button =
        Named<QToolBar>(w, "ToolBarMain").widgetForAction(&Named<QAction>(w, "ToolButtonRefresh"));
    ASSERT_NE(button, nullptr);
    if (c.m_key) QTest::keyPress(&w, Qt::Key_M);
    QTest::mouseClick(button, Qt::LeftButton, c.modifiers);
    if (c.m_key) QTest::keyRelease(&w, Qt::Key_M);
    ASSERT_TRUE(w.RunInProgress());
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }, 60000));
    EXPECT_EQ(LastOutcome(), "Passed");
    ProtocolOf(w).Flush();
    const QString protocol = ProtocolOf(w).toPlainText();
    for (const char* text : c.logged)
        EXPECT_TRUE(protocol.contains(QString::fromUtf8(text))) << text << "\n"
                                                                << protocol.toStdString();
    for (const char* text : c.not_logged)
        EXPECT_FALSE(protocol.contains(QString::fromUtf8(text))) << text;
    EXPECT_NE(ReadTaskFile("net.dat").find(c.saved), std::string::npos) << ReadTaskFile("net.dat");
}

INSTANTIATE_TEST_SUITE_P(
    Sim, HeldKeysRun,
    ::testing::Values(
        // A plain click reads every answer; the new node's mailbox reads the current energy.
        HeldKeysCase{"NoKey",
                     Qt::NoModifier,
                     false,
                     {"считывание ответов.", "segment 0: получено 17 байт."},
                     {"все прежние запросы удалены."},
                     "RUN=GET_ENERGY; PERIOD=DAY\r\n"},
        // Shift loads the requests instead of reading.
        HeldKeysCase{"Shift",
                     Qt::ShiftModifier,
                     false,
                     {"все прежние запросы удалены.", "'SET_SEG_REQ' (7 байт): 1B-B1-A0-12-00-01"},
                     {"считывание ответов."},
                     "ADDR=0012A0C0"},
        // Ctrl asks only for the answer still missing; the earlier one stays.
        HeldKeysCase{"Ctrl",
                     Qt::ControlModifier,
                     false,
                     {"segment 1: получено 3 байт."},
                     {"segment 0: получено"},
                     "ANS=2700000001000000020000000000000000"},
        // M gives the new node's mailbox the energy of the month.
        HeldKeysCase{
            "M", Qt::NoModifier, true, {"считывание ответов."}, {}, "RUN=GET_ENERGY.SUM/M"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentyl::testing
