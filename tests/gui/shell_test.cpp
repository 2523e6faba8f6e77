#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QSet>
#include <QSystemTrayIcon>
#include <chrono>
#include <functional>
#include <thread>

#include "core/model/ini_file.h"
#include "core/model/text.h"
#include "core/table/data_table.h"
#include "gui/progress_window.h"
#include "gui/status_panel.h"
#include "gui/table_view.h"
#include "gui/task_chooser.h"
#include "gui/text_views.h"
#include "sim/sim_process.h"
#include "tests/gui/gui_support.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

// The file-change watch and the clock tick every second.
constexpr int kOneTick = 1300;

class ShellTest : public GuiTest {
  protected:
    void TouchLater(const std::string& name) {
        fs::last_write_time(dir_ / name,
                            fs::file_time_type::clock::now() + std::chrono::seconds(5));
    }
};

TEST_F(ShellTest, ChangedFileIsAskedAboutUntilReloaded) {
    Put("a.dat", SampleTask());
    Open("a.dat");
    QTest::qWait(kOneTick);  // the watch ticks every second
    EXPECT_TRUE(dialogs_.asked.isEmpty());

    Put("a.dat", SampleTask() + "");  // rewritten by "another program"
    TouchLater("a.dat");
    dialogs_.answers = {QMessageBox::Cancel};
    ASSERT_TRUE(WaitFor([&] { return dialogs_.asked.size() == 1; }));
    EXPECT_EQ(
        dialogs_.asked[0],
        QStringLiteral(
            "Файл задания 'a.dat'\r\nбыл изменён внешним редактором.\r\nЗагрузить новую версию?"));
    // Cancel: asked again on the next tick
    ASSERT_TRUE(WaitFor([&] { return dialogs_.asked.size() == 2; }));
    EXPECT_EQ(dialogs_.asked.size(), 2);

    dialogs_.answers = {QMessageBox::Ok};
    ASSERT_TRUE(WaitFor([&] { return dialogs_.asked.size() == 3; }));
    QTest::qWait(2 * kOneTick);  // reloaded: no more questions
    EXPECT_EQ(dialogs_.asked.size(), 3);
}

TEST_F(ShellTest, ChangedFileIsNotAskedAboutDuringARun) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    SetExchange(*desktop_, [](AppContext&, Pump& pump) {
        for (;;)
            pump.PumpWait(20);
    });
    ClickTool(w, "ToolButtonRefresh");
    ASSERT_TRUE(w.RunInProgress());
    TouchLater("a.dat");
    QTest::qWait(2 * kOneTick);
    EXPECT_TRUE(dialogs_.asked.isEmpty());
    w.RequestStop();
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }));
}

TEST_F(ShellTest, AFailingWindowCommandIsShownNotFatal) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    w.SetAsqExport([](AppContext&) -> std::string {
        throw std::runtime_error("папка недоступна для записи");
    });
    Named<QAction>(w, "PopupMenuCopyTarvexMoscow").trigger();
    ASSERT_EQ(dialogs_.asked.size(), 1);
    EXPECT_TRUE(dialogs_.asked[0].contains(QStringLiteral("папка недоступна для записи")));
    EXPECT_EQ(dialogs_.icons[0], QMessageBox::Critical);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(ShellTest, ClosingWithUnsavedEditsAnsweredNoStillWritesThePosition) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    const std::string before = ReadTaskFile("a.dat");
    // An unsaved edit: a column made wider.
    TableOf(w).horizontalHeader()->resizeSection(2, 150);
    ASSERT_TRUE(TableOf(w).StoreWidths());
    dialogs_.answers = {QMessageBox::No};
    EXPECT_TRUE(w.close());
    ASSERT_EQ(dialogs_.asked.size(), 1);
    EXPECT_EQ(dialogs_.asked[0], QStringLiteral("Сохранить изменения в файле задания?"));
    EXPECT_EQ(ReadTaskFile("a.dat"), before);
    IniFile settings(dir_ / "Zentyl.ini");
    EXPECT_GT(settings.ReadInteger("Position", "Width", 0), 0);
    EXPECT_GT(settings.ReadInteger("Position", "PageControlHeight", 0), 0);
}

TEST_F(ShellTest, LoadingRecordsTheRecentFileAndTheChooserOffersIt) {
    Put("a.dat", SampleTask());
    Put("b.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    TaskChooser& chooser = w.Chooser();
    QTimer::singleShot(0, [&] {
        const auto actions = chooser.FileMenu()->actions();
        ASSERT_EQ(actions.size(), 3);  // the task, a separator and "Выход"
        EXPECT_TRUE(actions[0]->text().startsWith(QStringLiteral("1. ")));
        EXPECT_EQ(actions[2]->text(), QStringLiteral("Выход"));
        EXPECT_EQ(chooser.Combo()->count(), 2);
        chooser.TakeDialogFile(QStringLiteral("b.dat"));  // a bare name is in the program folder
        EXPECT_TRUE(chooser.OkEnabled());
        chooser.accept();
    });
    w.OpenTask();
    EXPECT_EQ(w.windowTitle().isEmpty(), false);
    EXPECT_EQ(desktop_->App().task.TaskFileName, "b.dat");
    EXPECT_EQ(desktop_->App().task.TaskDir, dir_);
}

// A refresh lets the shown window process what is pending (here: a posted call). The same
// position again in mid-bar must not refresh, or a long load would spend its time repainting;
// a new position, either end of the bar and a new text must.
TEST_F(ShellTest, ProgressPositionRefreshesOnlyOnChangeOrAtTheEnds) {
    ProgressWindow progress;
    progress.show();
    QObject receiver;
    int delivered = 0;
    const auto refreshed = [&](const std::function<void()>& step) {
        QCoreApplication::processEvents();
        const int before = delivered;
        QMetaObject::invokeMethod(
            &receiver, [&] { ++delivered; }, Qt::QueuedConnection);
        step();
        const bool done = delivered > before;
        QCoreApplication::processEvents();
        return done;
    };
    // Between the ends the window repaints at most every 25 ms: a change is shown once that
    // much time has passed since the last repaint (how soon a change inside it is dropped
    // depends on the machine's speed, so no step here asserts that).
    const int max = progress.Maximum();
    const struct {
        int position;
        bool refreshes;
        int pause_ms;  // before the step
    } steps[] = {{5, true, 30},  {5, false, 30}, {6, true, 30}, {6, false, 30},
                 {max, true, 0}, {max, true, 0}, {0, true, 0},  {0, true, 0}};
    for (const auto& s : steps) {
        std::this_thread::sleep_for(std::chrono::milliseconds(s.pause_ms));
        EXPECT_EQ(refreshed([&] { progress.SetProgressPosition(s.position); }), s.refreshes)
            << s.position;
        EXPECT_EQ(progress.Position(), s.position);
    }
    EXPECT_TRUE(refreshed([&] { progress.SetProgressText("Чтение файла задания"); }));
    EXPECT_EQ(progress.Text(), QStringLiteral("Чтение файла задания"));
    progress.hide();
    EXPECT_FALSE(refreshed([&] { progress.SetProgressPosition(7); })) << "hidden: no refresh";
}

TEST_F(ShellTest, ProtocolViewTakesLinesFromAnotherThreadInOrder) {
    LineView view;
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            view.PostLine(std::to_string(i));
    });
    writer.join();
    EXPECT_EQ(view.LineCount(), 20000);
    const QStringList lines = view.toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 20000);
    EXPECT_EQ(lines.front(), QStringLiteral("0"));
    EXPECT_EQ(lines.back(), QStringLiteral("19999"));
}

// What the operator sees of the main window: the window and whatever stands on top of it.
QImage PictureOf(QWidget& window) {
    QImage picture = window.grab().toImage();
    QPainter painter(&picture);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &window || !top->isVisible()) continue;
        painter.drawPixmap(top->frameGeometry().topLeft() - window.frameGeometry().topLeft(),
                           top->grab());
    }
    return picture;
}

TEST_F(ShellTest, ScreenshotOfTheMainWindowAfterARunOfTheExampleAgainstTheSimulator) {
    const char* source = std::getenv("ZENTYL_SOURCE_DIR");
    const char* binary = std::getenv("ZENTYL_BINARY_DIR");
    ASSERT_NE(source, nullptr);
    fs::copy_file(fs::path(source) / "examples" / "demo.dat", dir_ / "demo.dat");
    // The example's table shows March 2024: the simulated network lives then.
    sim::SimProcess sim(ZENTYL_SIM_EXE,
                        {"--clock", "2024-03-28 10:00:00", (dir_ / "demo.dat").string()});
    const std::string pty = sim.PtyPath("line1");
    std::string text = ReadTaskFile("demo.dat");
    text.replace(text.find("PORT=COM1"), 9, "PORT=" + pty);
    Put("demo.dat", text);

    Start().Session().PortOptions.replace = true;
    desktop_->Session().PortOptions.replacement = {pty};
    MainWindow& w = Open("demo.dat");
    ClickTool(w, "ToolButtonRefresh");
    ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }, 60000));
    EXPECT_EQ(LastOutcome(), "Passed");
    w.RefreshDisplays();
    QTest::qWait(100);

    // No progress window, the protocol at its end, every status panel whole.
    EXPECT_FALSE(desktop_->Progress().isVisible());
    LineView& protocol = ProtocolOf(w);
    EXPECT_EQ(TabsOf(w).currentWidget(), &protocol);
    EXPECT_GT(protocol.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(protocol.verticalScrollBar()->value(), protocol.verticalScrollBar()->maximum());
    for (const StatusPanel* panel : w.findChildren<StatusPanel*>()) {
        EXPECT_GE(panel->contentsRect().width(),
                  QFontMetrics(panel->font()).horizontalAdvance(panel->text()))
            << FromQ(panel->objectName());
    }

    const fs::path png = (binary ? fs::path(binary) : dir_) / "zentyl-main-window.png";
    ASSERT_TRUE(PictureOf(w).save(QString::fromStdString(png.string()), "PNG"));
    const QImage image(QString::fromStdString(png.string()));
    EXPECT_GE(image.width(), 800);
    EXPECT_GE(image.height(), 500);

    // The picture shows the example's table with its meters, not a blank window: the table's
    // part of the picture carries text (dark pixels) in more than a couple of colours.
    EXPECT_GE(Grid().RowCount() - DataTable::kHeaderRows, 4);
    QWidget& table = TableOf(w);
    const QRect area(table.mapTo(&w, QPoint(0, 0)), table.size());
    ASSERT_TRUE(image.rect().contains(area)) << area.x() << "," << area.y();
    int dark = 0;
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            dark += qGray(pixel) < 96;
            colours.insert(pixel);
        }
    }
    EXPECT_GE(dark, 500) << "no text in the table";
    EXPECT_GE(colours.size(), 8) << "a flat picture";
}

TEST_F(ShellTest, ScreenshotCommandLeavesTheSettingsAloneAndFailsForAMissingTask) {
    Put("a.dat", SampleTask());
    Put("Zentyl.ini", "[RecentFiles]\r\n1=old.dat\r\n2=/elsewhere/other.dat\r\n");
    const std::string settings = ReadTaskFile("Zentyl.ini");
    const QString png = ToQ(PathToUtf8(dir_ / "shot.png"));
    Desktop& desktop = Start();
    EXPECT_EQ(desktop.Screenshot(dir_ / "a.dat", png), "");
    EXPECT_TRUE(QFileInfo::exists(png));
    EXPECT_EQ(ReadTaskFile("Zentyl.ini"), settings);

    const QString missing_png = ToQ(PathToUtf8(dir_ / "missing.png"));
    const std::string failure = desktop.Screenshot(dir_ / "missing.dat", missing_png);
    EXPECT_NE(failure.find("не существует"), std::string::npos) << failure;
    EXPECT_FALSE(QFileInfo::exists(missing_png));
    EXPECT_EQ(ReadTaskFile("Zentyl.ini"), settings);
}

TEST_F(ShellTest, ScreenshotCommandExitsWithAFailureForAMissingTask) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ZENTYL_GUI_EXE),
                  {QStringLiteral("--screenshot"), ToQ(PathToUtf8(dir_ / "shot.png")),
                   ToQ(PathToUtf8(dir_ / "missing.dat"))});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(program.exitCode(), 0);
    const QString error = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("не существует"))) << FromQ(error);
    EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
}

// The program run by a scheduler with a task that is not there ends, and says so by its exit
// code. It runs from a copy in the test folder, so its settings file stays there.
TEST_F(ShellTest, AutoModeWithAMissingTaskExitsWithAFailure) {
    fs::create_directories(dir_ / "bin");
    const fs::path exe = dir_ / "bin" / fs::path(ZENTYL_GUI_EXE).filename();
    fs::copy_file(ZENTYL_GUI_EXE, exe);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(ToQ(PathToUtf8(exe)), {QStringLiteral("missing.dat"), QStringLiteral("/rh")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
}

}  // namespace
}  // namespace zentyl::testing
