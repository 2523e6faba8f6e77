// A whole table from random task text: building, computed columns, balances, not-found
// mailboxes, the text form and the ASQ lines must never fault.
#include <fuzzer/FuzzedDataProvider.h>

#include "core/model/task_reader.h"
#include "core/platform/clock.h"
#include "core/platform/ui.h"
#include "core/table/asq_export.h"
#include "core/table/cell_routines.h"
#include "core/table/table_builder.h"
#include "core/table/table_text.h"

namespace {

// Feeds one fuzzed task through the reader, the table builder and both exports. The first bytes
// become two info entries and the rest is the task text; a task the reader rejects ends the run
// early. Results are discarded, so only a crash or an escaping exception counts as a failure. The
// fixed clock makes an input replay the same way.
class StillClock : public zentyl::Clock {
  public:
    std::int64_t MonotonicMs() override { return 0; }
    zentyl::DateTime Now() override {
        return zentyl::DateTime::FromCalendar({2011, 4, 15, 10, 0, 0, 0});
    }
    void Sleep(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zentyl;
    // The static initializer registers the routines once per process, however many inputs follow.
    static const bool registered = (RegisterTableCellRoutines(), true);
    (void)registered;
    FuzzedDataProvider in(data, size);
    Task task;
    task.InfoEntries.push_back(in.ConsumeRandomLengthString(32));
    task.InfoEntries.push_back(in.ConsumeRandomLengthString(32));
    try {
        InstallTrees(task, ReadTaskSections(TaskFileLines(in.ConsumeRemainingBytesAsString()), {}));
    } catch (const TaskReadError&) {
        return 0;
    }
    DataTable table;
    HeadlessUi ui;
    StillClock clock;
    TCalculator calculator;
    TableEnv env{table, task, ui, clock, calculator, {}};
    BuildTable(env);
    TableText(table);
    AsqLines(task, clock.Now());
    return 0;
}
