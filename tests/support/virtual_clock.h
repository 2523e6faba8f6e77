#pragma once
#include <cstdint>

#include "core/platform/clock.h"

namespace zentyl::testing {

// A clock that only moves when a test (or a fake waiting on it) advances it.
class VirtualClock : public Clock {
  public:
    std::int64_t MonotonicMs() override { return now_ms_; }
    DateTime Now() override {
        return start_ + DateTime::FromMilliseconds(static_cast<double>(now_ms_));
    }
    void Sleep(int ms) override { Advance(ms); }

    void Advance(std::int64_t ms) {
        if (ms > 0) now_ms_ += ms;
    }
    void AdvanceTo(std::int64_t ms) {
        if (ms > now_ms_) now_ms_ = ms;
    }

  private:
    std::int64_t now_ms_ = 0;
    DateTime start_ = DateTime::FromCalendar({2026, 1, 15, 9, 5, 7, 0});
};

}  // namespace zentyl::testing
