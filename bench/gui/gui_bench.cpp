// The desktop program on a task of 20,000 meter rows: time to the first painted window, one
// sort by a header click, a full scroll through the table page by page (the slowest frame
// counts), and the protocol view taking 100,000 lines. Run offscreen:
//     QT_QPA_PLATFORM=offscreen build/bench/gui/bench_gui [rows]
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/model/codepage.h"
#include "gui/desktop.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/table_view.h"
#include "gui/task_chooser.h"
#include "gui/text_views.h"

namespace fs = std::filesystem;
using namespace zentyl;

namespace {

// A meter record of the kind the demo task stores, so the BINDATA columns decode real data.
constexpr const char* kBinData =
    "826500004D03037D01000000021801780058DE0100000002180F1D045BA30100000002180016030000010000000118"
    "0FBB030F88010000000118";

// Builds the task text for the given number of rows in UTF-8, with one meter line per row and CRLF
// line ends. main converts it to CP1251 before writing it to disk.
std::string BigTask(int rows) {
    std::string t = "OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; CHILD.TYPE=PLC_I_METER\r\n";
    for (int i = 0; i < rows; ++i) {
        // Multiplying by 7919, which shares no factor with 100000, scatters the addresses without
        // repeats for up to 100,000 rows: i=1 gives 7919, i=13 gives 102947 and so 2947. The
        // product must fit in an int, which holds up to about 271,000 rows. Names count down from
        // rows to 1, so neither column arrives in ascending order.
        t += "\t\tADDR=" + std::to_string((i * 7919) % 100000) + "; NAME=Абонент " +
             std::to_string(rows - i) + "; BINDATA=" + kBinData + "\r\n";
    }
    t += "INTERFACE\r\n\tTYPE=TABLE\r\n"
         "\t\tTYPE=COLUMN; TITLE=№; VALUE=NUM; WIDTH=50\r\n"
         "\t\tTYPE=COLUMN; TITLE=Адрес; VALUE=PROPERTY; FILTER=ADDR; WIDTH=60\r\n"
         "\t\tTYPE=COLUMN; TITLE=Абонент; VALUE=PROPERTY; FILTER=NAME; WIDTH=140; ALIGN=L\r\n";
    const char* filters[] = {"T1", "T2", "T3", "SUM"};
    for (const char* f : filters) {
        t += std::string("\t\tTYPE=COLUMN; TITLE=") + f + "; VALUE=BINDATA; FILTER=" + f +
             "; M=3; Y=2024; WIDTH=120\r\n";
    }
    t += "\t\tTYPE=COLUMN; TITLE=Итого; VALUE=CALC; FILTER=D+E; WIDTH=90; ALIGN=R\r\n";
    t += "LOG\r\n";
    return t;
}

// Works from nanoseconds so that parts of a millisecond survive: 2,500,000 ns gives 2.5.
double Ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Reports the first paint of the table's viewport.
class FirstPaint : public QObject {
  public:
    bool painted = false;
    // An event filter sees the paint before the viewport does, and returning false lets the
    // viewport still draw. The flag is therefore set slightly early, but main tests it only after
    // processEvents has returned.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    GuardedApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 20000;
    const fs::path dir =
        fs::temp_directory_path() / ("zentyl-gui-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before LoadTask needs it. Binary mode keeps the CRLF pairs as built.
    std::ofstream(dir / "big.dat", std::ios::binary) << Utf8ToCp1251(BigTask(rows));

    QElapsedTimer total;
    total.start();
    Desktop desktop(dir, dir / "Zentyl.ini", {});
    MainWindow& w = desktop.Window();
    // The lookup goes by Qt object name and the result is dereferenced at once, so this name must
    // match the one the window gives its table.
    TableView& table = *w.findChild<TableView*>(QStringLiteral("StringGridDat"));
    FirstPaint first;
    table.viewport()->installEventFilter(&first);
    w.Chooser().ChosenFolder = dir;
    w.Chooser().ChosenFile = "big.dat";
    w.LoadTask();
    w.PlaceFromSettings();
    w.show();
    // Only a paint of the table's viewport ends this wait; there is no time limit.
    while (!first.painted)
        QApplication::processEvents();
    const double first_window = Ms(total);

    QElapsedTimer t;
    t.start();
    table.HeaderClicked(2, Qt::NoModifier);
    // repaint draws before it returns, whereas update would only queue the drawing and leave it
    // out of the measured time.
    table.viewport()->repaint();
    const double sort_ms = Ms(t);

    QScrollBar* bar = table.verticalScrollBar();
    double worst = 0;
    int frames = 0;
    std::vector<double> times;
    t.start();
    // Needs a page step above zero to advance. With a range of 0 to 95 and a step of 30 it draws
    // at 0, 30, 60 and 90.
    for (int v = bar->minimum(); v <= bar->maximum(); v += bar->pageStep()) {
        QElapsedTimer frame;
        frame.start();
        bar->setValue(v);
        table.viewport()->repaint();
        worst = std::max(worst, Ms(frame));
        times.push_back(Ms(frame));
        ++frames;
    }
    const double scroll_ms = Ms(t);

    LineView& log = *w.findChild<LineView*>(QStringLiteral("MemoLog"));
    // The protocol's own cost (numbering, prefix, counters) without a view, for comparison.
    {
        // The handler is kept and put back after the loop, because the second pass below measures
        // the same lines with it attached.
        auto on_line = desktop.App().Log.OnLine;
        desktop.App().Log.OnLine = nullptr;
        t.start();
        for (int i = 0; i < 100000; ++i)
            desktop.App().Log.LogMessage("строка протокола " + std::to_string(i), LogInfo);
        std::printf("protocol lines without a view %.1f ms\n", Ms(t));
        desktop.App().Log.OnLine = on_line;
        desktop.App().Log.ClearLog();
    }
    t.start();
    for (int i = 0; i < 100000; ++i)
        desktop.App().Log.LogMessage("строка протокола " + std::to_string(i), LogInfo);
    log.Flush();
    log.repaint();
    const double log_ms = Ms(t);

    std::printf("rows                          %d\n", rows);
    std::printf("start to first painted window %.1f ms\n", first_window);
    std::printf("sort by one column (click)    %.1f ms\n", sort_ms);
    std::sort(times.begin(), times.end());
    // Multiplying before dividing keeps the index whole and below the size: 200 frames give index
    // 198, the second slowest. Up to 100 frames it is the slowest frame itself.
    const double p99 = times.empty() ? 0 : times[times.size() * 99 / 100];
    std::printf(
        "full scroll                   %d frames, %.1f ms, slowest frame %.2f ms, 99%% under %.2f "
        "ms\n",
        frames, scroll_ms, worst, p99);
    std::printf("protocol: 100000 lines        %.1f ms (%d lines shown)\n", log_ms,
                log.LineCount());
    SetDialogs(nullptr);
    w.findChild<QAction*>(QStringLiteral("ToolButtonSave"))->setEnabled(false);
    fs::remove_all(dir);
    return 0;
}
