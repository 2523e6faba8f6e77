#pragma once
// The description of a simulated network: which concentrators with which meters sit on which
// simulated serial line, and how each of them misbehaves. It is read from the object tree of a
// task file: every top-level PLC_I_CONCENTRATOR object (ADDR hexadecimal, default 2FFF) with its
// PLC_I_METER children (ADDR decimal) is served, and SIM_ keys on the concentrator (inherited
// the usual way through CHILD. keys) set its behaviour. A task without any SIM_ key is served
// on one line "line1" at 38400 bit/s without faults.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zentyl {
class TNode;
}

namespace zentyl::sim {

// A description the simulator cannot serve; the message names the object and the key.
class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class FaultKind {
    Silence,      // no answer at all
    Latency,      // answer after arg ms of extra device time
    Noise,        // arg garbage bytes (default 8) in front of the answer
    BadCrc,       // header CRC of the answer damaged
    BadSum,       // payload checksum of the answer damaged
    WrongSender,  // answer comes from another address
    Late,         // answer after the program's timeout (arg ms, default 2 x MAXIDLE + 100)
    UnknownCode,  // answer code replaced by one no command uses
    Vanish,       // the line disappears halfway through the answer
    ControlText,  // GET_VERINFO text carries control bytes
    OutOfRange,   // values outside their tables: speed code, weekday, short GET_MEM answers
};

struct Fault {
    FaultKind kind = FaultKind::Silence;
    int arg = -1;                     // -1: the kind's default
    std::vector<std::uint8_t> codes;  // request codes it applies to; empty: all but GET_ADDR
    bool all_codes = false;           // "@all": every request, GET_ADDR included
    int every = 1;                    // applies to every n-th matching answer
};

// The SIM_ keys of one meter object: what its meter counts.
struct MeterKeys {
    std::optional<std::uint32_t> kwh_per_month;           // SIM_CONSUMPTION
    std::optional<std::array<std::uint32_t, 4>> reading;  // SIM_READING: T1..T4 at the epoch
};

struct ConcentratorConfig {
    std::uint16_t address = 0x2FFF;
    std::string address_text = "2FFF";  // as written in the task (for messages)
    std::string line = "line1";
    int speed = 38400;
    int latency_ms = 0;
    int maxidle_ms = 200;  // the program's answer timeout for this concentrator
    std::vector<Fault> faults;
    std::string password;  // empty: not protected
    std::string version;   // GET_VERINFO text (UTF-8)
    int netsize = 16;
    int billing_day = 1;
    std::vector<int> meters;  // meter numbers, ascending, unique
    // SIM_CONSUMPTION of the concentrator: the monthly consumption of every meter behind it
    // that does not give its own.
    std::optional<std::uint32_t> kwh_per_month;
    std::map<int, MeterKeys> meter_keys;  // by meter number
};

struct NetworkConfig {
    std::vector<ConcentratorConfig> concentrators;
    // Objects of the task this simulator does not serve (yet), for a note to the operator.
    std::vector<std::string> not_served;
    // Line names in order of first appearance; a network without concentrators still has the
    // (empty) line "line1", so a search can be pointed at a port where nobody answers.
    std::vector<std::string> LineNames() const;
};

// Values given on the command line (or by a test) that win over the task's SIM_ keys.
struct Overrides {
    std::optional<int> speed;
    std::optional<int> latency_ms;
    std::vector<Fault> faults;  // added to every concentrator's own
};

// Reads the network from the root of a task's OBJECTS tree. Throws ConfigError.
NetworkConfig ReadNetwork(const TNode& objects_root, const Overrides& overrides = {});

// One fault: NAME[:ARG][@SCOPE][/EVERY], SCOPE being "all" or request codes joined by "+"
// (hexadecimal like 85, or command names like GET_M_STACK). Throws ConfigError.
Fault ParseFault(std::string_view text);
// Faults separated by "," or blanks. Throws ConfigError.
std::vector<Fault> ParseFaultList(std::string_view text);
std::string_view FaultName(FaultKind kind);

// Meter numbers: "1-300,512". Throws ConfigError.
std::vector<int> ParseMeterList(std::string_view text);
// SIM_READING: up to four whole numbers 0..9999 (T1,T2,T3,T4; missing ones are 0). Throws
// ConfigError.
std::array<std::uint32_t, 4> ParseReading(std::string_view text);

bool IsLineSpeed(int speed);
// A line name: not empty, no blanks or control bytes, no "/" or "=".
bool IsLineName(std::string_view name);

}  // namespace zentyl::sim
