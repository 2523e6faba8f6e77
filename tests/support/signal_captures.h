#pragma once
// Line-signal captures for tests: a tone, a constant, and the 16 page answers a concentrator
// sends for a capture (payload from the code byte on, as the answer handler sees it).
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/signal/capture.h"

namespace zentyl::testing {

// A sine of `period` samples about the middle of the converter's range.
inline CaptureSamples ToneCapture(double period, double amplitude = 1000, double phase = 0.3) {
    CaptureSamples s{};
    for (int i = 0; i < kCaptureSamples; ++i) {
        s[static_cast<std::size_t>(i)] = static_cast<int>(std::lround(
            kEmptySample + amplitude * std::sin(2 * std::numbers::pi * i / period + phase)));
    }
    return s;
}

inline CaptureSamples ConstantCapture(int value) {
    CaptureSamples s{};
    s.fill(value);
    return s;
}

// Page p: 0xA0, p, then samples 64p .. 64p+63, two bytes each, low byte first.
inline std::vector<std::vector<std::uint8_t>> SignalPagePayloads(const CaptureSamples& s) {
    std::vector<std::vector<std::uint8_t>> pages;
    for (int p = 0; p < kSignalPages; ++p) {
        std::vector<std::uint8_t> payload{0xA0, static_cast<std::uint8_t>(p)};
        for (int i = 0; i < kSamplesPerSignalPage; ++i) {
            const int v = s[static_cast<std::size_t>(p * kSamplesPerSignalPage + i)];
            payload.push_back(static_cast<std::uint8_t>(v & 0xFF));
            payload.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
        pages.push_back(std::move(payload));
    }
    return pages;
}

}  // namespace zentyl::testing
