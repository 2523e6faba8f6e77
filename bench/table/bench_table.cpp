// The table of a large task: 20,000 meters under 200 balance groups, 12 columns (NUM, two
// PROPERTY, four BINDATA, three CALC, two BALANCE). Loading the same task from its bytes is
// measured beside it (as the program loads it, and parsing alone), since the table must cost
// less than the load. The same for a PLC-II task: 20,000 mailboxes with 4 stored answers each
// (E-410 and E-440 alternating), 12 columns (NUM, PROPERTY, seven BINDATA, two CALC, BALANCE).
//
// After the figures it prints the ratios the table is held to: building and recalculating
// within 2x the load of the same task. BuildTable runs RecalcTable itself (a task load and the
// end of a run build the table so); the ratios are given for that alone and, as a stricter
// figure, with a second, whole RecalcTable (the one deleting rows in the window runs; a sort
// recalculates nothing). With --benchmark_repetitions=N the medians are used.
//
//   build/bench/table/bench_table --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "core/model/codepage.h"
#include "core/model/task_reader.h"
#include "core/platform/clock.h"
#include "core/platform/heap.h"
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

std::string Decimal(unsigned v, int digits) {
    std::string s = std::to_string(v);
    return std::string(digits - std::min<int>(digits, static_cast<int>(s.size())), '0') + s;
}

// An E-440 reading as the meter sends it: b2 + 256 b3 + 65536 b0 + 16777216 b1.
std::string E440Reading(unsigned v) {
    return Hex2(v >> 16) + Hex2(v >> 24) + Hex2(v) + Hex2(v >> 8);
}

// second, minute, hour, day - 1, month - 1, year - 2000
std::string TimeStamp(int n, int month) {
    return Hex2(n % 60) + Hex2(n % 60) + Hex2(n % 24) + Hex2(n % 28) + Hex2(month - 1) + "0B";
}

// Four answers of mailbox n: the current energy (April), a day reading (March), power and the
// meter clock.
std::string MailboxSegments(int n) {
    const unsigned t1 = static_cast<unsigned>(n) * 37 % 9000000, t2 = t1 / 3;
    std::string s;
    const auto segment = [&s](const std::string& run, const std::string& ans,
                              const std::string& timedate) {
        s += "\t\t\tTYPE=SEGMENT; RUN=" + run + "; PERIOD=DAY; ANS=" + ans +
             "; TIMEDATE=" + timedate + "\r\n";
    };
    if (n % 2 == 0) {
        const std::string tariffs = Decimal(t1, 8) + Decimal(t2, 8) + "0000000000000000";
        segment("GET_ENERGY", "27" + tariffs, TimeStamp(n, 4));
        segment("GET_ENERGY/D", "84" + tariffs, TimeStamp(n, 3));
        segment("GET_POWER", "26" + Decimal(static_cast<unsigned>(n) % 10000, 4), TimeStamp(n, 4));
        segment("GET_TIMEDATE",
                "2100" + Decimal(static_cast<unsigned>(n % 24), 2) + "3012" +
                    Decimal(static_cast<unsigned>(n % 28 + 1), 2) + "0411",
                TimeStamp(n, 4));
    } else {
        const std::string pad(24, '0');
        segment("GET_ENERGY",
                E440Reading(t1) + pad + E440Reading(t2) + pad + "FFFFFFFF" + pad + "FFFFFFFF" +
                    pad + std::string(64, '0'),
                TimeStamp(n, 4));
        segment("GET_ENERGY.SUM/D", E440Reading(t1 + t2) + pad, TimeStamp(n, 3));
        segment("GET_POWER", Hex2(n % 64) + Hex2(n) + Hex2(n >> 8), TimeStamp(n, 4));
        segment("GET_TIMEDATE",
                "3030" + Decimal(static_cast<unsigned>(n % 24), 2) + "00" +
                    Decimal(static_cast<unsigned>(n % 28 + 1), 2) + "041100",
                TimeStamp(n, 4));
    }
    return s;
}

std::string MailboxTaskBytes() {
    std::string t = "OBJECTS\r\n";
    for (int g = 0; g < kGroups; ++g) {
        t += "\tTYPE=PLC_II_CONCENTRATOR; ADDR=" + std::to_string(0x3000 + g) + "\r\n";
        for (int m = 0; m < kMetersPerGroup; ++m) {
            const int n = g * kMetersPerGroup + m;
            const unsigned id = 0x12A000u + static_cast<unsigned>(n);
            t += "\t\tTYPE=MAILBOX; ADDR=" + Hex2(id >> 24) + Hex2(id >> 16) + Hex2(id >> 8) +
                 Hex2(id) + "; PROTOCOL=" + (n % 2 ? "E-440" : "E-410") +
                 "; FLAT=" + std::to_string(n % 300) + "\r\n" + MailboxSegments(n);
        }
        t += "\t\tTYPE=BALANCE; GROUP=G" + std::to_string(g) + "; TITLE=Баланс\r\n";
    }
    t += "\r\nINTERFACE\r\n\tTYPE=OPTIONS; OV=10000\r\n\tTYPE=TABLE\r\n"
         "\t\tTYPE=COLUMN; TITLE=N; VALUE=NUM; ALIGN=R\r\n"
         "\t\tTYPE=COLUMN; TITLE=Кв.; VALUE=PROPERTY; FILTER=FLAT\r\n"
         "\t\tTYPE=COLUMN; TITLE=T1; VALUE=BINDATA; FILTER=T1; ALIGN=R\r\n"
         "\t\tTYPE=COLUMN; TITLE=T2; VALUE=BINDATA; FILTER=T2; ALIGN=L\r\n"
         "\t\tTYPE=COLUMN; TITLE=%N %Y; VALUE=BINDATA; FILTER=SUM; M=4; Y=2011\r\n"
         "\t\tTYPE=COLUMN; TITLE=Сутки; VALUE=BINDATA; FILTER=SUM/D; M=-1\r\n"
         "\t\tTYPE=COLUMN; TITLE=P; VALUE=BINDATA; FILTER=POWER\r\n"
         "\t\tTYPE=COLUMN; TITLE=Часы; VALUE=BINDATA; FILTER=TIMEDATE\r\n"
         "\t\tTYPE=COLUMN; TITLE=Реле; VALUE=BINDATA; FILTER=RELAY_STATE\r\n"
         "\t\tTYPE=COLUMN; TITLE=T1+T2; VALUE=CALC; FILTER=C+D\r\n"
         "\t\tTYPE=COLUMN; TITLE=%; VALUE=CALC; FILTER=C * 100 / (F + 1); PREC=1\r\n"
         "\t\tTYPE=COLUMN; TITLE=Баланс; VALUE=BALANCE; FILTER=J\r\n";
    return Utf8ToCp1251(t);
}

const std::string& TaskBytes() {
    static const std::string bytes = LargeTaskBytes();
    return bytes;
}

const std::string& MailboxBytes() {
    static const std::string bytes = MailboxTaskBytes();
    return bytes;
}

void Load(Task& task, const std::string& bytes = TaskBytes()) {
    InstallTrees(task, ReadTaskSections(TaskFileLines(bytes), {}));
    for (const char* type : {"PLC_I_METER", "MAILBOX", "BALANCE"}) {
        int counter = 0;
        task.ObjectsRoot->CountNodesOfType(type, counter);
    }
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

// Parsing alone, the mailbox task.
void BM_LoadMailboxTask(benchmark::State& state) {
    for (auto _ : state) {
        Task task;
        Load(task, MailboxBytes());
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
    explicit Fixture(const std::string& bytes = TaskBytes()) {
        SetUpEngine(app);
        Load(app.task, bytes);
    }
};

// BuildTable as a task load runs it: columns, cells, then its own RecalcTable (CALC and BALANCE
// columns).
void BM_BuildTable(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        BuildTable(f.env);
        benchmark::DoNotOptimize(f.table.Rows.data());
    }
    state.counters["rows"] = f.table.RowCount() - DataTable::kHeaderRows;
    state.counters["columns"] = f.table.ColumnCount();
}

// The same followed by a second RecalcTable, which reads every cell text and row object back:
// the stricter figure.
void BM_BuildTableAndRecalc(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        BuildTable(f.env);
        RecalcTable(f.env);
        benchmark::DoNotOptimize(f.table.Rows.data());
    }
}

// 20,000 mailboxes x 4 stored answers: cells decoded, CALC and BALANCE columns, then a second,
// whole RecalcTable (the stricter figure).
void BM_BuildMailboxTable(benchmark::State& state) {
    Fixture f(MailboxBytes());
    for (auto _ : state) {
        BuildTable(f.env);
        RecalcTable(f.env);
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
BENCHMARK(BM_BuildTableAndRecalc)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RecalcTable)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadMailboxTask)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BuildMailboxTable)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's CPU time per iteration (the median when repeated: the machine may be
// shared) for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration && !cpu_.count(name)) {
                cpu_[name] = run.GetAdjustedCPUTime();
            } else if (median) {
                cpu_[name] = run.GetAdjustedCPUTime();
            }
        }
    }

    void PrintRatio(const char* what, const char* part, const char* whole, double target) const {
        const auto p = cpu_.find(part), w = cpu_.find(whole);
        if (p == cpu_.end() || w == cpu_.end() || w->second <= 0) return;
        const double ratio = p->second / w->second;
        std::printf("%-56s %5.2fx (target <= %.0fx: %s)\n", what, ratio, target,
                    ratio <= target ? "met" : "NOT met");
    }

  private:
    std::map<std::string, double> cpu_;
};

}  // namespace
}  // namespace zentyl

int main(int argc, char** argv) {
    zentyl::UseHeapForLargeTasks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zentyl::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nCPU time ratios:\n");
    reporter.PrintRatio("BuildTable (its RecalcTable included) / load from file", "BM_BuildTable",
                        "BM_LoadTaskFile", 2);
    reporter.PrintRatio("BuildTable + a second RecalcTable / load from file",
                        "BM_BuildTableAndRecalc", "BM_LoadTaskFile", 2);
    reporter.PrintRatio("BuildTable + a second RecalcTable / parse", "BM_BuildTableAndRecalc",
                        "BM_LoadTask", 2);
    reporter.PrintRatio("mailbox BuildTable + a second RecalcTable / parse", "BM_BuildMailboxTable",
                        "BM_LoadMailboxTask", 2);
    return 0;
}
