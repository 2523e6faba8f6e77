#pragma once
// The oscilloscope without its window: the capture shown, the view, the two time markers and
// the frequency marker, the readouts and the spectrum, and what each mouse action does to them.
// The window paints the pictures this produces and passes the mouse on.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/signal/capture.h"
#include "core/signal/scope_view.h"
#include "core/signal/spectrum.h"

namespace zentyl {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kTraceColour{255, 255, 0};
inline constexpr Rgb kLeftMarkerColour{0, 255, 0};
inline constexpr Rgb kRightMarkerColour{255, 0, 0};
inline constexpr Rgb kFreqMarkerColour{255, 255, 255};
inline constexpr Rgb kSpectrumColour{160, 160, 164};
inline constexpr Rgb kNavigatorColour{172, 168, 153};
inline constexpr Rgb kViewFrameColour{255, 0, 0};

struct PlotPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PlotPoint&) const = default;
};

struct PlotText {
    int x = 0;  // left edge
    int y = 0;  // top edge
    Rgb colour;
    std::string text;
};

struct PlotLine {
    int x = 0;  // vertical, from kTraceTop to kPlotHeight - kTraceTop
    Rgb colour;
};

// The plot's picture on a black ground, in plot pixels.
struct PlotPicture {
    std::vector<PlotPoint> trace;     // yellow polyline, clipped to the trace band
    std::vector<PlotPoint> spectrum;  // grey polyline
    std::vector<PlotLine> markers;
    std::vector<PlotText> texts;
    PlotPoint time_icon;  // where the icon in front of the time between the markers goes
};

struct PlotRect {
    int left = 0;
    int top = 0;
    int right = 0;   // exclusive
    int bottom = 0;  // exclusive
    bool operator==(const PlotRect&) const = default;
};

// The navigator's picture: grey ground, black overview square.
struct NavigatorPicture {
    std::vector<PlotPoint> trace;  // yellow polyline, clipped to the overview square
    PlotRect frame;                // red outline of the part the plot shows
    std::array<ButtonState, kScopeButtons> buttons{};
};

struct ScopeMarker {
    int x = 0;
    bool active = false;  // time markers: grabbed; the frequency marker: shown
};

class ScopePlot {
  public:
    ScopePlot();

    // A new capture (also restores nothing else: view and markers stay).
    void LoadSamples(std::span<const int, kCaptureSamples> samples);
    const CaptureSamples& Samples() const { return samples_; }
    const ScopeView& View() const { return view_; }

    // Left mouse button on the plot (x in plot pixels).
    void PressPlot(int x);
    void MovePlot(int x);
    void ReleasePlot();
    // Left mouse button on the navigator (navigator pixels). False when nothing changed.
    bool PressNavigator(int x, int y);
    bool MoveNavigator(int x, int y);

    const ScopeMarker& MarkLeft() const { return left_; }
    const ScopeMarker& MarkRight() const { return right_; }
    const ScopeMarker& MarkFreq() const { return freq_; }
    // Sample indices under the time markers.
    int LeftSample() const;
    int RightSample() const;
    int RmsMillivolts() const;
    // The spectrum of the stretch between the markers. Only asks: the result is cached and
    // computed again when the stretch (markers, zoom, shift, samples) has changed since.
    const Spectrum& CurrentSpectrum() const;

    PlotPicture Plot();
    NavigatorPicture Navigator() const;

  private:
    void MoveGrabbed(int x);
    void AddReadouts(PlotPicture& picture);

    CaptureSamples samples_{};
    ScopeView view_;
    ScopeMarker left_{10, false};
    ScopeMarker right_{kPlotWidth - 10, false};
    ScopeMarker freq_{kPlotWidth / 2, false};
    std::optional<int> last_x_;  // where the button went down or last moved, while held

    // The cache of CurrentSpectrum: the stretch the spectrum was computed for (left sample,
    // right sample, zoom, capture number), the spectrum and its bars.
    struct Stretch {
        int from = -1;
        int to = -1;
        int zoom_x = -1;
        unsigned capture = 0;
        bool operator==(const Stretch&) const = default;
    };
    mutable Stretch spectrum_of_;
    unsigned capture_ = 1;
    mutable Spectrum spectrum_;
    mutable std::vector<int> bars_;
};

}  // namespace zentyl
