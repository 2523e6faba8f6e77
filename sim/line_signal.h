#pragma once
// The line signal a PLC-II concentrator digitises for GET_TIMESLOT: 1024 samples of 12 bits
// taken every 3.125 us, sent in 16 pages of 64. A request for page 0 takes a new capture (after
// the configured number of "not ready" answers); pages 1..15 come from the capture taken last.
#include <array>
#include <cstdint>
#include <vector>

#include "core/platform/date_time.h"
#include "sim/sim_config.h"

namespace zentyl::sim {

inline constexpr int kSignalSamples = 1024;
inline constexpr int kSamplesPerPage = 64;
inline constexpr double kSamplePeriodSeconds = 3.125e-6;

class LineSignal {
  public:
    LineSignal(SignalShape shape, int wait, std::uint32_t seed);

    // The answer payload to a page request whose page byte is `page_byte`: code A0, the page
    // byte, 64 samples (low byte first); or A0 and the page byte alone while not ready.
    std::vector<std::uint8_t> Page(std::uint8_t page_byte, DateTime now);
    int Captures() const { return captures_; }
    const std::array<std::uint16_t, kSignalSamples>& Samples() const { return samples_; }

  private:
    void Capture(DateTime now);

    SignalShape shape_;
    int wait_;
    int wait_left_;
    std::uint32_t seed_;
    std::uint32_t noise_ = 0;
    int captures_ = 0;
    bool have_ = false;
    std::array<std::uint16_t, kSignalSamples> samples_{};
};

}  // namespace zentyl::sim
