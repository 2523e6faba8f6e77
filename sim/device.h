#pragma once
// What the line needs from any simulated concentrator, whatever its generation: its address
// and speed, which receivers it takes, and its answer to a request frame; and the state both
// generations keep alike (address, speed, password, clock offset, firmware upload).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/exchange/frame.h"
#include "core/platform/date_time.h"
#include "sim/firmware_upload.h"
#include "sim/sim_config.h"

namespace zentyl::sim {

// What a test may want to know about any concentrator after an exchange.
struct DeviceState {
    std::uint16_t address = 0;
    int speed = 0;
    int sessions = 0;  // probes answered (GET_ADDR), i.e. runs served
    int requests = 0;  // frames addressed to it
    bool protected_by_password = false;
    int config_flags = 0;
    double clock_offset_days = 0;
    // Firmware upload.
    int firmware_expected_lines = -1;  // -1: no SET_HEXSTREAM (or only SET_BOOTERASE)
    int firmware_lines = 0;
    int firmware_bad_lines = 0;
    bool firmware_erased = false;
    bool firmware_complete = false;  // an end-of-file record arrived
};

class SimDevice {
  public:
    explicit SimDevice(ConcentratorConfig config);
    virtual ~SimDevice() = default;
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    const ConcentratorConfig& Config() const { return config_; }
    std::uint16_t Address() const { return address_; }
    int Speed() const { return speed_; }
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

  protected:
    using Payload = std::vector<std::uint8_t>;

    DeviceState CommonState() const;
    // SET_HEXSTREAM, SET_BOOTERASE, SET_HEXSTRING: the same codes in both generations.
    static bool IsFirmwareCode(std::uint8_t code);
    std::optional<Payload> Firmware(const std::uint8_t* q, int length);
    DateTime DeviceNow(DateTime now) const { return DateTime(now.Days() + clock_offset_); }
    // The commands both generations take alike: SET_TIMEDATE, SET_ADDR, SET_BAUDRATE,
    // SET_PASSWORD, GET_TIMEDATE, GET_VERINFO, GET_BAUDRATE. Nothing for other codes or a
    // request too short to carry its data.
    std::optional<Payload> SharedCommand(const std::uint8_t* q, int length, DateTime now);
    // Told after a shared command has changed the device.
    virtual void Changed(std::uint8_t /*code*/, DateTime /*now*/) {}
    // The GET_VERINFO text when SIM_VERSION gives none.
    virtual const char* DefaultVersion() const = 0;

    std::uint16_t address_;
    int speed_;
    std::string password_;
    double clock_offset_ = 0;  // days the device's clock is ahead of the wall clock
    int sessions_ = 0;
    int requests_ = 0;
    FirmwareUpload firmware_;

  private:
    ConcentratorConfig config_;
};

}  // namespace zentyl::sim
