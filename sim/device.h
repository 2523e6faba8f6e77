#pragma once
// What the line needs from any simulated concentrator, whatever its generation: its address
// and speed, which receivers it takes, and its answer to a request frame.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/exchange/frame.h"
#include "core/platform/date_time.h"
#include "sim/sim_config.h"

namespace zentyl::sim {

class SimDevice {
  public:
    explicit SimDevice(ConcentratorConfig config) : config_(std::move(config)) {}
    virtual ~SimDevice() = default;
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    const ConcentratorConfig& Config() const { return config_; }
    virtual std::uint16_t Address() const = 0;
    virtual int Speed() const = 0;
    // The address every concentrator of this generation is reached at before its own is known.
    virtual std::uint16_t GeneralAddress() const = 0;

    // Whether it takes a frame for `receiver`; `first_of_kind` tells whether it is the first of
    // its generation on the line, which takes the general address when nobody owns it.
    bool Takes(std::uint16_t receiver, bool first_of_kind, bool general_owned) const {
        if (receiver == Address()) return true;
        return receiver == GeneralAddress() && first_of_kind && !general_owned;
    }
    // Meter frames sent past the concentrator (PLC-I only).
    virtual bool ServesMeter(std::uint16_t /*receiver*/) const { return false; }
    virtual void HandleMeterFrame(const Frame& /*request*/, DateTime /*now*/) {}

    // The answer payload (code first) to a sealed request frame it takes, or nothing when the
    // device stays silent. `now` is the wall clock; the device adds its own offset.
    virtual std::optional<std::vector<std::uint8_t>> Handle(const Frame& request, DateTime now) = 0;

  private:
    ConcentratorConfig config_;
};

}  // namespace zentyl::sim
