/*
 * Plays the concentrator's side of a PLC-II exchange: Handle takes one request frame and returns
 * the answer payload, or nothing when the device stays silent. It first applies the password lock,
 * then offers the request to the shared, network and mailbox handlers, and last to Reading, the
 * firmware upload or Setting. The handlers share the node mailboxes, the segment count, the lock
 * flag and the event log, and State copies these out for inspection. A session has to send
 * GET_ADDR before it unlocks, because that probe closes the lock again.
 */
#include "sim/plc2_concentrator.h"

#include <algorithm>

#include "core/model/codepage.h"
#include "sim/device_time.h"
#include "sim/plc2_codes.h"

namespace zentyl::sim {
namespace {

using namespace plc2;

// At 8 bytes a record, a full log makes an answer of 1 + 24 * 8 = 193 bytes.
constexpr std::size_t kLogRecords = 24;

// Lo and Hi split a 16-bit value for sending low byte first: 0x3012 goes out as 12 30.
std::uint8_t Lo(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t Hi(int v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// The readings of the nodes' meters: the household model, with what the task chose per node.
std::unique_ptr<const ReadingSource> NodeReadings(const ConcentratorConfig& c, DateTime started) {
    std::map<std::uint32_t, Consumption> chosen;
    for (const NodeConfig& n : c.nodes) {
        // Only nodes with a choice of their own, or all of them when the concentrator sets a
        // monthly consumption, enter the map.
        if (n.keys.kwh_per_month || n.keys.reading || c.kwh_per_month)
            chosen[n.id] = ChosenConsumption(n.id, n.keys, c.kwh_per_month);
    }
    return std::make_unique<ConsumptionReadings>(ConsumptionEpoch(started), std::move(chosen));
}

}  // namespace

// The readings_ reference may bind to *own_readings_, so own_readings_ must stay declared before
// it in the class. Readings given by the caller are not owned and must outlive this object. The
// initializers use Config() because the config parameter has already been moved from.
Plc2Concentrator::Plc2Concentrator(ConcentratorConfig config, DateTime started,
                                   const ReadingSource* readings)
    : SimDevice(std::move(config)),
      own_readings_(readings != nullptr ? nullptr : NodeReadings(Config(), started)),
      readings_(readings != nullptr ? *readings : *own_readings_),
      segment_count_(Config().segments),
      signal_(Config().signal, Config().signal_wait, Mix32(Config().address)) {
    nodes_.reserve(Config().nodes.size());
    for (const NodeConfig& n : Config().nodes)
        nodes_.emplace_back(n, segment_count_, started);
    // Needs the filled node list, since a node's place in it can decide its parents.
    BuildStructure();
    Event(kEventStart, started);
}

std::uint16_t Plc2Concentrator::GeneralAddress() const {
    return plc2::kGeneralAddress;
}

const char* Plc2Concentrator::DefaultVersion() const {
    return "ZS-2 PLC-II 3.07 (simulated)";
}

// Adds a log record for the three settings worth one; any other code passes without a trace.
void Plc2Concentrator::Changed(std::uint8_t code, DateTime now) {
    if (code == kSetTimeDate) Event(kEventClockSet, now);
    if (code == kSetAddr) Event(kEventAddressChanged, now);
    if (code == kSetPassword) Event(kEventPasswordChanged, now);
}

// Codes below 0x80 set something and those from 0x80 on read. SET_PTENABLE has to stay open, or
// the password could never be given.
bool Plc2Concentrator::IsProtected(std::uint8_t code) const {
    // Whatever changes the device; a firmware upload that was let in goes on line by line.
    if (code == kSetPtEnable || (code == kSetHexString && firmware_.Active())) return false;
    return code < kGetConfig;
}

std::optional<std::vector<std::uint8_t>> Plc2Concentrator::Handle(const Frame& request,
                                                                  DateTime now) {
    // Counted before the length test, so an empty frame counts as a request too.
    ++requests_;
    const int length = request.Length();
    if (length < 1) return std::nullopt;
    const std::uint8_t* q = request.Payload();
    // Unlocked by SET_PTENABLE, the concentrator stays open until the next session's probe:
    // a session loads hundreds of segments and can unlock it only once, as a raw frame.
    if (!password_.empty() && !unlocked_ && IsProtected(q[0])) return Payload{kCommProtected};
    // An empty result passes the request on to the next handler, so the order decides who answers
    // a code that two of them know.
    if (auto answer = SharedCommand(q, length, now)) return answer;
    if (auto answer = Network(q, length, now)) return answer;
    if (auto answer = Mailbox(q, length, now)) return answer;
    if (q[0] >= kGetConfig) return Reading(q, length, now);
    if (IsFirmwareCode(q[0])) {
        // Comparing the state before and after logs the upload once, on the line that completes
        // it.
        const bool was_complete = firmware_.Complete();
        auto answer = Firmware(q, length);
        if (!was_complete && firmware_.Complete()) Event(kEventFirmware, now);
        return answer;
    }
    return Setting(q, length, now);
}

std::optional<std::vector<std::uint8_t>> Plc2Concentrator::Setting(const std::uint8_t* q,
                                                                   int length, DateTime now) {
    switch (q[0]) {
        case kSetConfig:
            if (length < 2) return std::nullopt;
            config_flags_ = q[1];
            return Payload{kSetConfig};
        case kSetPtEnable:
            // The bytes after the code must equal the password in full. A wrong password, or the
            // bare code, also closes a lock that was open. Success echoes the whole request and
            // refusal only the code, which is how the sender tells them apart.
            unlocked_ =
                length > 1 && (password_.empty() ||
                               password_ == std::string(reinterpret_cast<const char*>(q + 1),
                                                        static_cast<std::size_t>(length - 1)));
            if (unlocked_) return Payload(q, q + length);
            return Payload{kSetPtEnable};
        case kSetClrAllSeg:
            ClearSegments(now);
            Event(kEventSegmentsCleared, now);
            return Payload{kSetClrAllSeg};
        case kSetClearSt:  // FORMAT: the mailboxes' file system
            ClearSegments(now);
            Event(kEventFormat, now);
            return Payload{kSetClearSt};
        case kSetSegNum:
            if (length < 2) return std::nullopt;
            // A count outside 1..32 is answered with FF and changes nothing.
            if (q[1] < 1 || q[1] > 32) return Payload{kSetSegNum, 0xFF};
            // Every mailbox is resized with the count, unregistered nodes included, so that they
            // all keep the same number of segments.
            segment_count_ = q[1];
            for (NodeMailbox& n : nodes_)
                n.Resize(segment_count_, now);
            return Payload{kSetSegNum, q[1]};
        default:
            return std::nullopt;  // an unknown command is ignored, as the device does
    }
}

// Answers the read codes the earlier handlers left over. A request without its page byte, or with
// an unknown code, gets no answer.
std::optional<std::vector<std::uint8_t>> Plc2Concentrator::Reading(const std::uint8_t* q,
                                                                   int length, DateTime now) {
    const DateTime device_now = DeviceNow(now);
    switch (q[0]) {
        case kGetConfig:
            return Payload{kGetConfig, config_flags_};
        case kGetAddr:
            // The probe that opens a session: it is counted, and it takes back the unlocking of
            // the session before.
            ++sessions_;
            unlocked_ = false;
            return Payload{kGetAddr, Lo(address_), Hi(address_)};
        case kGetSegNum:
            return Payload{kGetSegNum, static_cast<std::uint8_t>(segment_count_)};
        case kSignalPage:
            if (length < 2) return std::nullopt;
            return signal_.Page(q[1], device_now);
        case kGetLogFile:
            return LogFile();
        default:
            return std::nullopt;
    }
}

void Plc2Concentrator::ClearSegments(DateTime now) {
    for (NodeMailbox& n : nodes_)
        n.Clear(now);
}

// Stamps the record with the device's clock, not the simulator's, so a wrongly set clock shows in
// the log.
void Plc2Concentrator::Event(std::uint8_t code, DateTime now) {
    const std::vector<std::uint8_t> clock = ClockPayload(code, DeviceNow(now));
    // The record leaves out the weekday.
    events_.push_back({clock[0], clock[1], clock[2], clock[3], clock[5], clock[6], clock[7], 0});
    // One record is added per call, so dropping the oldest one is enough to keep the limit.
    if (events_.size() > kLogRecords) events_.erase(events_.begin());
}

// Records follow the code byte oldest first, without a count; a reader gets the number from the
// length, (n - 1) / 8.
std::vector<std::uint8_t> Plc2Concentrator::LogFile() const {
    Payload p{kGetLogFile};
    for (const auto& e : events_)
        p.insert(p.end(), e.begin(), e.end());
    return p;
}

Plc2State Plc2Concentrator::State() const {
    Plc2State s;
    // Assigns only the base part, leaving the PLC-II fields to be filled below.
    static_cast<DeviceState&>(s) = CommonState();
    s.config_flags = config_flags_;
    s.unlocked = unlocked_;
    s.segments = segment_count_;
    for (const NodeMailbox* n : Registered()) {
        s.node_list.push_back(n->Id());
        // A lookup with find, since parents_ is const here and a node without a table must still
        // appear, with an empty one.
        const auto table = parents_.find(n->Id());
        s.parents[n->Id()] = table == parents_.end() ? std::vector<std::uint32_t>{} : table->second;
        const auto mark = slave_config_.find(n->Id());
        // Bit 0 of the slave configuration is the mark; a node with no entry counts as unmarked.
        if (mark != slave_config_.end() && (mark->second & 0x01)) s.marked.push_back(n->Id());
    }
    // The nodes were visited in list order, so the ascending order has to be made here.
    std::sort(s.marked.begin(), s.marked.end());
    s.captures = signal_.Captures();
    return s;
}

}  // namespace zentyl::sim
