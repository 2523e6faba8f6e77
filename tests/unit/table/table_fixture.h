#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/model/codepage.h"
#include "core/model/task_reader.h"
#include "core/platform/clock.h"
#include "core/platform/ui.h"
#include "core/table/cell_routines.h"
#include "core/table/table_builder.h"

namespace zentyl::testing {

// A wall clock standing still at a chosen moment.
class FixedClock : public Clock {
  public:
    std::int64_t MonotonicMs() override { return 0; }
    DateTime Now() override { return now; }
    void Sleep(int) override {}
    DateTime now = DateTime::FromCalendar({2011, 3, 15, 14, 5, 9, 0});
};

// Keeps what the core showed: progress texts, information messages, the clipboard.
class RecordingUi : public HeadlessUi {
  public:
    void SetProgressText(const std::string& text) override { progress_texts.push_back(text); }
    void ShowInformation(const std::string& text) override { messages.push_back(text); }
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    std::vector<std::string> progress_texts;
    std::vector<std::string> messages;
    std::string clipboard;
};

// A task read from task-file text (UTF-8 here, Windows-1251 as a file), with the table built
// from it on demand.
struct TableFixture {
    Task task;
    DataTable table;
    FixedClock clock;
    RecordingUi ui;
    TCalculator calculator;
    TableEnv env{table, task, ui, clock, calculator, {}};

    explicit TableFixture(std::string_view task_text = {}) {
        RegisterTableCellRoutines();
        if (!task_text.empty()) Load(task_text);
    }
    void Load(std::string_view task_text) {
        InstallTrees(task, ReadTaskSections(TaskFileLines(Utf8ToCp1251(task_text)), {}));
        for (const char* type : {"PLC_I_METER", "MAILBOX", "BALANCE"}) {
            int counter = 0;
            task.ObjectsRoot->CountNodesOfType(type, counter);
        }
        task.DataTime = clock.now;
    }
    void Build() { BuildTable(env); }
};

}  // namespace zentyl::testing
