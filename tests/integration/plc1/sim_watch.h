#pragma once
// What a test sees of an in-process simulated network besides its answers: a wall clock that
// stands still unless the test moves it, so two networks report the same readings, and every
// request the simulator heard.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/date_time.h"
#include "sim/sim_network.h"

namespace zentyl::testing {

class SimWatch {
  public:
    explicit SimWatch(DateTime start = DateTime::FromCalendar({2026, 3, 14, 10, 7, 0, 0}))
        : start_(start) {}

    // Options for SimNetwork::Start...; the watch must outlive the network.
    sim::SimOptions Options() {
        sim::SimOptions options;
        options.wall = [this] {
            return DateTime(start_.Days() + static_cast<double>(seconds_.load()) / 86400.0);
        };
        options.trace = [this](const std::string& line) {
            const std::lock_guard<std::mutex> lock(mutex_);
            trace_.push_back(line);
        };
        return options;
    }
    // Moves the simulator's clock on.
    void Advance(std::int64_t seconds) { seconds_ += seconds; }

    // Requests heard with this command code (two upper-case hexadecimal digits).
    int Heard(const std::string& code) {
        const std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const std::string& line : trace_) {
            // "line1 <- CRC-HEADER-PAYLOAD-SUM -> ...": the payload starts with the code.
            const std::size_t start = line.find("<- ");
            if (start == std::string::npos) continue;
            const std::size_t header = line.find('-', start + 3);
            const std::size_t payload = line.find('-', header + 1);
            n += payload != std::string::npos && line.compare(payload + 1, 2, code) == 0;
        }
        return n;
    }
    void Forget() {
        const std::lock_guard<std::mutex> lock(mutex_);
        trace_.clear();
    }

  private:
    DateTime start_;
    std::atomic<std::int64_t> seconds_{0};
    std::mutex mutex_;
    std::vector<std::string> trace_;
};

}  // namespace zentyl::testing
