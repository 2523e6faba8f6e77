#pragma once
// Remote devices a carrier (a TCP connection, a GSM call) reaches: a gate that takes Envelopes
// and passes the carried Frames to the concentrators on its ports, and a transparent modem that
// passes bytes straight through. Both are byte-in/byte-out in virtual time (nanoseconds of a
// monotonic clock the caller supplies), independent of the carrier, like LineEngine.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/exchange/frame.h"
#include "core/exchange/receive_buffer.h"
#include "sim/line_engine.h"

namespace zentyl::sim {

// What the carrier sees of a remote device.
class CarrierDevice {
  public:
    virtual ~CarrierDevice() = default;
    // The program's bytes arrived at now_ns.
    virtual void Receive(std::int64_t now_ns, const std::uint8_t* data, int count) = 0;
    // Appends the bytes due towards the program by now_ns.
    virtual void TakeDue(std::int64_t now_ns, std::vector<std::uint8_t>& out) = 0;
    // When the next byte is due, if any is pending.
    virtual std::optional<std::int64_t> NextDue() const = 0;
    // Forgets a half-received request and pending answers (a new connection or call).
    virtual void Restart() = 0;
    // PLC-I concentrators behind it, in order.
    virtual std::vector<ConcentratorState> States() const = 0;
};

// What a test may want to know about a gate.
struct GateCounters {
    int queries = 0;                         // port 0 state queries answered
    int settings = 0;                        // port settings answered
    int forwarded = 0;                       // Envelopes passed to a port
    int empty_answers = 0;                   // N = 0 answers: the device stayed silent
    int bad_envelopes = 0;                   // checksum failed, dropped
    std::vector<std::uint8_t> last_setting;  // the 4 carried bytes of the last setting
};

struct GateOptions {
    std::uint8_t firmware = 1;
    std::uint8_t signal = 20;  // signal code of the query answer
    std::uint8_t bit_errors = 0;
    // Answers are held back and released in pairs, the later one first.
    bool out_of_order = false;
};

// A gate: port 0 (SYSTEM) answers the state query (80) and the port setting (port, format,
// start, end → 81 format start end); Envelopes for port 1 (RS-485) and 2 (CAN) go to the
// concentrators configured on that port (PORT of the concentrator, default 1), one request at a
// time. The answer is wrapped with the request's sequence number and port; when the device does
// not begin to answer within the port's answer-start time (default 200 ms), the gate sends the
// empty Envelope (N = 0, header only).
class GateDevice final : public CarrierDevice {
  public:
    GateDevice(const std::vector<ConcentratorConfig>& concentrators, DateTime started,
               WallClock wall, GateOptions options = {}, TraceSink trace = {});

    void Receive(std::int64_t now_ns, const std::uint8_t* data, int count) override;
    void TakeDue(std::int64_t now_ns, std::vector<std::uint8_t>& out) override;
    std::optional<std::int64_t> NextDue() const override;
    void Restart() override;
    std::vector<ConcentratorState> States() const override;
    GateCounters Counters() const { return counters_; }

  private:
    struct Forward {
        std::uint16_t sequence;
        std::uint8_t port;
        Frame frame;
    };
    struct PortLine {
        std::uint8_t number;
        std::unique_ptr<LineEngine> engine;
        int speed = 38400;
        std::int64_t start_ns = 200'000'000;  // answer-start time
    };

    void Advance(std::int64_t now_ns);
    void HandleEnvelope(std::int64_t now_ns, const FrameArea& envelope);
    void StartNext(std::int64_t now_ns);
    void Answer(std::int64_t at_ns, std::uint16_t sequence, std::uint8_t port,
                const std::uint8_t* carried, int count);
    PortLine* FindPort(std::uint8_t port);

    GateOptions options_;
    std::vector<PortLine> ports_;
    ReceiveBuffer rx_;
    std::deque<Forward> waiting_;
    std::optional<Forward> current_;
    std::int64_t deadline_ns_ = 0;  // current_: no answer begun by then means none
    ReceiveBuffer answer_rx_;       // the device's answer bytes so far
    std::deque<std::pair<std::int64_t, std::vector<std::uint8_t>>> out_;  // due time, bytes
    std::vector<std::uint8_t> held_;  // out_of_order: an answer waiting for the next
    GateCounters counters_;
};

// A transparent modem: bytes go straight to the line of its concentrators at their speed, the
// answers straight back.
class TransparentModem final : public CarrierDevice {
  public:
    TransparentModem(const std::vector<ConcentratorConfig>& concentrators, DateTime started,
                     WallClock wall, TraceSink trace = {});

    void Receive(std::int64_t now_ns, const std::uint8_t* data, int count) override;
    void TakeDue(std::int64_t now_ns, std::vector<std::uint8_t>& out) override;
    std::optional<std::int64_t> NextDue() const override { return engine_->NextDue(); }
    void Restart() override {}
    std::vector<ConcentratorState> States() const override { return engine_->States(); }

  private:
    std::unique_ptr<LineEngine> engine_;
    int speed_ = 38400;
};

}  // namespace zentyl::sim
