/*
 * Keeps a per-thread pointer to the innermost scope's own copy of the target time. Each scope
 * restores the pointer it found, so scopes must end in reverse order.
 */
#include "core/table/cell_context.h"

#include "core/platform/clock.h"

namespace zentyl {
namespace {
thread_local const DateTime* current_target = nullptr;
}  // namespace

TargetTimeScope::TargetTimeScope(DateTime target_time)
    : previous_(current_target), value_(target_time) {
    current_target = &value_;
}

TargetTimeScope::~TargetTimeScope() {
    current_target = previous_;
}

DateTime CurrentTargetTime() {
    return current_target ? *current_target : SystemClock().Now();
}

}  // namespace zentyl
