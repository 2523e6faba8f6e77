#pragma once
// One simulated serial line with the concentrators attached to it, in virtual time
// (nanoseconds of a monotonic clock the caller supplies). It is told which bytes the client
// wrote and at which speed the client's port was set, and it says which answer bytes are due
// when. Bytes take their real wire time (10 bits each at the concentrator's speed): a request
// is complete only when its last byte would have arrived, and each answer byte is due when it
// would have left the wire. A client at a speed the concentrator is not set to is not heard.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/exchange/receive_buffer.h"
#include "core/platform/date_time.h"
#include "sim/concentrator.h"
#include "sim/device.h"
#include "sim/faults.h"
#include "sim/plc2_concentrator.h"
#include "sim/sim_config.h"

namespace zentyl::sim {

using WallClock = std::function<DateTime()>;
using TraceSink = std::function<void(const std::string&)>;

// Nanoseconds one byte (start bit, 8 data bits, stop bit) takes at a speed.
std::int64_t ByteTimeNs(int speed);

struct LineCounters {
    std::int64_t bytes_received = 0;  // everything the client wrote
    std::int64_t bytes_sent = 0;      // everything put on the wire towards the client
    std::int64_t frames_answered = 0;
    std::int64_t bytes_unheard = 0;  // written at a speed no concentrator listens at
    // How much later than their wire time the answers' last bytes were handed to the client, in
    // total: the simulator's own share of any slowness a client measures.
    std::int64_t answer_lateness_ns = 0;
};

// The log image of a request with password bytes (SET_PASSWORD, SET_PTENABLE) masked.
std::string TraceImage(const Frame& request);

class LineEngine {
  public:
    LineEngine(std::string name, const std::vector<ConcentratorConfig>& concentrators,
               DateTime started, WallClock wall, TraceSink trace = {});

    const std::string& Name() const { return name_; }

    // The client wrote these bytes; seen at now_ns while its port was set to client_speed.
    void Receive(std::int64_t now_ns, const std::uint8_t* data, int count, int client_speed);
    // Appends the answer bytes due by now_ns; returns true when the line must vanish now
    // (after those bytes have been written).
    bool TakeDue(std::int64_t now_ns, std::vector<std::uint8_t>& out);
    // When the next answer byte is due, if any is pending.
    std::optional<std::int64_t> NextDue() const;

    // The PLC-I concentrators of the line, in order, and the PLC-II ones.
    std::vector<ConcentratorState> States() const;
    std::vector<Plc2State> Plc2States() const;
    LineCounters Counters() const { return counters_; }

  private:
    struct Port {
        Port(const ConcentratorConfig& c, DateTime started);
        std::unique_ptr<SimDevice> device;
        FaultPlan faults;
        ReceiveBuffer rx;
        std::int64_t rx_free_ns = 0;  // when the last byte heard has fully arrived
    };
    struct Scheduled {
        std::int64_t at_ns;
        std::uint8_t byte;
        bool vanish;  // the line disappears here (no byte)
        bool last;    // the last byte of an answer
    };

    void Hear(std::size_t index, std::int64_t now_ns, const std::uint8_t* data, int count);
    void Serve(std::size_t index, const Frame& request, std::int64_t complete_ns);
    bool GeneralOwned(std::uint16_t general) const;
    bool FirstOfKind(std::size_t index) const;

    std::string name_;
    WallClock wall_;
    TraceSink trace_;
    std::vector<std::unique_ptr<Port>> ports_;
    std::deque<Scheduled> tx_;
    std::int64_t tx_free_ns_ = 0;
    LineCounters counters_;
};

}  // namespace zentyl::sim
