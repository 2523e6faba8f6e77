#pragma once
// The description of a simulated network: which concentrators with which meters sit on which
// simulated serial line, and how each of them misbehaves. It is read from the object tree of a
// task file: every top-level PLC_I_CONCENTRATOR object (ADDR hexadecimal, default 2FFF) with its
// PLC_I_METER children (ADDR decimal), and every top-level PLC_II_CONCENTRATOR (ADDR default
// 3FFF) with its MAILBOX children (ADDR: the node ID, PROTOCOL: the meter) is served, and SIM_
// keys on the objects (inherited the usual way through CHILD. keys) set their behaviour. A task
// without any SIM_ key is served on one line "line1" at 38400 bit/s without faults.
// SIM_CONSUMPTION and SIM_READING on a meter or mailbox choose what its meter counts.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/consumption.h"
#include "sim/meter_protocol.h"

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
    Silence,       // no answer at all
    Latency,       // answer after arg ms of extra device time
    Noise,         // arg garbage bytes (default 8) in front of the answer
    BadCrc,        // header CRC of the answer damaged
    BadSum,        // payload checksum of the answer damaged
    WrongSender,   // answer comes from another address
    Late,          // answer after the program's timeout (arg ms, default 2 x MAXIDLE + 100)
    UnknownCode,   // answer code replaced by one no command uses
    Vanish,        // the line disappears halfway through the answer
    ControlText,   // GET_VERINFO text carries control bytes
    OutOfRange,    // values outside their tables, answers shorter than their layout
    WrongSegment,  // a mailbox answer names the next segment instead of the one asked for
};

struct Fault {
    FaultKind kind = FaultKind::Silence;
    int arg = -1;                     // -1: the kind's default
    std::vector<std::uint8_t> codes;  // request codes it applies to; empty: all but GET_ADDR
    bool all_codes = false;           // "@all": every request, GET_ADDR included
    int every = 1;                    // applies to every n-th matching answer
};

enum class Generation { PlcI, PlcII };

// A mailbox segment the concentrator holds from the start (SIM_PRELOAD).
struct PreloadedSegment {
    int number = 0;
    std::uint8_t type = 0x40;  // 40 meter request, 02 clock setting
    std::vector<std::uint8_t> request;
    std::uint8_t status = 0;  // as SET_SEG_STATUS writes it
};

// A PLC-II node and the meter behind it.
struct NodeConfig {
    std::uint32_t id = 0;
    MeterProtocol protocol = MeterProtocol::E410;  // Unknown: its configuration is unknown
    bool registered = true;                        // in the concentrator's node list
    bool silent = false;                           // registered, but it never answers over the line
    int delay_ms = 0;                              // from loading a segment to the meter's answer
    std::vector<PreloadedSegment> preload;
    // Registered here, but the node sits in another concentrator's network: listed, yet its
    // configuration is unknown here and it never answers over this concentrator's line.
    bool foreign = false;
    bool marked = false;  // the slave-configuration mark (GET_SL_CONFIG bit 0)
    // The parent table, the parent first (GET_PARENT); empty: no parent. Unset: picked by the
    // node's place in the list (the first 8 at the concentrator, the others 4 to a parent).
    std::optional<std::vector<std::uint32_t>> parents;
    MeterKeys keys;  // SIM_CONSUMPTION / SIM_READING of its MAILBOX object
};

// The line signal GET_TIMESLOT digitises: converter counts 0..4095 around `level`.
struct SignalTone {
    double hz = 10000;
    double amplitude = 800;
};
struct SignalShape {
    double level = 2047;
    std::vector<SignalTone> tones;
    double noise = 0;  // amplitude of uniform noise
};

struct ConcentratorConfig {
    Generation generation = Generation::PlcI;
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
    // PLC-II
    std::vector<NodeConfig> nodes;  // in the order of the node list
    int segments = 8;               // segments per mailbox
    SignalShape signal;
    int signal_wait = 0;  // page-0 requests answered "not ready" before each capture
};

// A GSM_GATE or GSM_MODEM the simulated GSM terminal reaches by its number, with the
// concentrators behind it.
struct GsmRemoteConfig {
    std::string number;  // as dialled: without "-" and "="
    bool gate = false;
    // SIM_DIAL: the result of each call in turn (CONNECT, BUSY, NO ANSWER); the last repeats.
    std::vector<std::string> dial = {"CONNECT"};
    // SIM_DROP: the first connected call ends with "NO CARRIER" once it has carried this many
    // bytes from the program; -1: never.
    int drop_after = -1;
    // Behind a modem at 9600 bit/s unless SIM_SPEED says; behind a gate on its bus port.
    std::vector<ConcentratorConfig> concentrators;
    int call_speed = 9600;  // SIM_CALL_SPEED: bit/s of the GSM leg of a call to a gate
};

// A GSM_TERMINAL: the AT modem on its own line (SIM_LINE, default "gsm1").
struct GsmTerminalConfig {
    std::string line = "gsm1";
    int creg = 1;  // SIM_CREG: registration status of AT+CREG?
    int csq = 31;  // SIM_CSQ: rssi of AT+CSQ
    std::vector<GsmRemoteConfig> remotes;
};

// The connection faults of a TCP device (SIM_TCP_FAULT of the channel object).
enum class TcpFault {
    None,
    Refuse,   // "refuse": nobody listens on the port
    Silent,   // "silent": connections are accepted and nothing is ever answered
    Reset,    // "reset[:N]": the connection is reset after N answer bytes (default 12)
    Trickle,  // "trickle[:MS]": answer bytes go one at a time, MS apart (default 2)
    Reorder,  // "reorder": a gate answers the requests in flight in pairs, the later first
};

struct TcpDeviceConfig {
    std::string name;  // "gate1", "modem1", ... in the order of the task
    bool gate = true;
    int port = 0;  // 0: any free port
    TcpFault fault = TcpFault::None;
    int fault_arg = -1;
    std::vector<ConcentratorConfig> concentrators;  // line: "port1" or "port2" (gate port)
};

struct NetworkConfig {
    std::vector<ConcentratorConfig> concentrators;
    std::vector<GsmTerminalConfig> terminals;
    // GPRS/TCP gates and modems, with the concentrators below them.
    std::vector<TcpDeviceConfig> tcp_devices;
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

// The items of a list separated by `separator`, blanks around them removed, empty ones left out.
std::vector<std::string_view> SplitList(std::string_view text, char separator);

// Meter numbers: "1-300,512". Throws ConfigError.
std::vector<int> ParseMeterList(std::string_view text);
// SIM_READING: up to four whole numbers 0..9999 (T1,T2,T3,T4; missing ones are 0). Throws
// ConfigError.
std::array<std::uint32_t, 4> ParseReading(std::string_view text);
// SIM_CONSUMPTION and SIM_READING of a meter or mailbox object. Throws ConfigError.
MeterKeys ReadMeterKeys(const TNode& node, std::string_view object);
// SIM_CONSUMPTION of a concentrator object, for every meter behind it. Throws ConfigError.
std::optional<std::uint32_t> ReadConsumptionKey(const TNode& node, std::string_view object);
// PLC-II nodes: "0012A0B0-0012A0CF:E-440, 00130001:E-410F:silent:marked:parent=0012A0B0"
// (IDs hexadecimal; the protocol E-410 when not given). `root` is the concentrator's own node
// ID, which a parent table names as ROOT. Throws ConfigError.
std::vector<NodeConfig> ParseNodeList(std::string_view text, std::uint32_t root);
// A node ID: 1 to 8 hexadecimal digits.
std::optional<std::uint32_t> ParseNodeId(std::string_view text);
// A parent table: node IDs joined by "+", ROOT for the concentrator, or NONE. Throws
// ConfigError.
std::vector<std::uint32_t> ParseParentTable(std::string_view text, std::uint32_t root);
// A generated network (SIM_GENERATE=COUNT[:first=ID][:seed=N]): COUNT nodes with IDs from
// `first` (default: the concentrator address followed by 0000), registered in a shuffled
// order, in a random tree under `root` a few levels deep with parent tables of one to three
// entries, one node in eight marked, a mix of meters (2% with an unknown configuration), 1%
// without a parent and 0.5% whose parent is no longer registered. The same text always gives
// the same network. Throws ConfigError.
std::vector<NodeConfig> GenerateNodes(std::string_view text, std::uint16_t address,
                                      std::uint32_t root);
// A line signal: components joined by "+": "tone:HZ[:AMPLITUDE]", "noise[:AMPLITUDE]",
// "const[:LEVEL]". Throws ConfigError.
SignalShape ParseSignal(std::string_view text);
// A whole-number key of `node` within min..max; `def` when it is missing. `object` names the
// object in the message ("concentrator 2F01"). Throws ConfigError.
int ReadIntKey(const TNode& node, std::string_view key, int def, int min, int max,
               std::string_view object);
// The PLC-II keys of a PLC_II_CONCENTRATOR object and its MAILBOX children. Throws ConfigError.
void ReadPlcIIKeys(const TNode& node, ConcentratorConfig& c);

bool IsLineSpeed(int speed);
// A line name: not empty, no blanks or control bytes, no "/" or "=".
bool IsLineName(std::string_view name);

}  // namespace zentyl::sim
