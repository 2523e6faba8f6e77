#pragma once
#include <functional>
#include <string>

#include "core/platform/ui.h"

namespace zentyl::testing {

// Counts the cursor calls of a Ui; OnCursor, when set, hears them in order: "[busy]" (the
// hourglass), "[starting]" (the arrow with the hourglass), "[normal]" (a restore).
template <class Base>
class CursorCounting : public Base {
  public:
    int Shown = 0;
    int Restored = 0;
    std::function<void(const std::string&)> OnCursor;
    void ShowBusyCursor(BusyKind kind) override {
        ++Shown;
        if (OnCursor) OnCursor(kind == BusyKind::AppStarting ? "[starting]" : "[busy]");
    }
    void RestoreCursor() override {
        ++Restored;
        if (OnCursor) OnCursor("[normal]");
    }
};

using CursorUi = CursorCounting<HeadlessUi>;

}  // namespace zentyl::testing
