/*
 * Runs sequences of tasks through RunAutoMode on a virtual clock and checks what was loaded and
 * run, at which instant, and with which exit code. The hooks made by the fixture take the place of
 * the program: loading sets the current task, and the read-only check and the run then look up
 * that task in the fixture's maps. Waits go through a pump that moves the clock and throws once a
 * stop is requested. The hooks and the pump share one RunState, so a stop can come from either
 * side.
 */
#include "core/run/auto_mode.h"

#include <gtest/gtest.h>

#include <map>

#include "core/exchange/session_errors.h"
#include "tests/support/virtual_clock.h"

namespace zentyl::testing {
namespace {

// Waits on the virtual clock; a stop "pressed" at a set instant raises ECancelledByUser.
class ClockPump : public Pump {
  public:
    ClockPump(VirtualClock& clock, RunState& state) : clock_(clock), state_(state) {}
    // A negative value means no stop; 0 would stop at the first wait.
    std::int64_t StopAt = -1;
    void PumpWait(int ms) override {
        clock_.Advance(ms);
        // The clock first moves on by the whole wait, so a stop is noticed at the end of the step
        // that reaches StopAt. The flag is tested separately, so a stop requested elsewhere ends
        // the wait too.
        if (StopAt >= 0 && clock_.MonotonicMs() >= StopAt) state_.RequestStop();
        if (state_.StopRequested) throw ECancelledByUser();
    }

  private:
    VirtualClock& clock_;
    RunState& state_;
};

// A program's side of auto mode: which files exist, which are read-only, what a run does.
struct AutoModeTest : ::testing::Test {
    VirtualClock clock;
    RunState state;
    ClockPump pump{clock, state};
    // The value tells whether the task is read-only; a name not in the map fails to load.
    std::map<std::string, bool> files = {{"a.dat", false}, {"ro.dat", true}, {"b.dat", false}};
    std::map<std::string, RunOutcome> outcomes;
    std::map<std::string, int> protocol_errors;
    std::string loaded;
    std::vector<std::string> events;
    int manual = 0;

    AutoModeHooks Hooks() {
        AutoModeHooks h;
        h.LoadTask = [this](const std::string& p) {
            // The attempt is recorded before it can fail, and loaded changes only on success. A
            // sequence that still ran after a failed load would therefore show a second run of the
            // previous task.
            events.push_back("load " + p + " @" + std::to_string(clock.MonotonicMs()));
            if (!files.count(p)) throw std::runtime_error("нет файла " + p);
            loaded = p;
            return true;
        };
        h.TaskReadOnly = [this] { return files[loaded]; };
        h.RunTask = [this] {
            events.push_back("run " + loaded + " @" + std::to_string(clock.MonotonicMs()));
            RunReport r;
            r.Outcome = outcomes.count(loaded) ? outcomes[loaded] : RunOutcome::Passed;
            r.ProtocolErrors = protocol_errors.count(loaded) ? protocol_errors[loaded] : 0;
            if (r.Outcome == RunOutcome::UserStop) state.AutoMode = false;
            return r;
        };
        h.HideToTray = [this] { events.push_back("tray"); };
        h.ManualControl = [this] { ++manual; };
        return h;
    }
    AutoModeResult Run(std::vector<std::string> params) {
        // Set for each call, as a stop clears it. The clock and events are not reset, so a second
        // Run in one test goes on from the earlier time.
        state.AutoMode = true;
        return RunAutoMode(params, state, pump, Hooks());
    }
};

TEST_F(AutoModeTest, LoadsPausesRunsAndLoadsAReadOnlyTaskWithoutRunningIt) {
    // The empty name is skipped, which leaves three tasks. By default 3000 ms pass between load
    // and run and 3000 after the run; ro.dat takes the same 6000 without being run.
    const AutoModeResult r = Run({"a.dat", "", "ro.dat", "b.dat"});
    EXPECT_EQ(events,
              (std::vector<std::string>{"load a.dat @0", "run a.dat @3000", "load ro.dat @6000",
                                        "load b.dat @12000", "run b.dat @15000"}));
    EXPECT_FALSE(r.Stopped);
    EXPECT_EQ(manual, 0);
    ASSERT_EQ(r.Tasks.size(), 3u);
    EXPECT_TRUE(r.Tasks[1].Loaded && r.Tasks[1].ReadOnly && !r.Tasks[1].Ran);
    EXPECT_EQ(AutoModeExitCode(r), 1) << "a task that was not run did not pass";
    EXPECT_EQ(AutoModeExitCode(Run({"a.dat", "b.dat"})), 0);
}

struct ExitCodeCase {
    const char* name;
    std::vector<std::string> params;
    int b_errors;          // error lines in b.dat's protocol
    RunOutcome b_outcome;  // how b.dat's run ends
    int exit_code;
};

class AutoModeExitCodes : public AutoModeTest,
                          public ::testing::WithParamInterface<ExitCodeCase> {};

// A run that passed but read nothing (every concentrator "не обнаружен") must not look like
// a full success to a timer or a script.
TEST_P(AutoModeExitCodes, TellTheOutcomesApart) {
    const ExitCodeCase& c = GetParam();
    protocol_errors["b.dat"] = c.b_errors;
    outcomes["b.dat"] = c.b_outcome;
    EXPECT_EQ(AutoModeExitCode(Run(c.params)), c.exit_code);
}

// A stop (2) outweighs a task that failed or was not run (1), which outweighs error lines in a
// passed run (3). In the last case the stop in b.dat's run ends the sequence, so ro.dat is not
// loaded.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoModeExitCodes,
    ::testing::Values(
        ExitCodeCase{"AllPassedCleanly", {"a.dat", "b.dat"}, 0, RunOutcome::Passed, 0},
        ExitCodeCase{"PassedWithProtocolErrors", {"a.dat", "b.dat"}, 2, RunOutcome::Passed, 3},
        ExitCodeCase{"ReadOnlyTaskOutweighsErrors", {"b.dat", "ro.dat"}, 2, RunOutcome::Passed, 1},
        ExitCodeCase{"AbortOutweighsErrors", {"a.dat", "b.dat"}, 2, RunOutcome::Aborted, 1},
        ExitCodeCase{"StopOutweighsAll", {"b.dat", "ro.dat"}, 2, RunOutcome::UserStop, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoModeTest, StopDuringThePauseAfterLoadingGoesToManualControlWithoutRunning) {
    // Falls inside the 3000 ms between load and run, so no run may be recorded.
    pump.StopAt = 1500;
    const AutoModeResult r = Run({"a.dat", "b.dat"});
    EXPECT_EQ(events, std::vector<std::string>{"load a.dat @0"});
    EXPECT_TRUE(r.Stopped);
    EXPECT_FALSE(state.AutoMode);
    EXPECT_EQ(manual, 1);
    EXPECT_EQ(AutoModeExitCode(r), 2);
}

TEST_F(AutoModeTest, UserStopOfARunEndsTheSequenceAtOnce) {
    outcomes["a.dat"] = RunOutcome::UserStop;
    const AutoModeResult r = Run({"a.dat", "b.dat"});
    EXPECT_EQ(events, (std::vector<std::string>{"load a.dat @0", "run a.dat @3000"}));
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(manual, 1);
}

TEST_F(AutoModeTest, AnAbortedRunGoesOnWithTheNextTask) {
    outcomes["a.dat"] = RunOutcome::Aborted;
    const AutoModeResult r = Run({"a.dat", "b.dat"});
    EXPECT_EQ(events.size(), 4u);
    EXPECT_FALSE(r.Stopped);
    EXPECT_EQ(AutoModeExitCode(r), 1);
}

TEST_F(AutoModeTest, HiddenStartRunsWithoutPauses) {
    state.StartMinimised = true;
    const AutoModeResult r = Run({"a.dat", "b.dat"});
    EXPECT_EQ(events, (std::vector<std::string>{"tray", "load a.dat @0", "run a.dat @0",
                                                "load b.dat @0", "run b.dat @0"}));
    EXPECT_FALSE(r.Stopped);
}

TEST_F(AutoModeTest, ATaskThatCannotBeLoadedIsSkippedNotReplacedByThePreviousOne) {
    const AutoModeResult r = Run({"a.dat", "missing.dat", "b.dat"});
    // No time passes after the failed load: b.dat is loaded at the same 6000.
    EXPECT_EQ(events, (std::vector<std::string>{"load a.dat @0", "run a.dat @3000",
                                                "load missing.dat @6000", "load b.dat @6000",
                                                "run b.dat @9000"}));
    ASSERT_EQ(r.Tasks.size(), 3u);
    EXPECT_FALSE(r.Tasks[1].Loaded);
    EXPECT_EQ(r.Tasks[1].LoadError, "нет файла missing.dat");
    EXPECT_EQ(AutoModeExitCode(r), 1);
}

TEST_F(AutoModeTest, HeadlessSequenceWithoutPausesStillSeesAStopBetweenTasks) {
    AutoModeHooks h = Hooks();
    h.ManualControl = nullptr;
    // The copy is needed because h.RunTask is replaced next; calling it from inside its
    // replacement would never end.
    const auto run = h.RunTask;
    h.RunTask = [&] {
        state.RequestStop();  // Ctrl+C while the results were being stored
        return run();
    };
    state.AutoMode = true;
    // With no pause before the run, and a run that reports Passed and leaves AutoMode set, the
    // stop flag alone has to keep b.dat from being loaded.
    const AutoModeResult r = RunAutoMode({"a.dat", "b.dat"}, state, pump, h, {0, 100});
    EXPECT_EQ(events, (std::vector<std::string>{"load a.dat @0", "run a.dat @0"}));
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(AutoModeExitCode(r), 2);
}

}  // namespace
}  // namespace zentyl::testing
