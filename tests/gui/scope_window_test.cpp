// The oscilloscope window as the operator meets it: opened from a capture that arrives on the
// run's worker thread, markers dragged with the mouse, the navigator's buttons, the picture
// saved as a BMP file, windows cascading and closed by the next run.
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "core/model/text.h"
#include "core/signal/capture.h"
#include "gui/scope_window.h"
#include "gui/scope_windows.h"
#include "gui/text_views.h"
#include "sim/sim_process.h"
#include "tests/gui/gui_support.h"
#include "tests/support/signal_captures.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;

// Scripted dialogs that also answer the save dialog and remember what it proposed.
class SaveDialogs : public ScriptedDialogs {
  public:
    std::deque<QString> saves;
    QString folder;
    QString name;
    QString filter;
    QString suffix;
    QString SaveFileName(QWidget*, const QString&, const QString& f, const QString& n,
                         const QString& flt, const QString& sfx) override {
        folder = f;
        name = n;
        filter = flt;
        suffix = sfx;
        if (saves.empty()) return {};
        QString answer = saves.front();
        saves.pop_front();
        return answer;
    }
};

// The pages a concentrator sends, put together the way the answer handler does, on a thread
// of their own like the run's worker; the last page opens the window through Ui.
void ReceiveCapture(Ui& ui, const CaptureSamples& sent, int address) {
    std::thread worker([&] {
        CaptureSamples samples;
        samples.fill(200);
        for (const auto& payload : SignalPagePayloads(sent)) {
            const auto page = StoreSignalPage(payload, samples);
            if (page && page->last) ui.OpenScopeWindow(SignalCaption(address), samples);
        }
    });
    worker.join();
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press, move step by step, release: as a hand does it.
void Drag(QWidget* w, QPoint from, QPoint to) {
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        Mouse(w, QEvent::MouseMove, from + (to - from) * i / 4, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void Click(QWidget* w, QPoint at) {
    Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// A named part of a window; the test fails when there is none.
template <class T>
T& Part(const QObject& root, const char* name) {
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) throw std::runtime_error(std::string("no part named ") + name);
    return *found;
}

class ScopeWindowTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        SetDialogs(&saves_);
    }
    MainWindow& OpenTask() {
        Put("a.dat", SampleTask());
        return Open("a.dat");
    }
    QList<ScopeWindow*> Scopes() { return desktop_->Window().findChildren<ScopeWindow*>(); }
    ScopeWindow* WaitForScopes(qsizetype count) {
        EXPECT_TRUE(WaitFor([&] { return Scopes().size() == count; })) << Scopes().size();
        return Scopes().isEmpty() ? nullptr : Scopes().back();
    }
    QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    SaveDialogs saves_;
};

QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

TEST_F(ScopeWindowTest, OpensFromACaptureMarkersFollowTheMouseAndThePictureIsSaved) {
    MainWindow& main = OpenTask();
    ReceiveCapture(desktop_->App().ui, ToneCapture(32, 1000), 0x3FFF);
    ScopeWindow* scope = WaitForScopes(1);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->windowTitle(), QStringLiteral("Концентратор 3FFF - сигнал в линии"));
    EXPECT_EQ(scope->size(), QSize(705, 293));
    EXPECT_TRUE(scope->isVisible());
    EXPECT_EQ(scope->parentWidget(), &main);
    EXPECT_EQ(scope->frameGeometry().topRight(), Screen().topRight()) << "the first: top right";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scope));

    QWidget* plot = &Part<QWidget>(*scope, "ScopePlot");
    QWidget& navigator = Part<QWidget>(*scope, "ScopeNavigator");
    EXPECT_EQ(plot->geometry(), QRect(8, 25, 512, 260));
    EXPECT_EQ(navigator.geometry(), QRect(530, 25, 168, 168));
    EXPECT_EQ(Part<QPushButton>(*scope, "ScopeSaveButton").geometry(), QRect(536, 216, 157, 25));
    EXPECT_EQ(Part<QPushButton>(*scope, "ScopeSaveButton").text(),
              QStringLiteral("Сохранить в файл"));
    EXPECT_EQ(Part<QPushButton>(*scope, "ScopeExitButton").text(), QStringLiteral("Выход"));

    // The default markers, the trace and the tone's spectrum peak on the picture.
    const QImage& image = scope->PlotImage();
    EXPECT_EQ(At(image, 10, 100), QColor(0, 255, 0));
    EXPECT_EQ(At(image, 502, 100), QColor(255, 0, 0));
    EXPECT_EQ(At(image, 10, 20), QColor(0, 0, 0)) << "markers start at row 30";
    int yellow = 0;
    for (int y = 30; y < 230; ++y)
        yellow += At(image, 200, y) == QColor(255, 255, 0);
    EXPECT_GT(yellow, 0) << "the trace crosses column 200";
    EXPECT_EQ(At(image, 42, 230 - 195), QColor(160, 160, 164)) << "the 10 kHz bar is the tallest";

    // Drag the left marker right and the right marker far left: they stop 32 pixels apart.
    Drag(plot, QPoint(12, 120), QPoint(100, 120));
    EXPECT_EQ(scope->Plot().MarkLeft().x, 100);
    EXPECT_EQ(At(scope->PlotImage(), 100, 100), QColor(0, 255, 0));
    EXPECT_NE(At(scope->PlotImage(), 10, 100), QColor(0, 255, 0));
    Drag(plot, QPoint(500, 120), QPoint(20, 120));
    EXPECT_EQ(scope->Plot().MarkRight().x, 132);
    EXPECT_EQ(scope->Plot().CurrentSpectrum().length, 64);

    // The frequency marker shows while the button is held between the markers.
    Mouse(plot, QEvent::MouseButtonPress, QPoint(116, 120), Qt::LeftButton);
    EXPECT_EQ(At(scope->PlotImage(), 116, 100), QColor(255, 255, 255));
    Mouse(plot, QEvent::MouseButtonRelease, QPoint(116, 120), Qt::NoButton);
    EXPECT_NE(At(scope->PlotImage(), 116, 100), QColor(255, 255, 255));

    // MinusX in the navigator: one sample per pixel, the shift buttons come alive.
    Click(&navigator, QPoint(68 + 8, 150 + 8));
    EXPECT_EQ(scope->Plot().View().ZoomX(), 0);
    EXPECT_EQ(scope->Plot().View().State(ScopeButton::ShiftLeft), kButtonNormal);
    Click(&navigator, QPoint(102 + 8, 150 + 8));  // ShiftRight
    EXPECT_EQ(scope->Plot().View().ViewX(), 358);
    EXPECT_EQ(At(scope->NavigatorImage(), 0, 0), QColor(172, 168, 153));

    // Saved: the dialog proposes the caption in the task's folder.
    const fs::path bmp = dir_ / "сигнал.bmp";
    saves_.saves.push_back(ToQ(PathToUtf8(bmp)));
    QTest::mouseClick(&Part<QPushButton>(*scope, "ScopeSaveButton"), Qt::LeftButton);
    EXPECT_EQ(saves_.name, scope->windowTitle());
    EXPECT_EQ(fs::path(FromQ(saves_.folder)), dir_);
    EXPECT_EQ(saves_.filter, QStringLiteral("BMP-файлы (*.bmp)"));
    EXPECT_EQ(saves_.suffix, QStringLiteral("bmp"));
    QFile file(ToQ(PathToUtf8(bmp)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(2), QByteArray("BM"));
    const QImage saved(ToQ(PathToUtf8(bmp)), "BMP");
    EXPECT_EQ(saved.size(), QSize(705, 293));
    EXPECT_EQ(saved.pixelColor(8 + 100, 25 + 100), QColor(0, 255, 0)) << "the plot as shown";

    // Cancelled: nothing is written.
    std::error_code ec;
    fs::remove(bmp, ec);
    QTest::mouseClick(&Part<QPushButton>(*scope, "ScopeSaveButton"), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(bmp));
    EXPECT_TRUE(saves_.asked.isEmpty()) << "no message boxes";

    QTest::mouseClick(&Part<QPushButton>(*scope, "ScopeExitButton"), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Scopes().isEmpty(); }));
}

TEST_F(ScopeWindowTest, SaveFailureIsReported) {
    OpenTask();
    ReceiveCapture(desktop_->App().ui, ConstantCapture(2047), 0x12);
    ScopeWindow* scope = WaitForScopes(1);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->windowTitle(), QStringLiteral("Концентратор   12 - сигнал в линии"));
    const fs::path bad = dir_ / "нет такой папки" / "a.bmp";
    saves_.saves.push_back(ToQ(PathToUtf8(bad)));
    QTest::mouseClick(&Part<QPushButton>(*scope, "ScopeSaveButton"), Qt::LeftButton);
    ASSERT_EQ(saves_.asked.size(), 1);
    EXPECT_EQ(saves_.asked[0], QStringLiteral("Не удалось сохранить рисунок в файл '") +
                                   ToQ(PathToUtf8(bad)) + QStringLiteral("'."));
}

struct PlaceCase {
    const char* name;
    QRect area;
    int k;
    QPoint place;
};

class ScopePlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ScopePlaces, CascadeFromTheTopRightCorner) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(ScopeWindowPlace(c.area, QSize(715, 320), c.k), c.place);
}

// 1920 x 1040: (1920 - 715) / 100 + 1 = 13 steps across before the cascade starts again.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScopePlaces,
    ::testing::Values(PlaceCase{"First", {0, 0, 1920, 1040}, 0, {1205, 0}},
                      PlaceCase{"Second", {0, 0, 1920, 1040}, 1, {1105, 32}},
                      PlaceCase{"LastThatFits", {0, 0, 1920, 1040}, 12, {5, 384}},
                      PlaceCase{"StartsAgain", {0, 0, 1920, 1040}, 13, {1205, 0}},
                      PlaceCase{"SecondScreen", {1920, 40, 1280, 984}, 2, {2285, 104}},
                      PlaceCase{"ScreenTooSmall", {0, 0, 640, 480}, 3, {-75, 0}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ScopeWindowTest, WindowsCascadeAndTheNextRunClosesThem) {
    MainWindow& main = OpenTask();
    Ui& ui = desktop_->App().ui;
    ReceiveCapture(ui, ToneCapture(32), 0x3FFF);
    ReceiveCapture(ui, ToneCapture(64), 0x3FFE);
    ASSERT_NE(WaitForScopes(2), nullptr);
    const QList<ScopeWindow*> two = Scopes();
    const QSize frame = two[0]->frameGeometry().size();
    EXPECT_EQ(two[0]->frameGeometry().topLeft(), ScopeWindowPlace(Screen(), frame, 0));
    EXPECT_EQ(two[1]->frameGeometry().topLeft(), ScopeWindowPlace(Screen(), frame, 1));
    // A closed window keeps its place: the next one does not cover the second.
    two[0]->close();
    ASSERT_NE(WaitForScopes(1), nullptr);
    ReceiveCapture(ui, ToneCapture(16), 0x3FFD);
    ASSERT_NE(WaitForScopes(2), nullptr);
    EXPECT_EQ(Scopes().back()->frameGeometry().topLeft(), ScopeWindowPlace(Screen(), frame, 2));

    // A run: the windows of the last one close as it starts; the capture of this run opens one.
    std::vector<qsizetype> open_during_exchange;
    ChannelEntries& channels = desktop_->Session().Driver().Hooks().Channels;
    channels = ChannelEntries{};
    channels.RunLocalPlcIConcentrators = [&](TNode&) {
        QMetaObject::invokeMethod(
            &main, [&] { open_during_exchange.push_back(Scopes().size()); },
            Qt::BlockingQueuedConnection);
        ReceiveCapture(ui, ToneCapture(32), 0x3FFF);
    };
    QPointer<ScopeWindow> old = Scopes().back();
    main.RunTask();
    ASSERT_TRUE(WaitFor([&] { return !main.RunInProgress(); }));
    EXPECT_EQ(open_during_exchange, std::vector<qsizetype>{0});
    EXPECT_TRUE(old.isNull());
    ScopeWindow* fresh = WaitForScopes(1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->frameGeometry().topLeft(), ScopeWindowPlace(Screen(), frame, 0))
        << "the cascade starts again";

    // They close with the program.
    QPointer<ScopeWindow> last = fresh;
    desktop_.reset();
    EXPECT_TRUE(last.isNull());
}

// A PLC-II concentrator whose line carries a 10 kHz tone with some noise (the simulator's
// default signal), asked for its capture; it has none ready for the first two requests.
constexpr const char* kCaptureTask =
    "OBJECTS\r\n"
    "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3FFF; MAXIDLE=2000; SIM_SIGNAL_WAIT=2\r\n"
    "\t\tTYPE=COMMAND; RUN=GET_TIMESLOT\r\n"
    "INTERFACE\r\n"
    "\tTYPE=TABLE\r\n"
    "\t\tTYPE=COLUMN; TITLE=A; VALUE=PROPERTY; FILTER=ADDR\r\n"
    "LOG\r\n";

class ScopeSimTest : public ScopeWindowTest {
  protected:
    void TearDown() override {
        desktop_.reset();
        sim_.reset();
        ScopeWindowTest::TearDown();
    }
    MainWindow& OpenAgainstSim() {
        Put("scope.dat", kCaptureTask);
        sim_ = std::make_unique<sim::SimProcess>(
            ZENTYL_SIM_EXE, std::vector<std::string>{(dir_ / "scope.dat").string()});
        Start();
        desktop_->Session().PortOptions.replace = true;
        desktop_->Session().PortOptions.replacement = {sim_->PtyPath("line1")};
        return Open("scope.dat");
    }
    void Run(MainWindow& w) {
        w.RunTask();
        ASSERT_TRUE(WaitFor([&] { return !w.RunInProgress(); }, 60000));
        EXPECT_EQ(LastOutcome(), "Passed");
    }
    bool Logged(const std::string& text) {
        for (const std::string& line : desktop_->App().Log.Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::unique_ptr<sim::SimProcess> sim_;
};

TEST_F(ScopeSimTest, ARunOverTheSerialPortOpensTheCaptureAndTheNextRunReplacesIt) {
    MainWindow& w = OpenAgainstSim();
    Run(w);
    EXPECT_TRUE(Logged("Концентратор 3FFF: данные не готовы."));
    EXPECT_TRUE(
        Logged("Концентратор 3FFF: получены 64 отсчёта оцифрованного сигнала, страница 15."));
    ScopeWindow* scope = WaitForScopes(1);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->windowTitle(), QStringLiteral("Концентратор 3FFF - сигнал в линии"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scope));

    // The simulator's tone: its bar is the tallest and the frequency marker reads 10.0 kHz.
    const Spectrum& s = scope->Plot().CurrentSpectrum();
    ASSERT_EQ(s.size, 1024);
    const auto peak = std::max_element(s.amplitude.begin(), s.amplitude.end());
    EXPECT_EQ(peak - s.amplitude.begin(), 32);
    QWidget* plot = &Part<QWidget>(*scope, "ScopePlot");
    Mouse(plot, QEvent::MouseButtonPress, QPoint(10 + 32, 120), Qt::LeftButton);
    EXPECT_EQ(At(scope->PlotImage(), 42, 31), QColor(255, 255, 255)) << "above the tallest bar";
    QStringList readouts;
    for (const PlotText& t : scope->Plot().Plot().texts)
        if (t.y == 5) readouts << ToQ(t.text);
    ASSERT_EQ(readouts.size(), 1);
    EXPECT_TRUE(readouts[0].startsWith(QStringLiteral("10.0 кГц  "))) << FromQ(readouts[0]);
    const char* binary = std::getenv("ZENTYL_BINARY_DIR");
    const fs::path png = (binary ? fs::path(binary) : dir_) / "zentyl-scope-window.png";
    ASSERT_TRUE(scope->grab().save(ToQ(PathToUtf8(png)), "PNG"));
    Mouse(plot, QEvent::MouseButtonRelease, QPoint(10 + 32, 120), Qt::NoButton);

    // Markers moved by the mouse; the picture saved.
    Drag(plot, QPoint(10, 120), QPoint(200, 120));
    Drag(plot, QPoint(502, 120), QPoint(328, 120));
    EXPECT_EQ(scope->Plot().LeftSample(), 400);
    EXPECT_EQ(scope->Plot().RightSample(), 656);
    EXPECT_EQ(scope->Plot().CurrentSpectrum().length, 256);
    const fs::path bmp = dir_ / "capture.bmp";
    saves_.saves.push_back(ToQ(PathToUtf8(bmp)));
    QTest::mouseClick(&Part<QPushButton>(*scope, "ScopeSaveButton"), Qt::LeftButton);
    EXPECT_EQ(QImage(ToQ(PathToUtf8(bmp)), "BMP").size(), QSize(705, 293));

    // The next run closes it and shows its own capture.
    QPointer<ScopeWindow> first = scope;
    Run(w);
    EXPECT_TRUE(first.isNull());
    ScopeWindow* second = WaitForScopes(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Plot().LeftSample(), 20) << "a new window starts with the default markers";
}

}  // namespace
}  // namespace zentyl::testing
