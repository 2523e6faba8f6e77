#pragma once
// Which part of the trace the oscilloscope shows: the zoom in both directions, the visible
// corner of the whole trace (the virtual image), and the navigator's eight buttons that change
// them.
#include <array>
#include <optional>

namespace zentyl {

// The plot: 512 x 260 pixels; the trace is drawn in its rows 30 .. 229.
inline constexpr int kPlotWidth = 512;
inline constexpr int kPlotHeight = 260;
inline constexpr int kTraceTop = 30;
inline constexpr int kTraceHeight = kPlotHeight - 60;
// The navigator: 168 x 168 pixels, the whole trace in its overview square.
inline constexpr int kNavigatorSize = 168;
inline constexpr int kOverviewLeft = 20;
inline constexpr int kOverviewTop = 20;
inline constexpr int kOverviewSize = 128;
inline constexpr int kButtonSize = 16;

enum class ScopeButton {
    ShiftLeft,
    MinusX,
    PlusX,
    ShiftRight,
    ShiftTop,
    PlusY,
    MinusY,
    ShiftBottom
};
inline constexpr int kScopeButtons = 8;
// A button's state is also the offset of its picture among its three.
enum ButtonState { kButtonNormal = 0, kButtonDisabled = 1, kButtonHighlighted = 2 };

struct ButtonPlace {
    int x = 0;
    int y = 0;
};
// Top-left corners in the navigator, in ScopeButton order.
inline constexpr std::array<ButtonPlace, kScopeButtons> kButtonPlaces = {
    {{51, 150}, {68, 150}, {85, 150}, {102, 150}, {150, 52}, {150, 68}, {150, 84}, {150, 100}}};

class ScopeView {
  public:
    // 2^ZoomX samples per pixel column (0 or 1); the whole height is 4096 / 2^ZoomY pixels
    // (0 .. 5).
    int ZoomX() const { return zoom_x_; }
    int ZoomY() const { return zoom_y_; }
    int ViewX() const { return view_x_; }
    int ViewY() const { return view_y_; }
    int SamplesPerPixel() const { return 1 << zoom_x_; }
    int VirtualWidth() const;
    int VirtualHeight() const;
    // Disabled when the button cannot change the view any further; otherwise highlighted when
    // it was the one used last.
    ButtonState State(ScopeButton button) const;

    // The button under a navigator point, if any.
    static std::optional<ScopeButton> ButtonAt(int x, int y);
    static bool InOverview(int x, int y);

    // A press on a button. A disabled button does nothing; false then.
    bool Press(ScopeButton button);
    // Centres the view on a point of the navigator's overview square.
    void CentreOn(int x, int y);

  private:
    bool AtLimit(ScopeButton button) const;
    void ClampView();

    // At the start the whole trace fits: only zooming in is possible.
    int zoom_x_ = 1;
    int zoom_y_ = 5;
    int view_x_ = 0;
    int view_y_ = 0;
    std::optional<ScopeButton> last_used_;
};

}  // namespace zentyl
