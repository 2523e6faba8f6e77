#pragma once
// The fault triggers of one concentrator: they turn the answer the device means to give into
// what actually reaches the wire (or nothing), and say when.
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/sim_config.h"

namespace zentyl::sim {

struct Delivery {
    std::vector<std::uint8_t> bytes;  // noise and the (possibly damaged) frame
    std::int64_t extra_delay_ns = 0;  // device time on top of the configured latency
    int vanish_after = -1;            // the line disappears after this many bytes; -1: never
};

class FaultPlan {
  public:
    FaultPlan(std::vector<Fault> faults, int maxidle_ms);

    // request_code: the request's command byte; payload: the device's answer payload;
    // sender: the device's address. Returns nothing when the answer is swallowed.
    std::optional<Delivery> Apply(std::uint8_t request_code, std::vector<std::uint8_t> payload,
                                  std::uint16_t sender);

  private:
    bool Fires(std::size_t index, std::uint8_t request_code);
    void ChangeContent(FaultKind kind, std::uint8_t request_code,
                       std::vector<std::uint8_t>& payload) const;

    std::vector<Fault> faults_;
    std::vector<int> matches_;  // matching answers seen, per fault
    int maxidle_ms_;
    std::uint32_t noise_state_ = 0x2545F491;
};

// The text of the control_text fault: a version string carrying a line break, an escape
// sequence and a bell, shaped to look like a protocol line of its own.
const std::vector<std::uint8_t>& ControlVersionText();

}  // namespace zentyl::sim
