#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QSet>
#include <QSystemTrayIcon>
#include <functional>

#include "core/model/ini_file.h"
#include "core/table/data_table.h"
#include "gui/progress_window.h"
#include "gui/table_view.h"
#include "gui/task_chooser.h"
#include "gui/text_views.h"
#include "gui_support.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

class ShellTest : public GuiTest {
  protected:
    void TouchLater(const std::string& name) {
        fs::last_write_time(dir_ / name,
                            fs::file_time_type::clock::now() + std::chrono::seconds(5));
    }
};

TEST_F(ShellTest, ChangedFileIsAskedAboutUntilReloaded) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    w.ClockTick();
    EXPECT_TRUE(dialogs_.asked.isEmpty());

    Put("a.dat", SampleTask() + "");  // rewritten by "another program"
    TouchLater("a.dat");
    dialogs_.answers = {QMessageBox::Cancel};
    w.ClockTick();
    ASSERT_EQ(dialogs_.asked.size(), 1);
    EXPECT_EQ(
        dialogs_.asked[0],
        QStringLiteral(
            "Файл задания 'a.dat'\r\nбыл изменён внешним редактором.\r\nЗагрузить новую версию?"));
    w.ClockTick();  // Cancel: asked again on the next tick
    EXPECT_EQ(dialogs_.asked.size(), 2);

    dialogs_.answers = {QMessageBox::Ok};
    w.ClockTick();
    w.ClockTick();  // reloaded: no more questions
    EXPECT_EQ(dialogs_.asked.size(), 3);
}

TEST_F(ShellTest, ChangedFileIsNotAskedAboutDuringARun) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    w.SetExchange([](AppContext&, Pump& pump) {
        for (;;)
            pump.PumpWait(20);
    });
    w.RunAction().trigger();
    ASSERT_TRUE(w.RunInProgress());
    TouchLater("a.dat");
    w.ClockTick();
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
    w.ExportData(1);
    ASSERT_EQ(dialogs_.asked.size(), 1);
    EXPECT_TRUE(dialogs_.asked[0].contains(QStringLiteral("папка недоступна для записи")));
    EXPECT_EQ(dialogs_.icons[0], QMessageBox::Critical);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(ShellTest, ClosingWithUnsavedEditsAnsweredNoStillWritesThePosition) {
    Put("a.dat", SampleTask());
    MainWindow& w = Open("a.dat");
    const std::string before = ReadTaskFile("a.dat");
    w.MarkModified();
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
    EXPECT_EQ(w.Caption().isEmpty(), false);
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
    const int max = progress.Maximum();
    const struct {
        int position;
        bool refreshes;
    } steps[] = {{5, true},   {5, false},  {6, true}, {6, false},
                 {max, true}, {max, true}, {0, true}, {0, true}};
    for (const auto& s : steps) {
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
    const QStringList lines = view.toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 20000);
    EXPECT_EQ(lines.front(), QStringLiteral("0"));
    EXPECT_EQ(lines.back(), QStringLiteral("19999"));
}

TEST_F(ShellTest, ScreenshotOfTheMainWindowWithTheExampleTask) {
    const char* source = std::getenv("ZENTYL_SOURCE_DIR");
    const char* binary = std::getenv("ZENTYL_BINARY_DIR");
    fs::path example = source ? fs::path(source) / "examples" / "demo.dat" : fs::path();
    std::error_code ec;
    if (example.empty() || !fs::exists(example, ec)) {
        example = Put("demo.dat", SampleTask());
    } else {
        fs::copy_file(example, dir_ / "demo.dat", ec);
        example = dir_ / "demo.dat";
    }
    const fs::path png = (binary ? fs::path(binary) : dir_) / "zentyl-main-window.png";
    Desktop& desktop = Start();
    ASSERT_TRUE(desktop.Screenshot(example, QString::fromStdString(png.string())));
    const QImage image(QString::fromStdString(png.string()));
    EXPECT_GE(image.width(), 800);
    EXPECT_GE(image.height(), 500);

    // The picture shows the example's table with its meters, not a blank window: the table's
    // part of the picture carries text (dark pixels) in more than a couple of colours.
    EXPECT_GE(desktop.Window().Grid().RowCount() - DataTable::kHeaderRows, 4);
    QWidget& table = desktop.Window().Table();
    const QRect area(table.mapTo(&desktop.Window(), QPoint(0, 0)), table.size());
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

}  // namespace
}  // namespace zentyl::testing
