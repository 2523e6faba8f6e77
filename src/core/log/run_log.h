#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/clock.h"

namespace zentyl {

enum LogLevel { LogWarning = 0, LogError = 1, LogInfo = 2 };

// Bytes received from and sent to the channel since the start of the current run. Written by
// the channel I/O (possibly on a worker thread), read by the protocol prefix and the status bar.
struct ByteCounters {
    std::atomic<std::int64_t> TotalReceived{0};
    std::atomic<std::int64_t> TotalSent{0};
    void Reset() {
        TotalReceived = 0;
        TotalSent = 0;
    }
};

// The run protocol: numbered, marked, counted lines. The log lives here; windows and the
// command-line program only display what it reports through OnLine / OnCleared.
class RunLog {
  public:
    RunLog(Clock& clock, const ByteCounters& counters) : clock_(clock), counters_(counters) {}

    void LogMessage(std::string_view text, int level);
    void ClearLog();
    // Appends one raw line (no prefix, no counting).
    void AddLogLine(std::string_view text);
    // Replaces the protocol with stored lines (a task load shows the stored protocol).
    void SetLines(std::vector<std::string> lines);
    // The end-of-run summary; appends the durations to run_synopsis.
    void LogRunSummary(DateTime data_time, DateTime gsm_duration, std::string& run_synopsis);

    const std::vector<std::string>& Lines() const { return lines_; }
    int MessageCount() const { return message_count_; }
    int WarningCount() const { return warning_count_; }
    int ErrorCount() const { return error_count_; }
    DateTime LastLogTime() const { return last_log_time_; }
    const std::string& LastLogText() const { return last_log_text_; }
    // "Таймер: " + the time since the last log activity.
    std::string TimerText() const;
    // While the timer is off the panel keeps the value it showed last.
    bool TimerRunning() const { return timer_running_; }

    // Called for every line added to the protocol, in order.
    std::function<void(const std::string& line)> OnLine;
    // Called when the protocol was emptied or replaced as a whole.
    std::function<void()> OnCleared;

  private:
    void Append(std::string line);
    std::string Prefix() const;

    Clock& clock_;
    const ByteCounters& counters_;
    std::vector<std::string> lines_;
    int message_count_ = 0;
    int warning_count_ = 0;
    int error_count_ = 0;
    DateTime last_log_time_;
    std::string last_log_text_;
    bool timer_running_ = false;
};

}  // namespace zentyl
