// The task chooser: what it shows is what it loads, every chosen path is split into the task's
// folder and name, and it is a fixed dialog in the middle of the screen.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "core/model/launch_history.h"
#include "core/model/text.h"
#include "gui/text_views.h"
#include "tests/gui/gui_support.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

class ChooserTest : public GuiTest {
  protected:
    // Shows the chooser as Ctrl+O does; `inside` runs while it is open.
    void WithChooser(MainWindow& w, std::function<void(TaskChooser&)> inside) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            inside(w.Chooser());
        });
        QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(ran);
    }
    void PressOk(TaskChooser& chooser) {
        if (!chooser.OkEnabled()) {
            ADD_FAILURE() << "OK is not offered";
            chooser.reject();
            return;
        }
        QTest::mouseClick(&Named<QPushButton>(chooser, "ButtonOk"), Qt::LeftButton);
    }
};

TEST_F(ChooserTest, TheBoxShowsTheTaskOkLoads) {
    Put("demo.dat", SampleTask());
    MainWindow& w = Open("demo.dat");
    // The operator picks demo.dat from the list once ...
    WithChooser(w, [&](TaskChooser& chooser) {
        chooser.Combo()->setCurrentIndex(chooser.Combo()->findText(QStringLiteral("demo.dat")));
        EXPECT_EQ(chooser.Combo()->currentText(), QStringLiteral("demo.dat"));
        PressOk(chooser);
    });
    // ... saves (an archive copy appears) and opens that copy from the archive list.
    ASSERT_TRUE(w.SaveTask());
    QTreeWidget& archives = ArchiveListOf(w);
    ASSERT_EQ(archives.topLevelItemCount(), 2);
    const QString copy = archives.topLevelItem(1)->text(2);
    emit archives.itemDoubleClicked(archives.topLevelItem(1), 0);
    ASSERT_NE(desktop_->App().task.TaskFileName, "demo.dat");
    const std::string copy_name = desktop_->App().task.TaskFileName;

    // Ctrl+O: the box names the task that OK loads.
    WithChooser(w, [&](TaskChooser& chooser) {
        EXPECT_EQ(FromQ(chooser.Combo()->currentText()), copy_name);
        PressOk(chooser);
    });
    EXPECT_EQ(desktop_->App().task.TaskFileName, copy_name);
    EXPECT_EQ(PathToUtf8(desktop_->App().task.TaskPath()), FromQ(copy));

    // An emptied box offers nothing to load.
    WithChooser(w, [&](TaskChooser& chooser) {
        chooser.Combo()->setEditText(QString());
        EXPECT_FALSE(chooser.OkEnabled());
        chooser.reject();
    });
}

TEST_F(ChooserTest, AFullPathTypedIntoTheBoxBecomesTheTasksFolderAndName) {
    Put("a.dat", SampleTask());
    fs::create_directories(dir_ / "other");
    Put("other/b.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    WithChooser(w, [&](TaskChooser& chooser) {
        QLineEdit* edit = chooser.Combo()->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, ToQ(PathToUtf8(dir_ / "other" / "b.dat")));
        PressOk(chooser);
    });
    const Task& task = desktop_->App().task;
    EXPECT_EQ(task.TaskDir, dir_ / "other");
    EXPECT_EQ(task.TaskFileName, "b.dat");

    // A run keeps everything of the task beside it, and its own save raises no question.
    SetExchange(*desktop_, [](AppContext& app, Pump&) { app.Log.LogMessage("обмен", LogInfo); });
    ClickTool(w, "ToolButtonRefresh");
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
    EXPECT_EQ(LastOutcome(), "Passed");
    EXPECT_EQ(ReadLaunchHistory(dir_ / "other").size(), 1u);
    EXPECT_TRUE(fs::is_directory(dir_ / "other" / "D-L-T"));
    EXPECT_TRUE(fs::is_directory(dir_ / "other" / PathFromUtf8("Архив b")));
    EXPECT_FALSE(fs::exists(dir_ / "LaunchHistory.ini"));
    EXPECT_FALSE(fs::exists(dir_ / "D-L-T"));
    QTest::qWait(2500);  // two ticks of the file-change watch
    EXPECT_TRUE(dialogs_.asked.isEmpty()) << FromQ(dialogs_.asked.join(u'|'));
}

TEST_F(ChooserTest, TheChooserIsAFixedDialogInTheMiddleOfTheScreen) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    // The main window stands away from the middle; the chooser does not follow it.
    w.setGeometry(10, 10, 700, 400);
    QTest::qWait(20);
    WithChooser(w, [&](TaskChooser& chooser) {
        EXPECT_TRUE(chooser.windowFlags().testFlag(Qt::CustomizeWindowHint));
        EXPECT_FALSE(chooser.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(chooser.minimumSize(), chooser.maximumSize());
        EXPECT_TRUE(CentredOnScreen(chooser));
        chooser.reject();
    });
}

}  // namespace
}  // namespace zentyl::testing
