/*
 * Compares RealFft with slow sums written straight from the definition, with a few spectra known
 * by hand, and with its own inverse. The transform works in place on n values in a packed layout,
 * so the tests keep a copy of the input before calling it. Random input covers the sizes from 2 to
 * 1024; refused sizes, data beyond n and simultaneous calls from several threads have tests of
 * their own.
 */
#include "core/signal/real_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zentyl::testing {
namespace {

// The packed spectrum by the definition: F(k) = sum of x(j) exp(+2 pi i j k / n).
std::vector<double> DirectPacked(const std::vector<double>& x) {
    const int n = static_cast<int>(x.size());
    std::vector<double> out(x.size());
    const auto term = [&](int k) {
        double re = 0;
        double im = 0;
        for (int j = 0; j < n; ++j) {
            // The product starts with a double, so j * k is not formed as an int and the division
            // by n keeps its fraction.
            const double a = 2 * std::numbers::pi * j * k / n;
            re += x[static_cast<std::size_t>(j)] * std::cos(a);
            im += x[static_cast<std::size_t>(j)] * std::sin(a);
        }
        return std::pair{re, im};
    };
    // For real samples F(0) and F(n/2) have no imaginary part, so both fit into the first two
    // places and the whole spectrum takes n values. The pairs for k = 1 to n/2 - 1 follow from
    // index 2.
    out[0] = term(0).first;
    out[1] = term(n / 2).first;
    for (int k = 1; k < n / 2; ++k) {
        const auto [re, im] = term(k);
        out[static_cast<std::size_t>(2 * k)] = re;
        out[static_cast<std::size_t>(2 * k + 1)] = im;
    }
    return out;
}

// The inverse by the definition, for any packed spectrum (also one no real signal has).
std::vector<double> DirectInverse(const std::vector<double>& f) {
    const int n = static_cast<int>(f.size());
    std::vector<double> x(f.size());
    for (int j = 0; j < n; ++j) {
        // The two end terms occur once in the full spectrum and the others twice, as conjugate
        // pairs. Halving the ends here and scaling by 2 / n below accounts for both: {8, 0, 0, 0,
        // 0, 0, 0, 0} gives 8 / 2 * 2 / 8 = 1 for each sample.
        double sum = f[0] / 2 + (j % 2 == 0 ? f[1] : -f[1]) / 2;
        for (int k = 1; k < n / 2; ++k) {
            const double a = 2 * std::numbers::pi * j * k / n;
            sum += f[static_cast<std::size_t>(2 * k)] * std::cos(a) +
                   f[static_cast<std::size_t>(2 * k + 1)] * std::sin(a);
        }
        x[static_cast<std::size_t>(j)] = sum * 2 / n;
    }
    return x;
}

std::vector<double> Random(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-2048, 2048);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (auto& v : x)
        v = d(gen);
    return x;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    // Stops the helper on a size mismatch, before the loop could index past the end of want.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], tol) << "element " << i;
}

class RealFftSizes : public ::testing::TestWithParam<int> {};

TEST_P(RealFftSizes, ForwardMatchesTheDirectTransformInThePackedLayout) {
    const int n = GetParam();
    const auto x = Random(n, static_cast<unsigned>(n));
    auto data = x;
    RealFft(data, n, false);
    // The tolerance grows with n because each output sums n terms of magnitude up to 2048.
    ExpectNear(data, DirectPacked(x), 1e-8 * n * 2048);
}

TEST_P(RealFftSizes, InverseMatchesTheDirectInverseOfAnyPackedSpectrum) {
    const int n = GetParam();
    const auto f = Random(n, static_cast<unsigned>(n) + 7);
    auto data = f;
    RealFft(data, n, true);
    ExpectNear(data, DirectInverse(f), 1e-9 * n * 2048);
}

TEST_P(RealFftSizes, ForwardThenInverseGivesTheSamplesBack) {
    const int n = GetParam();
    const auto x = Random(n, static_cast<unsigned>(n) + 13);
    auto data = x;
    RealFft(data, n, false);
    // The inverse already contains the scaling, so no division by n follows.
    RealFft(data, n, true);
    ExpectNear(data, x, 1e-9 * 2048);
}

// Size 1 is left to the known cases: DirectPacked writes out[1] and needs at least two samples.
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RealFftSizes,
                         ::testing::Values(2, 4, 8, 16, 32, 64, 128, 256, 512, 1024),
                         [](const auto& info) { return "n" + std::to_string(info.param); });

struct KnownCase {
    const char* name;
    std::vector<double> samples;
    std::vector<double> packed;
};

class RealFftKnown : public ::testing::TestWithParam<KnownCase> {};

TEST_P(RealFftKnown, GivesTheKnownPackedSpectrum) {
    const KnownCase& c = GetParam();
    auto data = c.samples;
    RealFft(data, static_cast<int>(data.size()), false);
    ExpectNear(data, c.packed, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealFftKnown,
    ::testing::Values(
        KnownCase{"OneSampleIsLeftAlone", {42.5}, {42.5}},
        KnownCase{"AllOnesGiveOnlyTheSum", {1, 1, 1, 1, 1, 1, 1, 1}, {8, 0, 0, 0, 0, 0, 0, 0}},
        KnownCase{"AlternatingSignsGiveOnlyTheNyquistTerm",
                  {1, -1, 1, -1, 1, -1, 1, -1},
                  {0, 8, 0, 0, 0, 0, 0, 0}},
        // One period of a sine: the positive exponent puts +n/2 into Im F(1).
        KnownCase{"SineOfOnePeriodHasAPositiveImaginaryFirstTerm", {0, 1, 0, -1}, {0, 0, 0, 2}}),
    [](const auto& info) { return info.param.name; });

TEST(RealFft, LeavesTheDataBeyondNAlone) {
    std::vector<double> data{1, 1, 1, 1, 99, 98};
    RealFft(data, 4, false);
    EXPECT_EQ(data, (std::vector<double>{4, 0, 0, 0, 99, 98}));
}

TEST(RealFft, RefusesSizesThatAreNotPowersOfTwoOrExceedTheData) {
    std::vector<double> data(16);
    // 32 is a power of two but exceeds the 16 values; the others are not powers of two.
    for (int n : {0, -4, 3, 12, 32}) {
        EXPECT_THROW(RealFft(data, n, false), std::invalid_argument) << n;
        EXPECT_THROW(RealFft(data, n, true), std::invalid_argument) << n;
    }
}

TEST(RealFft, ThreadsTransformingAtOnceEachGetTheirOwnResult) {
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            // Sizes run from 64 to 512, and threads t and t + 4 share one, so equal and different
            // sizes can overlap in time. Each thread writes its own element of failures, which
            // needs no lock, and the result is read after the joins.
            const int n = 64 << (t % 4);
            for (int round = 0; round < 20; ++round) {
                const auto x = Random(n, static_cast<unsigned>(t * 100 + round));
                auto data = x;
                RealFft(data, n, false);
                RealFft(data, n, true);
                for (std::size_t i = 0; i < x.size(); ++i)
                    if (std::abs(data[i] - x[i]) > 1e-6) ++failures[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace zentyl::testing
