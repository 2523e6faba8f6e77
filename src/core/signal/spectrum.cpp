/*
 * Measures a stretch of samples after taking out its mean, so a constant offset adds nothing to
 * the RMS value or the spectrum. Both measurements first check the stretch and give 0 or no bins
 * if it does not fit. The spectrum comes either from a direct sum over exactly N samples or from a
 * zero-padded FFT, and records its transform size, which BinKHz needs to turn a bin into a
 * frequency. BarHeights then scales the amplitudes for drawing.
 */
#include "core/signal/spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/signal/capture.h"
#include "core/signal/real_fft.h"

namespace zentyl {

namespace {

// `to` itself must be a valid index, because StretchMean reads that sample too.
bool ValidStretch(std::span<const int> samples, int from, int to) {
    return from >= 0 && to > from && static_cast<std::size_t>(to) < samples.size();
}

double StretchMean(std::span<const int> samples, int from, int to) {
    double sum = 0;
    for (int i = from; i <= to; ++i)
        sum += samples[static_cast<std::size_t>(i)];
    return sum / (to - from + 1);
}

// RealFft accepts only powers of two: 16 stays 16, 17 becomes 32 and 984 becomes 1024.
int PowerOfTwoAtLeast(int n) {
    int m = 16;
    while (m < n)
        m *= 2;
    return m;
}

}  // namespace

int StretchRmsMillivolts(std::span<const int> samples, int from, int to) {
    if (!ValidStretch(samples, from, to)) return 0;
    const double mean = StretchMean(samples, from, to);
    double sum = 0;
    // Stops before `to`, so the divisor is to - from, one less than the mean's.
    for (int i = from; i < to; ++i) {
        const double d = samples[static_cast<std::size_t>(i)] - mean;
        sum += d * d;
    }
    return static_cast<int>(std::lround(std::sqrt(sum / (to - from)) * kMillivoltsPerCount));
}

double Spectrum::BinKHz(int bin) const {
    // The divisor is the transform's duration in milliseconds: 1024 samples of 3.125 µs last 3.2
    // ms, so bin 32 is 10 kHz. An empty spectrum has size 0 and must not reach the division.
    return size > 0 ? bin / (size * kSamplePeriodUs / 1000.0) : 0.0;
}

Spectrum AmplitudeSpectrum(std::span<const int> samples, int from, int to, bool direct) {
    Spectrum s;
    if (!ValidStretch(samples, from, to)) return s;
    const int n = to - from;
    const double mean = StretchMean(samples, from, to);
    s.length = n;
    if (direct) {
        s.size = n;
        s.bin_pixels = 2;
        // One table of the n angles 2*pi*m/n serves every product j*k (taken modulo n).
        std::vector<double> cosine(static_cast<std::size_t>(n));
        std::vector<double> sine(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double angle = 2 * std::numbers::pi * i / n;
            cosine[static_cast<std::size_t>(i)] = std::cos(angle);
            sine[static_cast<std::size_t>(i)] = std::sin(angle);
        }
        s.amplitude.resize(static_cast<std::size_t>(n / 2 + 1));
        for (int k = 0; k <= n / 2; ++k) {
            double re = 0;
            double im = 0;
            std::size_t at = 0;  // j*k modulo n
            for (int j = 0; j < n; ++j) {
                const double x = samples[static_cast<std::size_t>(from + j)] - mean;
                re += x * cosine[at];
                im += x * sine[at];
                at += static_cast<std::size_t>(k);
                // One subtraction is enough, as both `at` and k are below n. For n = 8, k = 3 the
                // index runs 0, 3, 6, 1.
                if (at >= static_cast<std::size_t>(n)) at -= static_cast<std::size_t>(n);
            }
            // A sine of amplitude A with a whole number of cycles in the stretch sums to A * n /
            // 2, so the factor 2 / n gives A back.
            s.amplitude[static_cast<std::size_t>(k)] = 2.0 / n * std::hypot(re, im);
        }
        return s;
    }
    const int m = PowerOfTwoAtLeast(n);
    s.size = m;
    // Elements n .. m - 1 stay 0, which is the level of the samples once their mean is removed, so
    // the padding adds no step from an offset.
    std::vector<double> data(static_cast<std::size_t>(m), 0.0);
    for (int j = 0; j < n; ++j)
        data[static_cast<std::size_t>(j)] = samples[static_cast<std::size_t>(from + j)] - mean;
    RealFft(data, m, false);
    s.amplitude.resize(static_cast<std::size_t>(m / 2 + 1));
    // The packed layout keeps the two purely real bins in data[0] and data[1]; they are taken out
    // here and the loop over complex pairs starts at k = 1.
    s.amplitude[0] = 2.0 / m * std::abs(data[0]);
    s.amplitude[static_cast<std::size_t>(m / 2)] = 2.0 / m * std::abs(data[1]);
    for (int k = 1; k < m / 2; ++k) {
        s.amplitude[static_cast<std::size_t>(k)] =
            2.0 / m *
            std::hypot(data[static_cast<std::size_t>(2 * k)],
                       data[static_cast<std::size_t>(2 * k + 1)]);
    }
    return s;
}

std::vector<int> BarHeights(std::span<const double> amplitude, int full_height) {
    std::vector<int> heights(amplitude.size(), 0);
    const double top =
        amplitude.empty() ? 0.0 : *std::max_element(amplitude.begin(), amplitude.end());
    // Avoids dividing by 0 and also covers an empty list.
    if (!(top > 0)) return heights;
    for (std::size_t k = 0; k < amplitude.size(); ++k)
        heights[k] = static_cast<int>(std::lround(amplitude[k] * full_height / top));
    return heights;
}

}  // namespace zentyl
