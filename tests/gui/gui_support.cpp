/*
 * Runs the GUI tests on one offscreen Qt application and gives them the means to act on the window
 * as an operator would. Parts of the window are looked up by object name, and a missing one
 * throws, which GoogleTest reports as a failure of that test. A GuiTest begins with an empty
 * folder and scripted dialogs; Start or Open then builds the Desktop, and TearDown takes it all
 * down in reverse. SetExchange puts a test's own routine where a run would otherwise serve the
 * task's channels.
 */
#include "tests/gui/gui_support.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "core/model/codepage.h"
#include "core/model/text.h"
#include "gui/object_view.h"
#include "gui/status_panel.h"
#include "gui/table_view.h"
#include "gui/text_views.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl::testing {

namespace {

// One application for the whole test program, on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Qt reads this variable while the application object is constructed, so it has to be set
        // first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps referring to argc and argv for its whole life, so they are static
        // rather than locals of SetUp.
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<GuardedApplication>(argc, argv);
    }
    // Destroys the application at the end of the test run instead of leaving it to static
    // destruction.
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<GuardedApplication> app_;
};

// Registration happens during static initialisation, before the tests run. GoogleTest owns the
// environment and deletes it, so nothing here may.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

TableView& TableOf(const MainWindow& w) {
    return Named<TableView>(w, "StringGridDat");
}
LineView& ProtocolOf(const MainWindow& w) {
    return Named<LineView>(w, "MemoLog");
}
ObjectView& ObjectViewOf(const MainWindow& w) {
    return Named<ObjectView>(w, "MemoObjectList");
}
QTabWidget& TabsOf(const MainWindow& w) {
    return Named<QTabWidget>(w, "PageControl");
}
QTreeWidget& HistoryListOf(const MainWindow& w) {
    return Named<QTreeWidget>(w, "ListViewLaunchHistory");
}
QTreeWidget& ArchiveListOf(const MainWindow& w) {
    return Named<QTreeWidget>(w, "ListViewArchives");
}

QString PanelText(const MainWindow& w, const char* name) {
    return Named<StatusPanel>(w, name).text();
}

void ClickTool(MainWindow& w, const char* action) {
    // An action can exist without being on the toolbar; widgetForAction then returns null and the
    // next line turns that into a readable failure.
    QWidget* button = Named<QToolBar>(w, "ToolBarMain").widgetForAction(&Named<QAction>(w, action));
    if (button == nullptr) throw std::runtime_error(std::string("no button for ") + action);
    QTest::mouseClick(button, Qt::LeftButton);
}

void ChooseFromMenu(QWidget& target, const QPoint& at, const char* menu, const char* item) {
    // The event is sent synchronously, so the menu has to be opened without blocking: a handler
    // that waited in exec() would not return here for the search below.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target.mapToGlobal(at));
    QApplication::sendEvent(&target, &event);
    QMenu* shown = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String(menu) && top->isVisible())
            shown = qobject_cast<QMenu*>(top);
    }
    if (shown == nullptr) throw std::runtime_error(std::string("menu not shown: ") + menu);
    QAction& action = Named<QAction>(*shown, item);
    if (!action.isEnabled()) {
        shown->close();
        throw std::runtime_error(std::string("menu item disabled: ") + item);
    }
    // The menu is closed before the action runs, so that whatever the action opens does not
    // compete with a popup. The action is still used after closing, so closing must not destroy
    // the menu at once.
    shown->close();
    action.trigger();
}

::testing::AssertionResult CentredOnScreen(const QWidget& window) {
    const QPoint centre = window.screen()->availableGeometry().center();
    const QPoint mine = window.frameGeometry().center();
    // The horizontal and vertical offsets are added: one pixel off both ways gives 2 and passes,
    // two across and one down gives 3 and fails.
    if ((mine - centre).manhattanLength() <= 2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "centre at " << mine.x() << "," << mine.y()
                                         << ", the screen's at " << centre.x() << "," << centre.y();
}

void SetExchange(Desktop& desktop, ExchangeRoutine exchange) {
    ChannelEntries& channels = desktop.Session().Driver().Hooks().Channels;
    // Clearing the entries first leaves the concentrator hook as the only one set, so the routine
    // is reached through a task with a local PLC-I concentrator, as SampleTask has. The hook
    // refers to the desktop and must not outlive it.
    channels = ChannelEntries{};
    channels.RunLocalPlcIConcentrators = [&desktop, exchange = std::move(exchange)](TNode&) {
        exchange(desktop.App(), desktop.Session().GetPump());
    };
}

std::string GuiTest::LastOutcome() {
    return std::string(OutcomeText(desktop_->Session().Driver().Outcome()));
}

// Tests count on this order. After two header rows the meters fill rows 2 to 6 with addresses 10,
// 9, ----, 7 and 77, so the table has 7 rows. Антонов occurs twice, and 77 is nested in 7 by its
// extra tab.
std::string SampleTask() {
    return "OBJECTS\r\n"
           "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; PORT=COM1\r\n"
           "\t\tTYPE=PLC_I_METER; ADDR=10; NAME=Борисов\r\n"
           "\t\tTYPE=PLC_I_METER; ADDR=9; NAME=Антонов\r\n"
           "\t\tTYPE=PLC_I_METER; ADDR=----; NAME=Васильев\r\n"
           "\t\tTYPE=PLC_I_METER; ADDR=7; NAME=Антонов\r\n"
           "\t\t\tTYPE=PLC_I_METER; ADDR=77; NAME=Дочерний\r\n"
           "\r\n"
           "INTERFACE\r\n"
           "\tTYPE=TABLE\r\n"
           "\t\tTYPE=COLUMN; TITLE=№; VALUE=NUM; WIDTH=30\r\n"
           "\t\tTYPE=COLUMN; TITLE=Адрес; VALUE=PROPERTY; FILTER=ADDR; WIDTH=60\r\n"
           "\t\tTYPE=COLUMN; TITLE=Имя; VALUE=PROPERTY; FILTER=NAME; WIDTH=90; ALIGN=L\r\n"
           "\r\n"
           "LOG\r\n"
           "\t00001: i/o 000000:000000 (09:15:02): stored line\r\n";
}

void GuiTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zentyl-gui-") + info->test_suite_name() + "-" + info->name();
    // Parameterised tests have slashes in their names, which would turn into subfolders.
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    dir_ = ProcessTempPath(name);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::create_directories(dir_);
    SetDialogs(&dialogs_);
}

void GuiTest::TearDown() {
    // The desktop goes first, while the dialogs it may call and the files it uses still exist.
    desktop_.reset();
    SetDialogs(nullptr);
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec)) {
        // Gives back the write permission that some tests take away, since a read-only file cannot
        // be deleted on every platform.
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(dir_, ec);
}

std::filesystem::path GuiTest::Put(const std::string& name, const std::string& utf8) {
    const auto path = dir_ / name;
    // Binary mode keeps the CRLF line ends as written. The temporary stream closes at the end of
    // the statement, so the file is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << Utf8ToCp1251(utf8);
    return path;
}

Desktop& GuiTest::Start(const std::vector<std::string>& args) {
    // A second call builds the new desktop before the old one is destroyed, and references to the
    // old window then dangle.
    desktop_ = std::make_unique<Desktop>(dir_, dir_ / "Zentyl.ini", args);
    return *desktop_;
}

MainWindow& GuiTest::Open(const std::string& name) {
    // A desktop already started with its own arguments is kept. The chooser's fields are filled in
    // directly, so no dialog has to be shown.
    if (!desktop_) Start();
    MainWindow& w = desktop_->Window();
    w.Chooser().ChosenFolder = dir_;
    w.Chooser().ChosenFile = name;
    w.LoadTask();
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    return w;
}

std::string GuiTest::ReadTaskFile(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return Cp1251ToUtf8(s.str());
}

}  // namespace zentyl::testing
