#pragma once
// The simulated PLC-I concentrator: its state (clock, configuration, speed, billing day,
// password protection, PLC buffer, firmware upload, the meters behind it) and its answers to
// the command frames of the program. Faults are not applied here (see faults.h); this is the
// device as it should behave.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/exchange/frame.h"
#include "core/platform/date_time.h"
#include "sim/device.h"
#include "sim/meter_data.h"
#include "sim/sim_config.h"

namespace zentyl::sim {

// What a test may want to know about a PLC-I concentrator after an exchange.
struct ConcentratorState : DeviceState {
    int netsize = 0;
    int billing_day = 0;
    // Meter commands that reached meters, as 5-byte images (command, address, two bytes).
    std::vector<std::vector<std::uint8_t>> meter_commands;
};

class Concentrator : public SimDevice {
  public:
    Concentrator(ConcentratorConfig config, DateTime started);

    std::uint16_t GeneralAddress() const override;
    bool ServesMeter(std::uint16_t receiver) const override;

    std::optional<std::vector<std::uint8_t>> Handle(const Frame& request, DateTime now) override;
    // A meter frame sent to a meter address without SET_PLCCOMM: carried out, never answered.
    void HandleMeterFrame(const Frame& request, DateTime now) override;

    ConcentratorState State() const;

  private:
    const char* DefaultVersion() const override;
    void Changed(std::uint8_t code, DateTime now) override;
    struct MeterState {
        int long_groups = 0;  // 4-byte groups announced by the last header, 0: none pending
        std::uint8_t long_type = 0;
        std::vector<std::uint8_t> block;
        std::optional<std::uint8_t> state;  // command-state record: 0, 1, 2
        std::uint8_t state_code = 0;
        DateTime state_at;
        DateTime cleared_at;  // records up to here were cleared
    };

    std::optional<Payload> Dispatch(const std::uint8_t* q, int length, DateTime now);
    std::optional<Payload> Setting(const std::uint8_t* q, int length, DateTime now);
    std::optional<Payload> Reading(const std::uint8_t* q, int length, DateTime now);
    Payload MeterData(std::uint8_t code, int meter, DateTime now);
    Payload LineState(DateTime now) const;
    Payload Memory(const std::uint8_t* q, int length) const;
    void MeterCommand(const std::uint8_t* c, DateTime now);
    void MeterCommandFor(MeterState& m, const std::uint8_t* c, DateTime now);
    bool IsProtectedCommand(std::uint8_t code) const;
    // What the meter counts: the plausible default, changed by the SIM_ keys of the task.
    MeterModel ModelOf(int meter) const;
    int FreePlcCells(DateTime now) const;
    bool HasMeter(int number) const;

    int netsize_;
    std::uint8_t config_flags_ = 0;
    int billing_day_;
    int rtc_ppm_ = 0;
    bool unlocked_once_ = false;
    DateTime restarted_;
    DateTime consumption_epoch_;
    DateTime months_cleared_;
    DateTime packets_cleared_;
    std::vector<DateTime> plc_busy_until_;  // one entry per occupied PLC buffer cell
    std::map<int, MeterState> meters_;
    std::vector<std::vector<std::uint8_t>> meter_commands_;
};

}  // namespace zentyl::sim
