/*
 * Drives a ScopePlot as an operator would, with presses and moves on the plot and on its overview,
 * and checks the pictures it returns. The zoom, the shift and the marker positions together set
 * the stretch from LeftSample to RightSample, and the time readouts and CurrentSpectrum follow
 * from it. Coordinates are pixels with y growing downwards. The expected numbers start from
 * default markers at 10 and 502 and two samples per pixel.
 */
#include "core/signal/scope_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/support/signal_captures.h"

namespace zentyl::testing {
namespace {

// Returns the first text that matches exactly, or null. The pointer leads into p, so p must
// outlive it.
const PlotText* FindText(const PlotPicture& p, const std::string& text) {
    for (const PlotText& t : p.texts)
        if (t.text == text) return &t;
    return nullptr;
}

void ExpectText(const PlotPicture& p, const std::string& text, int x, int y, Rgb colour) {
    const PlotText* t = FindText(p, text);
    ASSERT_NE(t, nullptr) << "no text '" << text << "'";
    EXPECT_EQ(t->x, x) << text;
    EXPECT_EQ(t->y, y) << text;
    EXPECT_EQ(t->colour, colour) << text;
}

TEST(ScopePlot, FreshPlotShowsAFlatLineAtMidHeight) {
    ScopePlot plot;
    const PlotPicture p = plot.Plot();
    ASSERT_FALSE(p.trace.empty());
    for (const PlotPoint& pt : p.trace)
        ASSERT_EQ(pt.y, 130) << pt.x;
    EXPECT_EQ(p.trace.front().x, 0);
    EXPECT_EQ(p.trace.back().x, 511);
    const NavigatorPicture n = plot.Navigator();
    ASSERT_EQ(n.trace.size(), 128u);
    for (const PlotPoint& pt : n.trace)
        ASSERT_EQ(pt.y, 84) << pt.x;
    EXPECT_EQ(n.trace.front().x, 20);
    EXPECT_EQ(n.trace.back().x, 147);
}

TEST(ScopePlot, DefaultMarkersGiveTheirTimesAndTheFullTransform) {
    ScopePlot plot;
    plot.LoadSamples(ConstantCapture(1000));
    // Two samples per pixel put the markers on samples 2 x 10 = 20 and 2 x 502 = 1004. At 3.125 µs
    // per sample this gives 62.5 and 3137.5 µs, and the 984 samples between them last 3075 µs.
    EXPECT_EQ(plot.LeftSample(), 20);
    EXPECT_EQ(plot.RightSample(), 1004);
    const PlotPicture p = plot.Plot();
    ExpectText(p, "62.5 мкс", 15, 245, kLeftMarkerColour);
    ExpectText(p, "3137.5 мкс", 442, 245, kRightMarkerColour);
    ExpectText(p, "= 3075.0 мкс", 280, 245, kTraceColour);
    ExpectText(p, "Ср.кв. = 0 мВ", 140, 245, kTraceColour);
    EXPECT_EQ(p.time_icon, (PlotPoint{264, 244}));
    ASSERT_EQ(p.markers.size(), 2u) << "the frequency marker is hidden";
    EXPECT_EQ(p.markers[0].x, 10);
    EXPECT_EQ(p.markers[1].x, 502);
    const Spectrum& s = plot.CurrentSpectrum();
    EXPECT_EQ(s.length, 984);
    // The 984 samples go into a transform of 1024 points, whose bins 0 to 512 make the 513 points
    // below.
    EXPECT_EQ(s.size, 1024);
    // A constant capture: no bars, the spectrum lies on the bottom line from the left marker.
    ASSERT_EQ(p.spectrum.size(), 513u);
    EXPECT_EQ(p.spectrum.front(), (PlotPoint{10, 230}));
    for (const PlotPoint& pt : p.spectrum)
        ASSERT_EQ(pt.y, 230);
}

TEST(ScopePlot, FrequencyMarkerReadsTheTonesPeakAtTenKilohertz) {
    ScopePlot plot;
    plot.LoadSamples(ToneCapture(32, 1000));
    // Bin 32 of the 1024-point transform is 10 kHz, one pixel per bin from the left marker.
    plot.PressPlot(10 + 32);
    const PlotPicture p = plot.Plot();
    ASSERT_EQ(p.markers.size(), 3u);
    EXPECT_EQ(p.markers[2].x, 42);
    EXPECT_EQ(p.markers[2].colour, kFreqMarkerColour);
    const PlotText* readout = nullptr;
    for (const PlotText& t : p.texts)
        if (t.y == 5) readout = &t;
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->x, 42 - 15);
    EXPECT_EQ(readout->text.substr(0, readout->text.find("  ")), "10.0 кГц");
    // The peak is the tallest bar.
    const auto top = std::min_element(p.spectrum.begin(), p.spectrum.end(),
                                      [](auto& a, auto& b) { return a.y < b.y; });
    EXPECT_EQ(top->x, 42);
    EXPECT_EQ(top->y, 230 - 195);
    // 1000 / sqrt(2) counts over whole periods; the default stretch holds 30.75 of them.
    ExpectText(p, "Ср.кв. = 433 мВ", 140, 245, kTraceColour);
}

struct DragCase {
    const char* name;
    int press;
    std::vector<int> moves;
    int left;
    int right;
};

class MarkerDrags : public ::testing::TestWithParam<DragCase> {};

// With a gap of 32 pixels the left marker can reach 502 - 32 = 470 and the right one can go down
// to 10 + 32 = 42. At the borders they stop at 1 and 510, so a press at 0 moves the left marker to
// 1, while a press at 200 takes neither.
TEST_P(MarkerDrags, KeepTheMarkersInsideAndAtLeast32PixelsApart) {
    const DragCase& c = GetParam();
    ScopePlot plot;
    plot.PressPlot(c.press);
    for (int x : c.moves)
        plot.MovePlot(x);
    plot.ReleasePlot();
    EXPECT_EQ(plot.MarkLeft().x, c.left);
    EXPECT_EQ(plot.MarkRight().x, c.right);
    EXPECT_FALSE(plot.MarkLeft().active || plot.MarkRight().active || plot.MarkFreq().active);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerDrags,
    ::testing::Values(DragCase{"LeftFollowsTheMouse", 12, {100, 200}, 200, 502},
                      DragCase{"LeftStopsBeforeTheRight", 10, {300, 600}, 470, 502},
                      DragCase{"LeftStaysInsideThePlot", 10, {-40}, 1, 502},
                      DragCase{"RightStopsAfterTheLeft", 500, {250, 0}, 10, 42},
                      DragCase{"RightStaysInsideThePlot", 502, {900}, 10, 510},
                      DragCase{"PressFarLeftTakesTheLeftMarker", 0, {}, 1, 502},
                      DragCase{"PressBetweenMovesNoTimeMarker", 200, {20, 480}, 10, 502}),
    [](const auto& info) { return info.param.name; });

TEST(ScopePlot, PressesCannotPushTheMarkersTogether) {
    // A press within five pixels of a marker takes it; pressing again and again just right of
    // the left marker walked it past the right one.
    ScopePlot plot;
    // 200 presses of up to 5 pixels could cover 1000 pixels, far more than the 460 from the start
    // at 10 to the limit at 470.
    for (int i = 0; i < 200; ++i) {
        plot.PressPlot(plot.MarkLeft().x + 5);
        plot.ReleasePlot();
    }
    EXPECT_EQ(plot.MarkLeft().x, 502 - 32);
    for (int i = 0; i < 200; ++i) {
        plot.PressPlot(plot.MarkRight().x - 5);
        plot.ReleasePlot();
    }
    EXPECT_GE(plot.MarkRight().x - plot.MarkLeft().x, 32);
    EXPECT_GT(plot.CurrentSpectrum().length, 0);
}

TEST(ScopePlot, FrequencyMarkerShowsOnlyBetweenTheMarkersWhileHeld) {
    ScopePlot plot;
    plot.PressPlot(200);
    EXPECT_TRUE(plot.MarkFreq().active);
    plot.MovePlot(501);
    EXPECT_TRUE(plot.MarkFreq().active);
    EXPECT_EQ(plot.MarkFreq().x, 501);
    // The marker hides on reaching x = 502 but the press lasts, so moving back to 300 shows it
    // again. After the release a move no longer does.
    plot.MovePlot(502);
    EXPECT_FALSE(plot.MarkFreq().active) << "on the right marker";
    plot.MovePlot(300);
    EXPECT_TRUE(plot.MarkFreq().active);
    plot.ReleasePlot();
    EXPECT_FALSE(plot.MarkFreq().active);
    plot.MovePlot(250);
    EXPECT_FALSE(plot.MarkFreq().active) << "no button held";
}

TEST(ScopePlot, SpectrumFollowsZoomShiftAndNavigator) {
    ScopePlot plot;
    plot.LoadSamples(ToneCapture(32));
    EXPECT_EQ(plot.CurrentSpectrum().length, 984);
    ASSERT_TRUE(plot.PressNavigator(68, 150));  // MinusX: one sample per pixel
    EXPECT_EQ(plot.View().ZoomX(), 0);
    // The 512 visible samples are centred in the 1024, so the view starts at 256 and the left
    // marker stands on 256 + 10 = 266. One sample per pixel leaves 502 - 10 = 492 samples between
    // the markers.
    EXPECT_EQ(plot.LeftSample(), 266);
    EXPECT_EQ(plot.CurrentSpectrum().length, 492);
    EXPECT_EQ(plot.CurrentSpectrum().bin_pixels, 2);
    ASSERT_TRUE(plot.PressNavigator(102, 150));  // ShiftRight
    EXPECT_EQ(plot.LeftSample(), 368);
    // 492 / 2 + 1 = 247 points; two pixels apart, they run from x 10 to 10 + 2 x 246 = 502, the
    // right marker.
    EXPECT_EQ(plot.Plot().spectrum.size(), 247u);
    // Moving to the left edge of the overview puts the view at sample 0, so the left marker reads
    // 10 x 3.125 = 31.25, shown as 31.3 µs.
    ASSERT_TRUE(plot.MoveNavigator(20, 84));
    EXPECT_EQ(plot.LeftSample(), 10);
    const PlotPicture p = plot.Plot();
    ExpectText(p, "31.3 мкс", 15, 245, kLeftMarkerColour);
    EXPECT_NEAR(plot.CurrentSpectrum().BinKHz(15), 10.0, 0.33);
    plot.LoadSamples(ConstantCapture(5));
    EXPECT_EQ(plot.Plot().spectrum.front().y, 230) << "a new capture is analysed afresh";
}

// A window that only shows the plot asks through a const reference; the cached spectrum still
// follows every change of the stretch.
TEST(ScopePlot, SpectrumIsAConstQueryThatFollowsTheStretch) {
    ScopePlot plot;
    plot.LoadSamples(ToneCapture(32));
    const ScopePlot& shown = plot;
    EXPECT_EQ(shown.CurrentSpectrum().length, 984);
    ASSERT_TRUE(plot.PressNavigator(68, 150));  // MinusX
    EXPECT_EQ(shown.CurrentSpectrum().length, 492);
    EXPECT_EQ(shown.CurrentSpectrum().bin_pixels, 2);
    plot.LoadSamples(ConstantCapture(5));
    // A new capture leaves the stretch at 492 samples, so the length alone cannot tell whether the
    // cache was renewed; the bars below can.
    EXPECT_EQ(shown.CurrentSpectrum().length, 492);
    EXPECT_EQ(plot.Plot().spectrum.front().y, 230) << "the bars come from the new capture";
}

TEST(ScopePlot, NavigatorFramesTheVisiblePart) {
    ScopePlot plot;
    EXPECT_EQ(plot.Navigator().frame, (PlotRect{20, 20, 148, 148}));
    plot.PressNavigator(68, 150);  // MinusX
    // Half the capture is visible, so the frame takes 64 of the 128 pixels, centred on 84: 52 to
    // 116.
    EXPECT_EQ(plot.Navigator().frame, (PlotRect{52, 20, 116, 148}));
    for (int i = 0; i < 5; ++i)
        plot.PressNavigator(150, 84);  // MinusY
    const NavigatorPicture n = plot.Navigator();
    // 4096 pixels high: the frame is 6 pixels, lengthened by 2.
    EXPECT_EQ(n.frame, (PlotRect{52, 80, 116, 88}));
    // After the fifth step no further one is possible, so MinusY is disabled while PlusY stays
    // usable.
    EXPECT_EQ(n.buttons[static_cast<std::size_t>(ScopeButton::MinusY)], kButtonDisabled);
    EXPECT_EQ(n.buttons[static_cast<std::size_t>(ScopeButton::PlusY)], kButtonNormal);
    plot.PressNavigator(147, 147);
    EXPECT_EQ(plot.Navigator().frame.bottom, 148) << "clipped to the overview square";
    EXPECT_FALSE(plot.PressNavigator(5, 5)) << "neither a button nor the overview";
    EXPECT_FALSE(plot.MoveNavigator(160, 10));
}

// Whatever the operator does, the readouts, the spectrum and the stretch agree and nothing is
// read outside the capture.
TEST(ScopePlot, RandomActionsKeepEverythingConsistent) {
    // The fixed seed repeats the same sequence of actions from run to run, so a failing step can
    // be reached again.
    std::mt19937 gen(20240518);
    std::uniform_int_distribution<int> action(0, 5);
    std::uniform_int_distribution<int> px(-20, 540);
    std::uniform_int_distribution<int> button(0, kScopeButtons - 1);
    ScopePlot plot;
    plot.LoadSamples(ToneCapture(21.3, 1500));
    for (int step = 0; step < 3000; ++step) {
        switch (action(gen)) {
            case 0:
                plot.PressPlot(px(gen));
                break;
            case 1:
            case 2:
                plot.MovePlot(px(gen));
                break;
            case 3:
                plot.ReleasePlot();
                break;
            case 4: {
                const ButtonPlace b = kButtonPlaces[static_cast<std::size_t>(button(gen))];
                plot.PressNavigator(b.x + 3, b.y + 3);
                break;
            }
            case 5:
                // The remainder keeps the sign, so the values run from -20 to 167 and also fall
                // outside the overview.
                plot.MoveNavigator(px(gen) % 168, px(gen) % 168);
                break;
        }
        const int left = plot.MarkLeft().x;
        const int right = plot.MarkRight().x;
        ASSERT_GE(left, 0);
        ASSERT_LE(right, kPlotWidth - 1);
        ASSERT_GE(right - left, 32) << "step " << step;
        ASSERT_GE(plot.LeftSample(), 0);
        ASSERT_LT(plot.RightSample(), kCaptureSamples);
        const PlotPicture p = plot.Plot();
        // Read in the same state as the picture above and before the next action, so both must
        // describe the same stretch.
        const Spectrum& s = plot.CurrentSpectrum();
        ASSERT_EQ(s.length, plot.RightSample() - plot.LeftSample()) << "step " << step;
        ASSERT_EQ(s.bin_pixels, plot.View().ZoomX() == 0 ? 2 : 1);
        ASSERT_EQ(p.spectrum.size(), s.amplitude.size());
    }
}

}  // namespace
}  // namespace zentyl::testing
