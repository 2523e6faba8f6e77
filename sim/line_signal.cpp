/*
 * Synthesises a signal from a level, sine tones and noise, and hands it out page by page. Page
 * decides when Capture refills samples_; the other pages only read that array, so they belong to
 * one signal as long as page 0 is not asked for in between.
 */
#include "sim/line_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/plc2_codes.h"

namespace zentyl::sim {

LineSignal::LineSignal(SignalShape shape, int wait, std::uint32_t seed)
    : shape_(std::move(shape)), wait_(wait), wait_left_(wait), seed_(seed | 1) {}

void LineSignal::Capture(DateTime now) {
    ++captures_;
    have_ = true;
    // Mixing in the capture count gives each capture its own noise, repeatable for the same seed.
    noise_ = seed_ ^ (static_cast<std::uint32_t>(captures_) * 0x9E3779B9u);
    // The xorshift steps below would stay at zero forever if they started there.
    if (noise_ == 0) noise_ = 1;
    // The capture starts wherever the tones happen to be at that instant.
    const double seconds = std::fmod(now.Days() * 86400.0, 1000.0);
    for (int i = 0; i < kSignalSamples; ++i) {
        const double t = seconds + i * kSamplePeriodSeconds;
        double v = shape_.level;
        for (const SignalTone& tone : shape_.tones)
            v += tone.amplitude * std::sin(2 * std::numbers::pi * tone.hz * t);
        if (shape_.noise > 0) {
            noise_ ^= noise_ << 13;
            noise_ ^= noise_ >> 17;
            noise_ ^= noise_ << 5;
            // The remainder 0 to 20000 maps to -1.0 to 1.0, then scales with the configured noise.
            v += shape_.noise * (static_cast<double>(noise_ % 20001) / 10000.0 - 1.0);
        }
        samples_[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 4095L));
    }
}

std::vector<std::uint8_t> LineSignal::Page(std::uint8_t page_byte, DateTime now) {
    // Only the low four bits select the page, but the whole byte is echoed: 0x23 returns page 3
    // marked 0x23.
    const int page = page_byte & 15;
    if (page == 0) {
        if (wait_left_ > 0) {
            --wait_left_;
            return {plc2::kSignalPage, page_byte};
        }
        Capture(now);
    } else if (!have_) {
        Capture(now);
    }
    std::vector<std::uint8_t> p{plc2::kSignalPage, page_byte};
    for (int i = 0; i < kSamplesPerPage; ++i) {
        const std::uint16_t v = samples_[static_cast<std::size_t>(page * kSamplesPerPage + i)];
        p.push_back(static_cast<std::uint8_t>(v & 0xFF));
        p.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // Until page 15 is read the wait stays used up, so repeating page 0 captures again at once.
    if (page == 15) wait_left_ = wait_;  // the next capture has to be made first
    return p;
}

}  // namespace zentyl::sim
