#pragma once
#include <cstdint>

#include "core/platform/date_time.h"

namespace zentyl {

// Time as the core sees it: a monotonic millisecond counter for timeouts, the local wall clock
// for protocol lines, stamps and file names, and plain (non-interruptible) sleeps.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t MonotonicMs() = 0;
    virtual DateTime Now() = 0;
    virtual void Sleep(int ms) = 0;
};

// The real clock of the machine (std::chrono), usable by every program and by tests that
// talk to real ports.
Clock& SystemClock();

}  // namespace zentyl
