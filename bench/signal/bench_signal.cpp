// What a step of the oscilloscope costs: the transform, the spectrum of the stretch between the
// markers at both zooms, and one step of a marker drag (new stretch: spectrum and picture
// again). A drag step must stay well inside a screen frame (16 ms) for the marker to follow
// the mouse smoothly.
//
//   build/bench/signal/bench_signal
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/signal/real_fft.h"
#include "core/signal/scope_plot.h"
#include "core/signal/spectrum.h"

namespace zentyl {
namespace {

CaptureSamples Tone() {
    CaptureSamples s{};
    for (int i = 0; i < kCaptureSamples; ++i) {
        s[static_cast<std::size_t>(i)] =
            static_cast<int>(std::lround(2047 + 800 * std::sin(2 * std::numbers::pi * i / 32)));
    }
    return s;
}

void BM_RealFft1024(benchmark::State& state) {
    const CaptureSamples s = Tone();
    std::vector<double> data(1024);
    for (auto _ : state) {
        std::copy(s.begin(), s.end(), data.begin());
        RealFft(data, 1024, false);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_RealFft1024);

// Two samples per pixel, default markers: 984 samples padded to 1024.
void BM_SpectrumTwoSamplesPerPixel(benchmark::State& state) {
    const CaptureSamples s = Tone();
    for (auto _ : state)
        benchmark::DoNotOptimize(AmplitudeSpectrum(s, 20, 1004, false));
}
BENCHMARK(BM_SpectrumTwoSamplesPerPixel)->Unit(benchmark::kMicrosecond);

// One sample per pixel, the widest stretch (509 samples): the direct transform.
void BM_SpectrumOneSamplePerPixel(benchmark::State& state) {
    const CaptureSamples s = Tone();
    for (auto _ : state)
        benchmark::DoNotOptimize(AmplitudeSpectrum(s, 1, 510, true));
}
BENCHMARK(BM_SpectrumOneSamplePerPixel)->Unit(benchmark::kMicrosecond);

// One drag step of the right marker: a new stretch, so spectrum and picture are made again.
void BM_MarkerDragStep(benchmark::State& state) {
    ScopePlot plot;
    plot.LoadSamples(Tone());
    if (state.range(0) == 0) plot.PressNavigator(68 + 4, 150 + 4);  // MinusX
    plot.PressPlot(502);
    int x = 502;
    for (auto _ : state) {
        x = x == 502 ? 501 : 502;
        plot.MovePlot(x);
        benchmark::DoNotOptimize(plot.Plot());
    }
}
BENCHMARK(BM_MarkerDragStep)->Arg(1)->Arg(0)->ArgName("zoom_x")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zentyl

BENCHMARK_MAIN();
