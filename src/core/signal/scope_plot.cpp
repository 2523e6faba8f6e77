/*
 * Turns mouse actions into marker and view changes, and the current capture into drawable
 * pictures. Markers are kept in plot pixels and converted to sample indices through the view, so a
 * shift or zoom moves the stretch they enclose even when they stay still. The readouts and the
 * spectrum both work from that stretch. A drag runs press, move, release: the press decides which
 * marker follows the mouse, and the release lets go of it. Spectrum and bars are cached together
 * under a key of stretch, zoom and capture number.
 */
#include "core/signal/scope_plot.h"

#include <algorithm>
#include <cmath>

#include "core/model/text.h"
#include "core/signal/min_max.h"

namespace zentyl {

namespace {

constexpr int kGrabDistance = 5;  // a press this close to a time marker takes it
// In plot pixels, so the markers enclose at least 32 samples at one sample per pixel and 64 at
// two; the stretch between them is never empty.
constexpr int kMinMarkerGap = 32;
constexpr int kReadoutLine = kPlotHeight - 15;
constexpr int kSpectrumHeight = kPlotHeight - 65;
constexpr int kNavigatorSamplesPerColumn = kCaptureSamples / kOverviewSize;

// Maps 0 .. kFullScale onto 0 .. pixels, both ends included: full scale gives exactly `pixels`,
// zero gives 0.
int Scaled(int value, int pixels) {
    return static_cast<int>(std::lround(static_cast<double>(value) * pixels / kFullScale));
}

// Fixed-point text with halves rounded away from zero, as an operator reads "31.25" to one
// decimal; sample times are multiples of 3.125 and often end in such a half.
std::string Decimals(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return FormatFixed(std::round(v * scale) / scale, decimals);
}

// Takes a sample index or a difference of two: 10 samples are 31.25, shown as 31.3.
std::string Microseconds(int samples) {
    return Decimals(samples * kSamplePeriodUs, 1) + " мкс";
}

// Columns of (min, max) as a polyline: down each column, across to the next.
void AddColumns(std::vector<PlotPoint>& out, const std::vector<ColumnRange>& columns, int x0,
                int bottom, int height, int first, int last) {
    // Callers may pass a range that overhangs the columns, such as first = -1 at the left edge of
    // the trace; it is trimmed here.
    for (int i = std::max(first, 0); i <= last && i < static_cast<int>(columns.size()); ++i) {
        const ColumnRange& c = columns[static_cast<std::size_t>(i)];
        out.push_back({x0 + i, bottom - Scaled(c.min, height)});
        // Rows grow downwards, hence the subtraction from bottom. A column whose samples are all
        // equal needs just one point.
        if (c.max != c.min) out.push_back({x0 + i, bottom - Scaled(c.max, height)});
    }
}

}  // namespace

ScopePlot::ScopePlot() {
    samples_.fill(kEmptySample);
}

void ScopePlot::LoadSamples(std::span<const int, kCaptureSamples> samples) {
    std::copy(samples.begin(), samples.end(), samples_.begin());
    // The new number makes the cached spectrum stale even when markers, zoom and shift are
    // unchanged.
    ++capture_;
}

// With the marker at x = 10, two samples per pixel and no shift this is sample 20; at one sample
// per pixel and ViewX 256 it is sample 266.
int ScopePlot::LeftSample() const {
    return view_.SamplesPerPixel() * (view_.ViewX() + left_.x);
}

int ScopePlot::RightSample() const {
    return view_.SamplesPerPixel() * (view_.ViewX() + right_.x);
}

int ScopePlot::RmsMillivolts() const {
    return StretchRmsMillivolts(samples_, LeftSample(), RightSample());
}

// bars_ is valid only after this call, as it is refreshed together with the spectrum. The returned
// reference is to the cache, so a later call can change what it shows. The first call computes in
// every case, because the key starts at -1 and capture 0 while capture_ starts at 1.
const Spectrum& ScopePlot::CurrentSpectrum() const {
    const Stretch now{LeftSample(), RightSample(), view_.ZoomX(), capture_};
    if (!(now == spectrum_of_)) {
        // One sample per pixel selects the direct transform, two select the FFT; this is why the
        // zoom belongs to the key.
        spectrum_ = AmplitudeSpectrum(samples_, now.from, now.to, view_.ZoomX() == 0);
        bars_ = BarHeights(spectrum_.amplitude, kSpectrumHeight);
        spectrum_of_ = now;
    }
    return spectrum_;
}

// Both time markers stay inside the plot and at least kMinMarkerGap pixels apart, whether
// a press or a drag put them there.
void ScopePlot::MoveGrabbed(int x) {
    x = std::clamp(x, 1, kPlotWidth - 2);
    // The marker not held acts as a stop and is not pushed along: with the right one at 502, the
    // left one halts at 470.
    if (left_.active) left_.x = std::min(x, right_.x - kMinMarkerGap);
    if (right_.active) right_.x = std::max(x, left_.x + kMinMarkerGap);
}

void ScopePlot::PressPlot(int x) {
    last_x_ = x;
    // Everything left of the left marker counts as a grab too, and the marker jumps to the press;
    // the right side mirrors this. The two zones cannot meet, since the markers are at least 32
    // pixels apart and each zone reaches inwards by 5.
    if (x <= left_.x + kGrabDistance) {
        left_.active = true;
        MoveGrabbed(x);
    } else if (x >= right_.x - kGrabDistance) {
        right_.active = true;
        MoveGrabbed(x);
    } else {
        freq_.x = x;
        freq_.active = true;
    }
}

void ScopePlot::MovePlot(int x) {
    // last_x_ is set only while the button is down, so plain mouse movement does nothing here.
    if (!last_x_ || *last_x_ == x) return;
    last_x_ = x;
    if (left_.active || right_.active) {
        MoveGrabbed(x);
    } else if (left_.x < x && x < right_.x) {
        freq_.x = x;
        freq_.active = true;
    } else {
        freq_.active = false;
    }
}

void ScopePlot::ReleasePlot() {
    left_.active = false;
    right_.active = false;
    freq_.active = false;
    last_x_.reset();
}

bool ScopePlot::PressNavigator(int x, int y) {
    if (ScopeView::InOverview(x, y)) {
        view_.CentreOn(x, y);
        return true;
    }
    const auto button = ScopeView::ButtonAt(x, y);
    // A point on no button and a press on a disabled one both give false.
    return button && view_.Press(*button);
}

bool ScopePlot::MoveNavigator(int x, int y) {
    if (!ScopeView::InOverview(x, y)) return false;
    view_.CentreOn(x, y);
    return true;
}

PlotPicture ScopePlot::Plot() {
    PlotPicture p;
    const int factor = view_.SamplesPerPixel();
    const int height = view_.VirtualHeight();
    // Column i of the virtual image lands at x0 + i and its zero level at row `bottom`. At the
    // start that is 30 - 0 + 200 = 230, with full scale at row 30. When zoomed in, points can fall
    // outside the trace band and rely on the painter's clipping.
    const int x0 = -view_.ViewX();
    const int bottom = kTraceTop - view_.ViewY() + height;
    // Only the columns on the plot, and one either side for the lines that leave it.
    const int first = view_.ViewX() - 1;
    const int last = view_.ViewX() + kPlotWidth;
    AddColumns(p.trace, MinMaxReduce(samples_, factor, view_.VirtualWidth()), x0, bottom, height,
               first, last);

    p.markers.push_back({left_.x, kLeftMarkerColour});
    p.markers.push_back({right_.x, kRightMarkerColour});
    if (freq_.active) p.markers.push_back({freq_.x, kFreqMarkerColour});
    AddReadouts(p);

    // Must come before bars_ is read, since it may rebuild them.
    const Spectrum& s = CurrentSpectrum();
    p.spectrum.reserve(bars_.size());
    for (std::size_t k = 0; k < bars_.size(); ++k) {
        // Bin 0 stands at the left marker and the base line is row 230; the tallest bar, 195
        // pixels, reaches row 35.
        p.spectrum.push_back(
            {left_.x + static_cast<int>(k) * s.bin_pixels, kPlotHeight - kTraceTop - bars_[k]});
    }
    return p;
}

void ScopePlot::AddReadouts(PlotPicture& p) {
    const int from = LeftSample();
    const int to = RightSample();
    p.texts.push_back({15, kReadoutLine, kLeftMarkerColour, Microseconds(from)});
    p.texts.push_back({kPlotWidth - 70, kReadoutLine, kRightMarkerColour, Microseconds(to)});
    p.texts.push_back(
        {140, kReadoutLine, kTraceColour, "Ср.кв. = " + IntToStr(RmsMillivolts()) + " мВ"});
    p.time_icon = {264, kPlotHeight - 16};
    p.texts.push_back({280, kReadoutLine, kTraceColour, "= " + Microseconds(to - from)});
    if (!freq_.active) return;
    const Spectrum& s = CurrentSpectrum();
    if (s.amplitude.empty()) return;
    const int d = freq_.x - left_.x;
    // Reverses the placing of the bars in Plot: two pixels per bin at zoom 0, otherwise one. With
    // the left marker at 10 and the frequency marker at 110, zoom 0 gives bin 50 and zoom 1 gives
    // bin 100.
    const int bin =
        std::clamp(view_.ZoomX() == 0 ? d / 2 : d, 0, static_cast<int>(s.amplitude.size()) - 1);
    const double millivolts = s.amplitude[static_cast<std::size_t>(bin)] * kMillivoltsPerCount;
    // The text follows the marker but its left edge stays within 5 .. 427, leaving it room at the
    // right border.
    p.texts.push_back({std::clamp(freq_.x, 20, kPlotWidth - 70) - 15, 5, kFreqMarkerColour,
                       Decimals(s.BinKHz(bin), 1) + " кГц  " + Decimals(millivolts, 2) + " мВ"});
}

NavigatorPicture ScopePlot::Navigator() const {
    NavigatorPicture n;
    AddColumns(n.trace, MinMaxReduce(samples_, kNavigatorSamplesPerColumn, kOverviewSize),
               kOverviewLeft, kOverviewTop + kOverviewSize, kOverviewSize, 0, kOverviewSize - 1);
    const int width = view_.VirtualWidth();
    const int height = view_.VirtualHeight();
    // The view's share of the virtual image, scaled to the 128-pixel square: ViewX 256 in a width
    // of 1024 puts the left edge at 20 + 32 = 52.
    n.frame.left = kOverviewLeft + view_.ViewX() * kOverviewSize / width;
    n.frame.top = kOverviewTop + view_.ViewY() * kOverviewSize / height;
    n.frame.right = n.frame.left + kPlotWidth * kOverviewSize / width;
    n.frame.bottom = n.frame.top + kTraceHeight * kOverviewSize / height;
    // At one count per pixel the frame is only a few pixels high: two more keep it visible.
    if (view_.ZoomY() == 0) {
        // 200 of 4096 rows scale to 6 pixels, widened to 8 unless the square's lower edge comes
        // first.
        n.frame.bottom = std::min(n.frame.bottom + 2, kOverviewTop + kOverviewSize);
    }
    // The cast relies on the ScopeButton values running from 0 without gaps.
    for (int i = 0; i < kScopeButtons; ++i)
        n.buttons[static_cast<std::size_t>(i)] = view_.State(static_cast<ScopeButton>(i));
    return n;
}

}  // namespace zentyl
