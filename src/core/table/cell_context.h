#pragma once
#include "core/platform/date_time.h"

namespace zentyl {

// The cell routines are plain (row, column) routines; the one datum they need beyond their
// objects is the table's target time. The table sets it for the routines it calls through this
// scope (nesting restores the outer value).
class TargetTimeScope {
  public:
    explicit TargetTimeScope(DateTime target_time);
    ~TargetTimeScope();
    TargetTimeScope(const TargetTimeScope&) = delete;
    TargetTimeScope& operator=(const TargetTimeScope&) = delete;

  private:
    const DateTime* previous_;
    DateTime value_;
};

// The target time of the innermost scope on this thread; outside any scope, the current local
// time.
DateTime CurrentTargetTime();

}  // namespace zentyl
