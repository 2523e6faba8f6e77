/*
 * Provides one shared clock for intervals, local date and time, and sleeping.
 */
#include <chrono>
#include <thread>

#include "core/platform/clock.h"

namespace zentyl {
namespace {

class RealClock : public Clock {
  public:
    std::int64_t MonotonicMs() override {
        using namespace std::chrono;
        // Steady time never runs backwards or follows changes to the system time, so differences
        // between two readings stay usable.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    DateTime Now() override { return LocalDateTime(std::chrono::system_clock::now()); }

    void Sleep(int ms) override {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

}  // namespace

Clock& SystemClock() {
    static RealClock clock;
    return clock;
}

}  // namespace zentyl
