/*
 * Checks a simulated line signal through the pages that carry its samples. Capture() fetches pages
 * 0 to 15 and joins them into 1024 samples, and the tests look at tone, level, clipping and noise
 * in that list. Other tests call Page() themselves to pin down when a new capture starts and how
 * many short "not ready" answers come before it.
 */
#include "sim/line_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zentyl::sim {
namespace {

const DateTime kNow = DateTime::FromCalendar({2024, 3, 5, 14, 10, 0, 0});

// Page 0 must come first, because asking for it is what starts a new capture.
std::vector<int> Capture(LineSignal& signal) {
    std::vector<int> samples;
    for (int page = 0; page < 16; ++page) {
        const auto p = signal.Page(static_cast<std::uint8_t>(page), kNow);
        EXPECT_EQ(p.size(), 130u) << page;
        EXPECT_EQ(p[0], 0xA0);
        EXPECT_EQ(p[1], page);
        // After 0xA0 and the page number come 128 bytes, which make 64 samples, low byte first.
        for (std::size_t i = 2; i + 1 < p.size(); i += 2)
            samples.push_back(p[i] | p[i + 1] << 8);
    }
    return samples;
}

TEST(LineSignal, ToneHasItsFrequencyAndAmplitude) {
    SignalShape shape;
    shape.tones = {{10000, 800}};  // 32 samples a period
    LineSignal signal(shape, 0, 1);
    const auto s = Capture(signal);
    ASSERT_EQ(s.size(), 1024u);
    EXPECT_NEAR(*std::max_element(s.begin(), s.end()), 2047 + 800, 6);
    EXPECT_NEAR(*std::min_element(s.begin(), s.end()), 2047 - 800, 6);
    // Counts neighbours on opposite sides of 2047: 1024 samples at 32 a period are 32 periods with
    // two crossings each, so 64.
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        crossings += (s[i - 1] < 2047) != (s[i] < 2047);
    EXPECT_NEAR(crossings, 64, 2);
    EXPECT_EQ(signal.Captures(), 1);
}

TEST(LineSignal, ConstantAndNoiseStayWithinTheConverterRange) {
    SignalShape flat;
    flat.level = 1000;
    LineSignal constant(flat, 0, 1);
    for (int v : Capture(constant))
        ASSERT_EQ(v, 1000);

    SignalShape loud;
    loud.level = 4000;
    loud.noise = 500;
    loud.tones = {{1000, 2047}};
    LineSignal noisy(loud, 0, 7);
    const auto s = Capture(noisy);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 4095) << "clipped, not wrapped";
    EXPECT_GE(*std::min_element(s.begin(), s.end()), 0);
    EXPECT_NE(Capture(noisy), s) << "every capture is a new one";
}

TEST(LineSignal, NotReadyBeforeEachCapture) {
    LineSignal signal(SignalShape{}, 2, 1);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(signal.Page(0, kNow).size(), 2u);
        EXPECT_EQ(signal.Page(0, kNow).size(), 2u);
        EXPECT_EQ(signal.Page(0, kNow).size(), 130u);
        for (int page = 1; page < 16; ++page)
            EXPECT_EQ(signal.Page(static_cast<std::uint8_t>(page), kNow).size(), 130u);
    }
    EXPECT_EQ(signal.Captures(), 2);
}

// Page 7 gets its data at once, although the signal is set to five short answers.
TEST(LineSignal, APageAskedForWithoutACaptureTakesOne) {
    LineSignal signal(SignalShape{}, 5, 1);
    EXPECT_EQ(signal.Page(7, kNow).size(), 130u);
    EXPECT_EQ(signal.Captures(), 1);
}

}  // namespace
}  // namespace zentyl::sim
