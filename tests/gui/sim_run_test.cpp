// The desktop program against zentyl-sim over real pseudo-terminals: the exchange runs on the
// worker thread while the window lives.
#include "gui/table_view.h"
#include "gui/text_views.h"
#include "gui_support.h"
#include "sim/sim_process.h"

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

}  // namespace
}  // namespace zentyl::testing
