#pragma once
// The mailbox a PLC-II concentrator keeps for one node: numbered segments, each holding a
// request for the meter behind the node, its status and, once the node has run it, the meter's
// answer. Nothing runs in the background: what a segment shows is worked out from the instant
// it was loaded and the instant asked about, so it ages with the simulated clock.
//
// A loaded segment runs first after the node's delay (SIM_DELAY); a periodic one runs again at
// the start of every hour, day, week or month (plus a few minutes of its own) and its answer is
// that of its latest run. A node that is silent never gets an answer: its segments count
// failed tries, one a minute. A request the meter does not understand ends in ERROR.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/platform/date_time.h"
#include "sim/meter_protocol.h"
#include "sim/readings.h"
#include "sim/sim_config.h"

namespace zentyl::sim {

// Segment states (bits 0-3 of the status byte).
enum SegmentState : std::uint8_t {
    kSegEmpty = 0,
    kSegPending = 1,
    kSegTransaction = 2,
    kSegOk = 3,
    kSegError = 4,
    kSegRetry1 = 8,  // R1.ERROR .. R8+.ERROR: 8 .. 15
};
inline constexpr std::uint8_t kStatusAnswerReady = 0x10;
inline constexpr std::uint8_t kStatusCycle = 0x20;

struct SegmentReport {
    std::uint8_t status = 0;  // the loaded status bits 5-7, ARDY, the state
    int hundredths = 0;       // how long the latest transaction took
    int errors = 0;
};

struct StoredAnswer {
    DateTime at;  // when the meter answered, on the concentrator's clock
    std::vector<std::uint8_t> bytes;
};

class NodeMailbox {
  public:
    NodeMailbox(const NodeConfig& config, int segments, DateTime started);

    std::uint32_t Id() const { return id_; }
    void SetId(std::uint32_t id) { id_ = id; }
    const NodeConfig& Config() const { return config_; }
    bool Registered() const { return registered_; }
    void SetRegistered(bool registered) { registered_ = registered; }

    int SegmentCount() const { return static_cast<int>(segments_.size()); }
    // SET_SEG_REQ; false for a segment number beyond the mailbox.
    bool Load(int s, std::uint8_t type, std::vector<std::uint8_t> request, DateTime now);
    // SET_SEG_STATUS; false for a segment number beyond the mailbox.
    bool SetStatus(int s, std::uint8_t status, DateTime now);
    void Clear(DateTime now);
    void Resize(int count, DateTime now);

    // s must be below SegmentCount().
    SegmentReport Status(int s, DateTime now) const;
    std::uint8_t RequestType(int s) const { return segments_[Index(s)].type; }
    const std::vector<std::uint8_t>& Request(int s) const { return segments_[Index(s)].request; }
    // The meter's latest answer; `clock_offset` is the concentrator's clock minus the wall clock.
    std::optional<StoredAnswer> Answer(int s, DateTime now, const ReadingSource& readings,
                                       double clock_offset) const;

  private:
    struct Segment {
        bool loaded = false;
        std::uint8_t type = 0;
        std::vector<std::uint8_t> request;
        std::uint8_t status = 0;
        DateTime loaded_at;
        std::optional<MeterRequest> parsed;
    };
    struct Outcome {
        std::uint8_t state = kSegEmpty;
        int tries = 0;
        std::optional<DateTime> last_run;
    };
    // What the meter keeps when the segment that changed it is cleared.
    struct Kept {
        std::optional<DateTime> at;
        bool value = false;
    };

    static std::size_t Index(int s) { return static_cast<std::size_t>(s); }
    Outcome Evaluate(const Segment& seg, int s, DateTime now) const;
    DateTime LastRun(const Segment& seg, int s, DateTime first, DateTime now) const;
    // The latest run up to t of a segment whose meter command is one of `commands`.
    Kept Latest(std::initializer_list<MeterCommand> commands, MeterCommand on, Kept kept,
                DateTime t) const;
    DateTime MeterTime(DateTime t, double clock_offset) const;
    void Forget(int s, DateTime now);

    NodeConfig config_;
    std::uint32_t id_;
    bool registered_;
    std::vector<Segment> segments_;
    Kept relay_off_;  // value: the relay is off
    Kept clock_set_;
};

}  // namespace zentyl::sim
