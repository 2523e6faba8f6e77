// The table of a large task: 20,000 meters under 200 balance groups, 12 columns (NUM, two
// PROPERTY, four BINDATA, three CALC, two BALANCE). Loading the same task from its bytes is
// measured beside it (as the program loads it, and parsing alone), since the table must cost
// less than the load.
//
//   build/bench/table/bench_table
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/model/codepage.h"
#include "core/model/task_reader.h"
#include "core/platform/clock.h"
#include "core/platform/ui.h"
#include "core/run/session/engine.h"
#include "core/run/task_loader.h"
#include "core/table/addend_code.h"
#include "core/table/recalc.h"
#include "core/table/table_builder.h"

namespace zentyl {
namespace {

constexpr int kGroups = 200;
constexpr int kMetersPerGroup = 100;

class StillClock : public Clock {
  public:
    std::int64_t MonotonicMs() override { return 0; }
    DateTime Now() override { return DateTime::FromCalendar({2011, 4, 15, 10, 0, 0, 0}); }
    void Sleep(int) override {}
};

std::string Hex2(unsigned v) {
    static const char d[] = "0123456789ABCDEF";
    return {d[(v >> 4) & 15], d[v & 15]};
}

// Six counter records: T1, T2 and SUM for March and April 2011.
std::string MeterBinData(int n) {
    std::string s = "82" + Hex2(n & 0xFF) + Hex2((n >> 8) & 0xFF);
    const int types[] = {0, 1, 15};
    for (int month = 3; month <= 4; ++month) {
        for (int type : types) {
            const unsigned base = static_cast<unsigned>(n * 7 + type * 100 + month * 13) % 10000;
            const std::uint16_t addend = EncodeAddend(static_cast<std::uint8_t>(n % 100));
            s += Hex2(type) + Hex2(base & 0xFF) + Hex2(base >> 8) + Hex2(addend & 0xFF) +
                 Hex2(addend >> 8) + "00" + "1E" + "0C" + "00" + Hex2(month - 1) + "0B";
        }
    }
    return s;
}

std::string LargeTaskBytes() {
    std::string t = "OBJECTS\r\n";
    for (int g = 0; g < kGroups; ++g) {
        t += "\tTYPE=PLC_I_CONCENTRATOR; ADDR=" + std::to_string(g + 1) +
             "; CHILD.TYPE=PLC_I_METER; CHILD.GROUP=G" + std::to_string(g) + "\r\n";
        for (int m = 0; m < kMetersPerGroup; ++m) {
            const int n = g * kMetersPerGroup + m;
            t += "\t\tADDR=" + std::to_string(100000 + n) + "; FLAT=" + std::to_string(n % 300) +
                 "; BINDATA=" + MeterBinData(n) + "\r\n";
        }
        t += "\t\tTYPE=BALANCE; GROUP=G" + std::to_string(g) + "; TITLE=Баланс\r\n";
    }
    t += "\r\nINTERFACE\r\n\tTYPE=OPTIONS; OV=10000\r\n\tTYPE=TABLE\r\n"
         "\t\tTYPE=COLUMN; TITLE=N; VALUE=NUM; ALIGN=R\r\n"
         "\t\tTYPE=COLUMN; TITLE=Адрес; VALUE=PROPERTY; FILTER=ADDR; ALIGN=L\r\n"
         "\t\tTYPE=COLUMN; TITLE=Кв.; VALUE=PROPERTY; FILTER=FLAT\r\n"
         "\t\tTYPE=COLUMN; TITLE=T1; VALUE=BINDATA; FILTER=T1; M=-1\r\n"
         "\t\tTYPE=COLUMN; TITLE=T1; VALUE=BINDATA; FILTER=T1; ALIGN=R\r\n"
         "\t\tTYPE=COLUMN; TITLE=T2; VALUE=BINDATA; FILTER=T2; ALIGN=L\r\n"
         "\t\tTYPE=COLUMN; TITLE=%N %Y; VALUE=BINDATA; FILTER=SUM; M=4; Y=2011\r\n"
         "\t\tTYPE=COLUMN; TITLE=dT1; VALUE=CALC; FILTER=E-D\r\n"
         "\t\tTYPE=COLUMN; TITLE=T1+T2; VALUE=CALC; FILTER=E+F; PREC=0\r\n"
         "\t\tTYPE=COLUMN; TITLE=%; VALUE=CALC; FILTER=H * 100 / (I + 1); PREC=1\r\n"
         "\t\tTYPE=COLUMN; TITLE=Баланс; VALUE=BALANCE; FILTER=H\r\n"
         "\t\tTYPE=COLUMN; TITLE=Баланс %; VALUE=BALANCE; FILTER=H; PERCENT=NEG\r\n";
    return Utf8ToCp1251(t);
}

const std::string& TaskBytes() {
    static const std::string bytes = LargeTaskBytes();
    return bytes;
}

void Load(Task& task) {
    InstallTrees(task, ReadTaskSections(TaskFileLines(TaskBytes()), {}));
    int counter = 0;
    task.ObjectsRoot->CountNodesOfType("PLC_I_METER", counter);
}

// The load as the program does it: the file read, upgraded, parsed, counted, Info.txt attached.
void BM_LoadTaskFile(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("zentyl-bench-table-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "large.dat", std::ios::binary) << TaskBytes();
    HeadlessUi ui;
    StillClock clock;
    AppContext app(clock, ui);
    app.RecordRecentFiles = false;
    app.KeepTaskText = false;
    for (auto _ : state) {
        if (LoadTask(app, dir, "large.dat") != LoadOutcome::Loaded)
            state.SkipWithError("load failed");
    }
    std::filesystem::remove_all(dir);
}

// Parsing alone, from the bytes in memory.
void BM_LoadTask(benchmark::State& state) {
    for (auto _ : state) {
        Task task;
        Load(task);
        benchmark::DoNotOptimize(task.ObjectsRoot.get());
    }
}

struct Fixture {
    HeadlessUi ui;
    StillClock clock;
    AppContext app{clock, ui};
    DataTable table;
    TCalculator calculator;
    TableEnv env{table, app.task, ui, clock, calculator, {}};
    Fixture() {
        SetUpEngine(app);
        Load(app.task);
    }
};

void BM_BuildTable(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        BuildTable(f.env);   // columns, cells, CALC and BALANCE columns
        RecalcTable(f.env);  // as after a sort
        benchmark::DoNotOptimize(f.table.Rows.data());
    }
    state.counters["rows"] = f.table.RowCount() - DataTable::kHeaderRows;
    state.counters["columns"] = f.table.ColumnCount();
}

void BM_RecalcTable(benchmark::State& state) {
    Fixture f;
    BuildTable(f.env);
    for (auto _ : state)
        RecalcTable(f.env);
}

BENCHMARK(BM_LoadTaskFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadTask)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BuildTable)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RecalcTable)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace zentyl

BENCHMARK_MAIN();
