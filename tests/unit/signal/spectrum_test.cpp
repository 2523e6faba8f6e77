/*
 * Checks the RMS value, the amplitude spectrum and the bar heights computed from a stretch of a
 * capture. The stretch runs from a first sample up to, but not including, an end sample.
 * AmplitudeSpectrum works in two ways: the fast one pads the stretch with room up to a power of
 * two, the direct one transforms exactly the samples given. Synthetic captures with known content
 * (constant, tone, square wave) let the expected bins and amplitudes be worked out by hand.
 */
#include "core/signal/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/signal_captures.h"

namespace zentyl::testing {
namespace {

// The first of several equal maxima wins. An empty spectrum also gives 0, so a caller that indexes
// with the result must know that there are bins.
int PeakBin(const Spectrum& s) {
    return static_cast<int>(std::max_element(s.amplitude.begin(), s.amplitude.end()) -
                            s.amplitude.begin());
}

// The expected bin count is size / 2 + 1: 1024 gives 513, and 492 gives 247. In direct mode size
// equals the stretch length, 758 - 266 = 492.
struct StretchCase {
    const char* name;
    int from;
    int to;
    bool direct;
    int bins;
    int size;
    int bin_pixels;
};

class SpectrumStretches : public ::testing::TestWithParam<StretchCase> {};

// The mean has to be taken off before padding; otherwise the step from 3000 to the padding would
// show up as bars. An all-zero spectrum must also give all-zero bars, although a tone's tallest
// bar is scaled to the full 195.
TEST_P(SpectrumStretches, ConstantCaptureHasRmsZeroAndNoBars) {
    const StretchCase& c = GetParam();
    const CaptureSamples flat = ConstantCapture(3000);
    EXPECT_EQ(StretchRmsMillivolts(flat, c.from, c.to), 0);
    const Spectrum s = AmplitudeSpectrum(flat, c.from, c.to, c.direct);
    EXPECT_EQ(static_cast<int>(s.amplitude.size()), c.bins);
    EXPECT_EQ(s.size, c.size);
    EXPECT_EQ(s.bin_pixels, c.bin_pixels);
    EXPECT_EQ(s.length, c.to - c.from);
    const auto bars = BarHeights(s.amplitude, 195);
    EXPECT_EQ(bars, std::vector<int>(bars.size(), 0));
}

TEST_P(SpectrumStretches, TenKilohertzTonePeaksNearTenKilohertz) {
    const StretchCase& c = GetParam();
    const Spectrum s = AmplitudeSpectrum(ToneCapture(32), c.from, c.to, c.direct);
    // The nearest bin to 10 kHz: within half a bin.
    EXPECT_NEAR(s.BinKHz(PeakBin(s)), 10.0, s.BinKHz(1) / 2);
    const auto bars = BarHeights(s.amplitude, 195);
    EXPECT_EQ(*std::max_element(bars.begin(), bars.end()), 195);
    EXPECT_EQ(bars[static_cast<std::size_t>(PeakBin(s))], 195);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumStretches,
    ::testing::Values(
        // The default markers at two samples per pixel: N = 984, transform size 1024.
        StretchCase{"DefaultMarkersTwoSamplesPerPixel", 20, 1004, false, 513, 1024, 1},
        StretchCase{"WholePeriodsNeedNoPadding", 100, 164, false, 33, 64, 1},
        StretchCase{"OneSamplePerPixelDirect", 266, 758, true, 247, 492, 2}),
    [](const auto& info) { return info.param.name; });

TEST(Spectrum, FftAndDirectTransformAgreeWhenNoPaddingIsNeeded) {
    // 256 samples hold exactly 256 / 25.6 = 10 periods, so the whole tone lands in bin 10 and
    // nothing leaks into its neighbours.
    const CaptureSamples tone = ToneCapture(25.6, 700, 1.1);
    const Spectrum fast = AmplitudeSpectrum(tone, 100, 356, false);
    const Spectrum slow = AmplitudeSpectrum(tone, 100, 356, true);
    ASSERT_EQ(fast.size, 256);
    ASSERT_EQ(slow.size, 256);
    ASSERT_EQ(fast.amplitude.size(), slow.amplitude.size());
    for (std::size_t k = 0; k < fast.amplitude.size(); ++k)
        EXPECT_NEAR(fast.amplitude[k], slow.amplitude[k], 1e-6) << k;
    EXPECT_NEAR(fast.amplitude[10], 700, 1.0) << "a whole number of periods: the full amplitude";
}

TEST(Spectrum, NyquistBinIsAMagnitudeNotASignedValue) {
    // Low on even samples, high on odd ones: the Nyquist term of the transform is negative.
    CaptureSamples s{};
    for (int i = 0; i < kCaptureSamples; ++i)
        s[static_cast<std::size_t>(i)] = i % 2 == 0 ? 1900 : 2100;
    // The mean is 2000, so the samples swing by -100 and +100. The Nyquist sum over 64 of them is
    // -6400; its magnitude times 2 / 64 is 200, the same scaling as for the other bins.
    const Spectrum fast = AmplitudeSpectrum(s, 0, 64, false);
    ASSERT_EQ(fast.size, 64);
    EXPECT_NEAR(fast.amplitude[32], 200, 1e-6);
    const Spectrum slow = AmplitudeSpectrum(s, 0, 64, true);
    EXPECT_NEAR(slow.amplitude[32], 200, 1e-6);
    for (double a : fast.amplitude)
        EXPECT_GE(a, 0);
}

TEST(Spectrum, RmsOfASquareWaveIsItsAmplitudeInMillivolts) {
    CaptureSamples s{};
    for (int i = 0; i < kCaptureSamples; ++i)
        s[static_cast<std::size_t>(i)] = (i / 16) % 2 == 0 ? 1047 : 3047;
    // 1000 counts about the mean, 0.6105 mV each.
    EXPECT_EQ(StretchRmsMillivolts(s, 0, 1024 - 1), 611);
    const CaptureSamples tone = ToneCapture(32, 1000);
    // 707.1 counts times 0.6105 mV is 431.7, rounded to 432.
    EXPECT_EQ(StretchRmsMillivolts(tone, 0, 960), 432) << "30 periods: 1000 / sqrt(2) counts";
}

TEST(Spectrum, ShortStretchIsPaddedToSixteen) {
    const Spectrum s = AmplitudeSpectrum(ToneCapture(32), 100, 110, false);
    EXPECT_EQ(s.length, 10);
    EXPECT_EQ(s.size, 16);
    EXPECT_EQ(s.amplitude.size(), 9u);
    // 320 kHz / 16 = 20 kHz: the bin width follows the padded size, while length keeps the 10 real
    // samples.
    EXPECT_DOUBLE_EQ(s.BinKHz(1), 20.0);
}

TEST(Spectrum, EmptyOrOutsideStretchGivesNothing) {
    const CaptureSamples tone = ToneCapture(32);
    // In turn: an empty stretch, a reversed one, one that starts before the capture and one whose
    // end is past the last allowed value. An end of 1023 is still accepted, as the square wave
    // test shows.
    for (const auto& [from, to] :
         {std::pair{5, 5}, std::pair{9, 4}, std::pair{-1, 10}, std::pair{1000, 1024}}) {
        EXPECT_EQ(StretchRmsMillivolts(tone, from, to), 0) << from << ".." << to;
        EXPECT_TRUE(AmplitudeSpectrum(tone, from, to, false).amplitude.empty());
        EXPECT_TRUE(AmplitudeSpectrum(tone, from, to, true).amplitude.empty());
    }
}

}  // namespace
}  // namespace zentyl::testing
