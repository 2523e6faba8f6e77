/*
 * Gives the run tests a task loaded from a file in a temporary folder and a driver over a virtual
 * clock, a scripted user interface and the fixture's own state. SetUp writes and loads the task; a
 * test then sets hooks, answers or the clock, calls MakeDriver, and reads the results from the
 * same members, since the driver works on them.
 */
#pragma once
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "core/model/launch_history.h"
#include "core/model/task_reader.h"
#include "core/run/run_driver.h"
#include "tests/support/cursor_ui.h"
#include "tests/support/virtual_clock.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl::testing {

// Answers the changed-file question with a set answer and remembers what it was asked; counts
// the cursor calls.
class ScriptedUi : public CursorCounting<Ui> {
  public:
    UiAnswer Answer = UiAnswer::No;
    std::vector<std::string> Questions;
    UiAnswer AskYesNoCancel(const std::string& text) override {
        Questions.push_back(text);
        return Answer;
    }
    void ShowInformation(const std::string&) override {}
    void SetProgressText(const std::string&) override {}
    void SetProgressPosition(int) override {}
    // Captions of the oscilloscope windows open now.
    std::vector<std::string> ScopeWindows;
    void OpenScopeWindow(const std::string& caption, std::span<const int>) override {
        ScopeWindows.push_back(caption);
    }
    void CloseScopeWindows() override { ScopeWindows.clear(); }
};

// The tabs give the depth: one PLC-I concentrator with one meter below it.
inline constexpr const char* kSmallTask =
    "OBJECTS\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF\n"
    "\t\tTYPE=PLC_I_METER; ADDR=5\n"
    "INTERFACE\n"
    "LOG\n"
    "\told line\n";

// A task file in a fresh folder, loaded, with a driver over fakes.
class RunDriverTest : public TempDirTest {
  protected:
    // The base class goes first: its folder has to be ready before Put writes into it.
    void SetUp() override {
        TempDirTest::SetUp();
        Put("demo.dat", kSmallTask);
        Load();
    }
    void Load() {
        task.TaskDir = dir_;
        task.TaskFileName = "demo.dat";
        // Hides the ByteCounters member of the same name within this method.
        const auto bytes = ReadTaskFileBytes(task.TaskPath());
        InstallTrees(task, ReadTaskSections(TaskFileLines(bytes), dir_));
        // A run compares this time with the file's own to notice a change by another program;
        // tests imitate one by moving it back 5 seconds.
        task.TaskFileAge = std::filesystem::last_write_time(task.TaskPath());
        history = ReadLaunchHistory(dir_);
        // Is 1 after SetUp, so tests subtract 1 to count reloads.
        ++loads;
    }
    RunDriver MakeDriver() {
        return RunDriver(
            RunContext{task, log, bytes, clock, ui, state, gate_mode, history, "Zentyl Rev.0.1"},
            hooks);
    }
    bool LogHas(std::string_view text) const {
        for (const auto& line : log.Lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // Members are built in the order they are declared: log takes clock and bytes and has to
    // follow them.
    VirtualClock clock;
    ByteCounters bytes;
    RunLog log{clock, bytes};
    ScriptedUi ui;
    RunState state;
    bool gate_mode = false;
    Task task;
    std::vector<std::string> history;
    RunHooks hooks;
    int loads = 0;
};

}  // namespace zentyl::testing
