// A capture from the wire (16 pages whose samples may be any 16-bit value, some of them "not
// ready") shown in the oscilloscope and handled with random presses, drags, buttons and
// navigator moves. After every action the markers, the stretch and the spectrum must agree and
// nothing may be read outside the capture.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "core/signal/capture.h"
#include "core/signal/scope_plot.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zentyl;
    FuzzedDataProvider in(data, size);
    CaptureSamples samples;
    samples.fill(200);
    for (int p = 0; p < kSignalPages; ++p) {
        const bool ready = in.ConsumeIntegralInRange(0, 15) != 0;
        std::vector<std::uint8_t> payload{0xA0, in.ConsumeIntegral<std::uint8_t>()};
        const std::size_t length = ready ? 128 : in.ConsumeIntegralInRange<std::size_t>(0, 140);
        for (std::size_t i = 0; i < length; ++i)
            payload.push_back(in.ConsumeIntegral<std::uint8_t>());
        const auto page = StoreSignalPage(payload, samples);
        Check(page.has_value() == (payload.size() == 130));
        if (page) Check(page->index >= 0 && page->index < kSignalPages);
    }
    ScopePlot plot;
    plot.LoadSamples(samples);
    while (in.remaining_bytes() > 0) {
        const int x = in.ConsumeIntegralInRange(-600, 1200);
        const int y = in.ConsumeIntegralInRange(-50, 250);
        switch (in.ConsumeIntegralInRange(0, 6)) {
            case 0:
                plot.PressPlot(x);
                break;
            case 1:
                plot.MovePlot(x);
                break;
            case 2:
                plot.ReleasePlot();
                break;
            case 3:
                plot.PressNavigator(x % 200, y);
                break;
            case 4:
                plot.MoveNavigator(x % 200, y);
                break;
            case 5: {
                const ButtonPlace b = kButtonPlaces[static_cast<std::size_t>(
                    in.ConsumeIntegralInRange(0, kScopeButtons - 1))];
                plot.PressNavigator(b.x + 1, b.y + 1);
                break;
            }
            case 6:
                plot.LoadSamples(samples);
                break;
        }
        Check(plot.MarkRight().x - plot.MarkLeft().x >= 32);
        Check(plot.LeftSample() >= 0 && plot.RightSample() < kCaptureSamples);
        const PlotPicture picture = plot.Plot();
        const Spectrum& s = plot.CurrentSpectrum();
        Check(s.length == plot.RightSample() - plot.LeftSample());
        Check(picture.spectrum.size() == s.amplitude.size());
        for (double a : s.amplitude)
            Check(a >= 0);
        const NavigatorPicture n = plot.Navigator();
        Check(n.frame.left >= kOverviewLeft && n.frame.bottom <= kOverviewTop + kOverviewSize);
    }
    return 0;
}
