#pragma once
// The simulated GSM terminal: an AT-command modem on a serial line. In command mode it answers
// ATZ, AT+CREG?, AT+CSQ, ATH and any other AT line with OK, and dials with ATD: CONNECT, BUSY
// or NO ANSWER as the number's SIM_DIAL says. Once connected the line is transparent: the
// program's bytes go to the device behind the number (a gate, whose Envelopes also take the
// wire time of the call's speed, or a transparent modem on the concentrators' line) and its
// answers come back. "+++" followed by a second of silence
// returns to command mode; ATH ends the call; SIM_DROP ends a call with "NO CARRIER" by itself.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/gate_device.h"
#include "sim/line_engine.h"
#include "sim/sim_config.h"

namespace zentyl::sim {

// What a test may want to know about the modem after a run.
struct GsmModemState {
    int dials = 0;     // ATD lines
    int connects = 0;  // calls connected
    int hangups = 0;   // calls ended by ATH or by the program dropping DTR
    int drops = 0;     // calls ended by SIM_DROP
    bool in_call = false;
};

class GsmModem {
  public:
    GsmModem(const GsmTerminalConfig& config, DateTime started, WallClock wall,
             TraceSink trace = {});

    void Receive(std::int64_t now_ns, const std::uint8_t* data, int count);
    // Appends the bytes due by now_ns.
    void TakeDue(std::int64_t now_ns, std::vector<std::uint8_t>& out);
    std::optional<std::int64_t> NextDue() const;
    // The program dropped DTR (or closed the port): a call in progress ends.
    void DropDtr(std::int64_t now_ns);

    GsmModemState State() const { return state_; }
    bool InCall() const { return call_ != nullptr; }
    // The concentrators behind every number, in the order of the numbers.
    std::vector<ConcentratorState> States() const;
    // Gate counters of a number; nothing when it is no gate.
    std::optional<GateCounters> Gate(const std::string& number) const;
    LineCounters Counters() const;

  private:
    struct Remote {
        GsmRemoteConfig config;
        std::unique_ptr<CarrierDevice> device;
        GateDevice* gate = nullptr;  // the device, when it is a gate
        int calls = 0;
        std::int64_t carried = 0;
        bool dropped = false;
    };
    struct Reply {
        std::int64_t at_ns;
        std::string text;
        bool connect = false;  // the call is up once this reply has gone out
    };

    void Command(std::int64_t now_ns, std::string line);
    void Dial(std::int64_t now_ns, const std::string& number);
    void Say(std::int64_t at_ns, std::string text, bool connect = false);
    void EndCall();
    int LineSpeed() const;
    void Pace(std::deque<Reply>& queue, std::int64_t& free_ns, std::int64_t now_ns,
              const std::uint8_t* data, std::size_t count);

    GsmTerminalConfig config_;
    std::vector<Remote> remotes_;
    Remote* call_ = nullptr;  // the number connected (or being connected)
    bool online_ = false;     // bytes go to the call, not to the command interpreter
    std::string typed_;       // the command line being typed
    std::deque<Reply> replies_;
    int pluses_ = 0;  // "+" in a row in online mode
    std::int64_t escape_at_ = -1;
    GsmModemState state_;
    std::int64_t bytes_received_ = 0;
    std::int64_t bytes_sent_ = 0;
    // A gate's call: both directions take the wire time of the call's speed.
    std::deque<Reply> to_device_;
    std::deque<Reply> to_program_;
    std::int64_t rx_free_ns_ = 0;
    std::int64_t tx_free_ns_ = 0;
};

}  // namespace zentyl::sim
