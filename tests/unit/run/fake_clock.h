#pragma once
#include "core/platform/clock.h"

namespace zentyl::testing {

// A clock the test sets and advances; Sleep only moves it on.
class FakeClock : public Clock {
  public:
    explicit FakeClock(CalendarTime start = {2024, 3, 1, 9, 5, 7, 0})
        : now_(DateTime::FromCalendar(start)) {}
    std::int64_t MonotonicMs() override { return monotonic_; }
    DateTime Now() override { return now_; }
    void Sleep(int ms) override { Advance(ms); }

    void Advance(std::int64_t ms) {
        monotonic_ += ms;
        now_ = now_ + DateTime::FromMilliseconds(static_cast<double>(ms));
    }
    void Set(CalendarTime c) { now_ = DateTime::FromCalendar(c); }

  private:
    std::int64_t monotonic_ = 0;
    DateTime now_;
};

}  // namespace zentyl::testing
