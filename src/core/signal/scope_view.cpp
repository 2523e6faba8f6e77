/*
 * Keeps the visible window inside the virtual image while buttons and clicks in the overview move
 * or zoom it. Press refuses a button at its limit, which keeps both zoom levels in range, then
 * changes zoom or corner and lets ClampView pull the corner back. CentreOn sets the corner
 * directly and ends in the same clamp. State uses the same limit test as Press, so a button drawn
 * as disabled is also one that does nothing.
 */
#include "core/signal/scope_view.h"

#include <algorithm>
#include <cmath>

#include "core/signal/capture.h"

namespace zentyl {

namespace {
constexpr int kShiftX = kPlotWidth / 5;    // 102
constexpr int kShiftY = kTraceHeight / 5;  // 40
constexpr int kHalfWidth = kPlotWidth / 2;
constexpr int kHalfHeight = kTraceHeight / 2;
constexpr int kMaxZoomY = 5;
}  // namespace

// Never narrower than the plot, so the upper bound in ClampView cannot drop below 0, as std::clamp
// requires.
int ScopeView::VirtualWidth() const {
    return std::max(kCaptureSamples >> zoom_x_, kPlotWidth);
}

// The zoom levels 0 .. 5 give 4096, 2048, 1024, 512, 256 and 200: the last would be 128 but is
// raised to the height of the trace band.
int ScopeView::VirtualHeight() const {
    return std::max((kFullScale + 1) >> zoom_y_, kTraceHeight);
}

std::optional<ScopeButton> ScopeView::ButtonAt(int x, int y) {
    if (InOverview(x, y)) return std::nullopt;
    for (int i = 0; i < kScopeButtons; ++i) {
        const ButtonPlace& p = kButtonPlaces[static_cast<std::size_t>(i)];
        // The right and lower edges are exclusive: the first button covers x 51 .. 66, so x = 67
        // hits none. The index doubles as the ScopeButton value, so kButtonPlaces must keep the
        // enum's order.
        if (x >= p.x && x < p.x + kButtonSize && y >= p.y && y < p.y + kButtonSize) {
            return static_cast<ScopeButton>(i);
        }
    }
    return std::nullopt;
}

bool ScopeView::InOverview(int x, int y) {
    return x >= kOverviewLeft && x < kOverviewLeft + kOverviewSize && y >= kOverviewTop &&
           y < kOverviewTop + kOverviewSize;
}

// Has to follow each change of zoom or corner, as the allowed range depends on the zoom.
void ScopeView::ClampView() {
    view_x_ = std::clamp(view_x_, 0, VirtualWidth() - kPlotWidth);
    view_y_ = std::clamp(view_y_, 0, VirtualHeight() - kTraceHeight);
}

bool ScopeView::AtLimit(ScopeButton button) const {
    using B = ScopeButton;
    switch (button) {
        case B::ShiftLeft:
            return view_x_ == 0;
        case B::ShiftRight:
            return view_x_ == VirtualWidth() - kPlotWidth;
        case B::ShiftTop:
            return view_y_ == 0;
        case B::ShiftBottom:
            return view_y_ == VirtualHeight() - kTraceHeight;
        case B::MinusX:
            return zoom_x_ == 0;
        case B::PlusX:
            return zoom_x_ == 1;
        case B::MinusY:
            return zoom_y_ == 0;
        case B::PlusY:
            return zoom_y_ == kMaxZoomY;
    }
    // Reached only by a value outside the enum, which then counts as disabled.
    return true;
}

ButtonState ScopeView::State(ScopeButton button) const {
    // The limit wins over the highlight, even for the button used last.
    if (AtLimit(button)) return kButtonDisabled;
    return last_used_ == button ? kButtonHighlighted : kButtonNormal;
}

bool ScopeView::Press(ScopeButton button) {
    if (AtLimit(button)) return false;
    using B = ScopeButton;
    switch (button) {
        case B::ShiftLeft:
            // May overshoot: from 40 a step of 102 gives -62, which ClampView turns into 0.
            view_x_ -= kShiftX;
            break;
        case B::ShiftRight:
            view_x_ += kShiftX;
            break;
        case B::ShiftTop:
            view_y_ -= kShiftY;
            break;
        case B::ShiftBottom:
            view_y_ += kShiftY;
            break;
        case B::MinusX:
            --zoom_x_;  // the trace doubles in width about the middle of the view
            // The middle column is doubled, then half a plot taken off again: view 0 has its
            // middle at 256, which moves to 512 and gives view 256.
            view_x_ = (kHalfWidth + view_x_) * 2 - kHalfWidth;
            break;
        case B::PlusX:
            ++zoom_x_;
            view_x_ = (kHalfWidth + view_x_) / 2 - kHalfWidth;
            break;
        case B::MinusY: {
            // Read before the zoom changes. The true ratio is needed because the step from level 5
            // to 4 is 200 to 256 and not a doubling: view 0 becomes 256 / 200 * 100 - 100 = 28.
            const int old_height = VirtualHeight();
            --zoom_y_;
            view_y_ = static_cast<int>(std::lround(static_cast<double>(VirtualHeight()) /
                                                   old_height * (kHalfHeight + view_y_))) -
                      kHalfHeight;
            break;
        }
        case B::PlusY:
            ++zoom_y_;
            // Halving also serves the step from 256 to 200, where the clamp leaves 0 as the only
            // position.
            view_y_ = (kHalfHeight + view_y_) / 2 - kHalfHeight;
            break;
    }
    ClampView();
    last_used_ = button;
    return true;
}

// Scales the point up to the virtual image and puts it mid-view: 64 rows below the square's top at
// height 4096 is row 2048, so the view starts at 1948. The highlighted button stays as it was.
void ScopeView::CentreOn(int x, int y) {
    view_x_ = static_cast<int>(std::lround(static_cast<double>(x - kOverviewLeft) * VirtualWidth() /
                                           kOverviewSize)) -
              kHalfWidth;
    view_y_ = static_cast<int>(std::lround(static_cast<double>(y - kOverviewTop) * VirtualHeight() /
                                           kOverviewSize)) -
              kHalfHeight;
    ClampView();
}

}  // namespace zentyl
