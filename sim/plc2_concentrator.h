#pragma once
// The simulated PLC-II concentrator: its clock, configuration, address and speed, the node list
// with a mailbox per node (mailbox.h), the network structure (parents, slave marks), password
// protection, firmware upload, its event log and the line-signal capture. Faults are applied by
// the line (faults.h), not here.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/device.h"
#include "sim/line_signal.h"
#include "sim/mailbox.h"
#include "sim/readings.h"

namespace zentyl::sim {

// What a test may want to know about a PLC-II concentrator after an exchange.
struct Plc2State : DeviceState {
    bool unlocked = false;
    int segments = 0;                      // per mailbox
    std::vector<std::uint32_t> node_list;  // registered nodes in list order
    // Registered nodes with their parent tables (the parent first; none: no parent) and the
    // registered nodes with the slave-configuration mark, ascending.
    std::map<std::uint32_t, std::vector<std::uint32_t>> parents;
    std::vector<std::uint32_t> marked;
    int captures = 0;  // line-signal captures taken
};

class Plc2Concentrator : public SimDevice {
  public:
    // Without `readings` the nodes' meters follow the household model from four months before
    // `started` (ConsumptionReadings), with the consumption their MAILBOX keys chose.
    Plc2Concentrator(ConcentratorConfig config, DateTime started,
                     const ReadingSource* readings = nullptr);

    std::uint16_t GeneralAddress() const override;
    std::optional<std::vector<std::uint8_t>> Handle(const Frame& request, DateTime now) override;

    Plc2State State() const;
    // The node standing for the concentrator itself at the root of its network.
    std::uint32_t OwnNodeId() const { return 0xFFFF0000u | address_; }

  private:
    const char* DefaultVersion() const override;
    void Changed(std::uint8_t code, DateTime now) override;
    bool IsProtected(std::uint8_t code) const;
    std::optional<Payload> Setting(const std::uint8_t* q, int length, DateTime now);
    std::optional<Payload> Reading(const std::uint8_t* q, int length, DateTime now);
    // Node list, registration and structure (plc2_network.cpp).
    std::optional<Payload> Network(const std::uint8_t* q, int length, DateTime now);
    std::optional<Payload> NodeStructure(const std::uint8_t* q, int length);
    // Mailbox segments (plc2_network.cpp).
    std::optional<Payload> Mailbox(const std::uint8_t* q, int length, DateTime now);
    Payload NodeListPage(std::uint8_t page) const;
    Payload ModuleConfig(std::uint32_t id) const;
    Payload SegmentAnswer(const NodeMailbox& node, int s, DateTime now) const;

    NodeMailbox* Find(std::uint32_t id);
    NodeMailbox* FindRegistered(std::uint32_t id);
    std::vector<const NodeMailbox*> Registered() const;
    // The parent tables and marks the description gives, or the ones a node's place in the
    // list gives it.
    void BuildStructure();
    void ReplaceInStructure(std::uint32_t old_id, std::uint32_t new_id);
    void ClearSegments(DateTime now);
    void Event(std::uint8_t code, DateTime now);
    Payload LogFile() const;

    std::unique_ptr<const ReadingSource> own_readings_;  // when the caller gave none
    const ReadingSource& readings_;
    std::uint8_t config_flags_ = 0x0D;  // MASTER
    bool unlocked_ = false;
    int segment_count_;
    std::vector<NodeMailbox> nodes_;  // list order; unregistered ones are kept, not listed
    // Parent tables (the parent first) and slave configurations by node; SET_PARENT,
    // SET_P_LIST and SET_SL_CONFIG change them, SET_DEL_NODE forgets them.
    std::map<std::uint32_t, std::vector<std::uint32_t>> parents_;
    std::map<std::uint32_t, std::uint8_t> slave_config_;
    LineSignal signal_;
    std::vector<std::array<std::uint8_t, 8>> events_;
};

// Event codes of GET_LOG_FILE records (code, second, minute, hour, day - 1, month - 1,
// year - 2000, 0).
enum LogEvent : std::uint8_t {
    kEventStart = 0x01,
    kEventClockSet = 0x02,
    kEventFormat = 0x03,
    kEventSegmentsCleared = 0x04,
    kEventNodeAdded = 0x05,
    kEventNodeDeleted = 0x06,
    kEventIdReplaced = 0x07,
    kEventAddressChanged = 0x08,
    kEventFirmware = 0x09,
    kEventPasswordChanged = 0x0A,
};

}  // namespace zentyl::sim
