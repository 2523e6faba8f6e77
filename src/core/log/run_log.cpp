/*
 * Builds the run protocol in memory and reports each change through the callbacks. LogMessage
 * turns text into numbered, time-stamped lines and passes them to Append, which stores a line
 * before OnLine sees it; AddLogLine takes the same path without prefix or counting. ClearLog and
 * SetLines change the whole list and fire OnCleared instead. ClearLog starts the timer that
 * LogRunSummary stops.
 */
#include "core/log/run_log.h"

#include "core/model/text.h"

namespace zentyl {

std::string RunLog::Prefix() const {
    const CalendarTime now = clock_.Now().ToCalendar();
    std::string p;
    p.reserve(48);
    p += PadDecimal(message_count_, 5);
    p += ": i/o ";
    p += PadDecimal(counters_.TotalReceived.load(), 6);
    p += ':';
    p += PadDecimal(counters_.TotalSent.load(), 6);
    p += " (";
    p += PadDecimal(now.hour, 2);
    p += ':';
    p += PadDecimal(now.minute, 2);
    p += ':';
    p += PadDecimal(now.second, 2);
    p += "): ";
    return p;
}

void RunLog::Append(std::string line) {
    lines_.push_back(std::move(line));
    if (OnLine) OnLine(lines_.back());
}

void RunLog::LogMessage(std::string_view text, int level) {
    const bool separator = text == " ";
    // A single blank is a separator: a repeat is dropped before it can change the log time.
    if (separator && last_log_text_ == " ") return;
    for (const std::string& line : SplitLines(text)) {
        if (line.empty()) continue;
        // A separator does not advance the number, so its prefix repeats the current one.
        if (!separator) ++message_count_;
        std::string out = Prefix();
        if (level == LogWarning) {
            ++warning_count_;
            out += "ПРЕДУПРЕЖДЕНИЕ ... ";
        } else if (level == LogError) {
            ++error_count_;
            out += "ОШИБКА ... ";
        }
        out += line;
        Append(std::move(out));
    }
    last_log_time_ = clock_.Now();
    last_log_text_ = std::string(text);
}

void RunLog::ClearLog() {
    lines_.clear();
    message_count_ = warning_count_ = error_count_ = 0;
    last_log_time_ = clock_.Now();
    timer_running_ = true;
    if (OnCleared) OnCleared();
}

void RunLog::AddLogLine(std::string_view text) {
    Append(std::string(text));
}

void RunLog::SetLines(std::vector<std::string> lines) {
    // The counters and the timer keep their values; only the lines are replaced.
    lines_ = std::move(lines);
    if (OnCleared) OnCleared();
}

std::string RunLog::TimerText() const {
    return "Таймер: " + FormatLongTime(clock_.Now() - last_log_time_);
}

void RunLog::LogRunSummary(DateTime data_time, DateTime gsm_duration, std::string& run_synopsis) {
    timer_running_ = false;
    last_log_time_ = clock_.Now();
    LogMessage(" ", LogInfo);
    const std::string total = FormatLongTime(clock_.Now() - data_time);
    LogMessage("Общая продолжительность: " + total, LogInfo);
    run_synopsis += "\t" + total;
    if (gsm_duration.Days() != 0.0) {
        const std::string gsm = FormatLongTime(gsm_duration);
        LogMessage("Продолжительность GSM-соединений: " + gsm, LogInfo);
        run_synopsis += "\t" + gsm;
    }
    // The count is read before LogMessage counts this line: after 7 messages it says 7 and is
    // itself number 8.
    LogMessage("Сообщений: " + IntToStr(message_count_), LogInfo);
    LogMessage("Предупреждений: " + IntToStr(warning_count_), LogInfo);
    LogMessage("Ошибок: " + IntToStr(error_count_), LogInfo);
}

}  // namespace zentyl
