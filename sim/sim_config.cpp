/*
 * Turns a tree of objects and their keys into a NetworkConfig, throwing ConfigError on values it
 * cannot accept. ReadNetwork() walks the top-level objects and hands each known type to its
 * reader; the GSM and TCP readers call ReadConcentrator() for concentrators nested in them and
 * then replace the line name it chose. Overrides travel down these calls: a speed or latency given
 * there wins over the object's key, while faults given there are added to the object's own. The
 * small text parsers know nothing of the object they serve, so several callers catch their errors
 * and put its name in front.
 */
#include "sim/sim_config.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/model/node.h"
#include "core/model/text.h"
#include "sim/plc1_codes.h"
#include "sim/plc2_codes.h"

namespace zentyl::sim {
namespace {

struct KindName {
    FaultKind kind;
    std::string_view name;
};

// FaultName() and ParseFault() share this table, so a name given out by one is understood by the
// other. A new kind needs a row here and a larger array size. A size beyond the number of rows
// would leave an entry with an empty name, which empty fault text could then match.
constexpr std::array<KindName, 12> kKinds = {{
    {FaultKind::Silence, "silence"},
    {FaultKind::Latency, "latency"},
    {FaultKind::Noise, "noise"},
    {FaultKind::BadCrc, "bad_crc"},
    {FaultKind::BadSum, "bad_sum"},
    {FaultKind::WrongSender, "wrong_sender"},
    {FaultKind::Late, "late"},
    {FaultKind::UnknownCode, "unknown_code"},
    {FaultKind::Vanish, "vanish"},
    {FaultKind::ControlText, "control_text"},
    {FaultKind::OutOfRange, "out_of_range"},
    {FaultKind::WrongSegment, "wrong_segment"},
}};

constexpr int kMaxKwhPerMonth = 100000;

// `text` is the piece to convert, `what` names that piece in the message, and `whole` is the full
// fault as written, so the user can find it in a longer list.
int ParseCount(std::string_view text, std::string_view what, std::string_view whole) {
    const auto v = ParseInt32(text);
    if (!v || *v < 0) {
        throw ConfigError("fault \"" + std::string(whole) + "\": " + std::string(what) +
                          " must be a whole number of 0 or more");
    }
    return *v;
}

// Names are tried before hexadecimal, so a name made of two hexadecimal digits would win over the
// number. PLC-I names come before PLC-II names. The check for exactly two digits keeps std::stoi
// from throwing and the result within a byte: "ff" gives 255.
std::uint8_t ParseScopeCode(std::string_view text, std::string_view whole) {
    if (const auto code = PlcICodeByName(text)) return *code;
    if (const auto code = plc2::CodeByName(text)) return *code;
    if (text.size() == 2 && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        return static_cast<std::uint8_t>(std::stoi(std::string(text), nullptr, 16));
    }
    throw ConfigError("fault \"" + std::string(whole) + "\": \"" + std::string(text) +
                      "\" is neither a command name nor a two-digit hexadecimal code");
}

int ReadSpeed(const TNode& node, std::string_view who) {
    const std::string text = Trim(node.GetProp("SIM_SPEED", ""));
    if (text.empty()) return 38400;
    const auto v = ParseInt32(text);
    if (!v || !IsLineSpeed(*v)) {
        throw ConfigError("concentrator " + std::string(who) + ": SIM_SPEED=" + text +
                          " is not one of 38400, 19200, 9600");
    }
    return *v;
}

// Meters come from two places, the SIM_METERS list and the PLC_I_METER children, and are merged
// into one sorted list without duplicates. With SIM_METERS "1-3" and children 3 and 5 the result
// is 1, 2, 3, 5. A child whose number is outside 0..65535 is skipped, whereas such a number in
// SIM_METERS is an error.
void ReadPlcIKeys(const TNode& node, ConcentratorConfig& c) {
    const std::string& who = c.address_text;
    c.netsize = ReadIntKey(node, "SIM_NETSIZE", 16, 0, 65535, "concentrator " + who);
    c.billing_day = ReadIntKey(node, "SIM_BILLINGDAY", 1, -128, 127, "concentrator " + who);
    try {
        c.meters = ParseMeterList(node.GetProp("SIM_METERS", ""));
    } catch (const ConfigError& e) {
        throw ConfigError("concentrator " + who + ": " + e.what());
    }
    c.kwh_per_month = ReadConsumptionKey(node, "concentrator " + who);
    for (int i = 0; i < node.ChildCount(); ++i) {
        const TNode& child = *node.Child(i);
        if (!child.IsType("PLC_I_METER")) continue;
        const int number = child.GetPropInt("ADDR", 0);
        if (number < 0 || number > 0xFFFF) continue;
        c.meters.push_back(number);
        const std::string meter = who + ", meter " + std::to_string(number);
        const MeterKeys keys = ReadMeterKeys(child, "concentrator " + meter);
        // Only meters with a key of their own get an entry, so looking a number up here also tells
        // whether anything was chosen for it. If two children share a number, the later one with
        // keys replaces the earlier.
        if (keys.kwh_per_month || keys.reading) c.meter_keys[number] = keys;
    }
    // std::unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(c.meters.begin(), c.meters.end());
    c.meters.erase(std::unique(c.meters.begin(), c.meters.end()), c.meters.end());
}

// The keys both generations read.
ConcentratorConfig ReadConcentrator(const TNode& node, const Overrides& overrides,
                                    Generation generation) {
    ConcentratorConfig c;
    c.generation = generation;
    const bool plc2 = generation == Generation::PlcII;
    const std::uint16_t general = plc2 ? plc2::kGeneralAddress : kGeneralAddress;
    c.address_text = Trim(node.GetProp("ADDR", ""));
    if (c.address_text.empty()) c.address_text = plc2 ? "3FFF" : "2FFF";
    // Only the low 16 bits are kept: hexadecimal 12FFF becomes 2FFF. Messages use address_text,
    // which still shows what was written.
    c.address = static_cast<std::uint16_t>(node.GetPropHex("ADDR", general) & 0xFFFF);
    const std::string& who = c.address_text;

    c.line = Trim(node.GetProp("SIM_LINE", "line1"));
    if (!IsLineName(c.line)) {
        throw ConfigError("concentrator " + who + ": SIM_LINE=" + c.line +
                          " must be a name without blanks, \"/\" or \"=\"");
    }
    // With an override present the key is not read at all, so a bad SIM_SPEED goes unreported in
    // that case. SIM_LATENCY below behaves the same way.
    c.speed = overrides.speed ? *overrides.speed : ReadSpeed(node, who);
    c.latency_ms = overrides.latency_ms
                       ? *overrides.latency_ms
                       : ReadIntKey(node, "SIM_LATENCY", 0, 0, 600000, "concentrator " + who);
    c.maxidle_ms = ReadIntKey(node, "MAXIDLE", 200, 0, 600000, "concentrator " + who);
    c.password = node.GetProp("SIM_PASSWORD", "");
    if (c.password.size() > 254) {
        throw ConfigError("concentrator " + who + ": SIM_PASSWORD is longer than 254 bytes");
    }
    c.version = node.GetProp("SIM_VERSION", "");
    try {
        c.faults = ParseFaultList(node.GetProp("SIM_FAULT", ""));
    } catch (const ConfigError& e) {
        throw ConfigError("concentrator " + who + ": " + e.what());
    }
    // The object's own faults stay in front and the overrides follow, in the order given.
    c.faults.insert(c.faults.end(), overrides.faults.begin(), overrides.faults.end());
    if (plc2) {
        ReadPlcIIKeys(node, c);
    } else {
        ReadPlcIKeys(node, c);
    }
    return c;
}

}  // namespace

// An unset key gives nullopt, which callers can tell from an explicit 0. The default of 0 passed
// on below is never used, because the empty case has already returned.
std::optional<std::uint32_t> ReadConsumptionKey(const TNode& node, std::string_view object) {
    if (Trim(node.GetProp("SIM_CONSUMPTION", "")).empty()) return std::nullopt;
    return static_cast<std::uint32_t>(
        ReadIntKey(node, "SIM_CONSUMPTION", 0, 0, kMaxKwhPerMonth, object));
}

MeterKeys ReadMeterKeys(const TNode& node, std::string_view object) {
    MeterKeys keys;
    keys.kwh_per_month = ReadConsumptionKey(node, object);
    if (const std::string text = Trim(node.GetProp("SIM_READING", "")); !text.empty()) {
        try {
            keys.reading = ParseReading(text);
        } catch (const ConfigError& e) {
            throw ConfigError(std::string(object) + ": " + e.what());
        }
    }
    return keys;
}

// The range applies only to a value that is present; `def` is returned unchecked, so a caller may
// pass one outside min..max. `object` starts the error message.
int ReadIntKey(const TNode& node, std::string_view key, int def, int min, int max,
               std::string_view object) {
    const std::string text = Trim(node.GetProp(key, ""));
    if (text.empty()) return def;
    const auto v = ParseInt32(text);
    if (!v || *v < min || *v > max) {
        throw ConfigError(std::string(object) + ": " + std::string(key) + "=" + text +
                          " is not a whole number from " + IntToStr(min) + " to " + IntToStr(max));
    }
    return *v;
}

bool IsLineName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           std::none_of(name.begin(), name.end(), [](char ch) {
               return ch == '/' || ch == '=' || static_cast<unsigned char>(ch) <= ' ';
           });
}

bool IsLineSpeed(int speed) {
    return speed == 38400 || speed == 19200 || speed == 9600;
}

// Returns an empty view for a kind that has no row in kKinds.
std::string_view FaultName(FaultKind kind) {
    for (const KindName& k : kKinds) {
        if (k.kind == kind) return k.name;
    }
    return {};
}

// The form is name[:arg][@scope][/every], taken apart from the back so that each step leaves a
// shorter text for the next. For "late:500@all/3", "/3" sets every to 3, "@all" sets all_codes,
// ":500" sets arg to 500, and "late" is left to look up. The order matters: looking for the colon
// first would take "500@all/3" as the number. Parts that are absent leave the defaults of Fault.
Fault ParseFault(std::string_view whole) {
    std::string_view text = TrimView(whole);
    Fault f;
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        f.every = ParseCount(text.substr(slash + 1), "the part after \"/\"", whole);
        if (f.every == 0) throw ConfigError("fault \"" + std::string(whole) + "\": \"/0\"");
        text = text.substr(0, slash);
    }
    if (const std::size_t at = text.find('@'); at != std::string_view::npos) {
        std::string_view scope = text.substr(at + 1);
        text = text.substr(0, at);
        if (EqualsNoCase(scope, "all")) {
            f.all_codes = true;
        } else {
            // Codes are joined with "+" because a comma already separates whole faults in
            // ParseFaultList(). "@1A+2B" adds two codes; a bare "@" adds none and is refused
            // below.
            while (!scope.empty()) {
                const std::size_t plus = scope.find('+');
                f.codes.push_back(ParseScopeCode(scope.substr(0, plus), whole));
                scope =
                    plus == std::string_view::npos ? std::string_view() : scope.substr(plus + 1);
            }
            if (f.codes.empty())
                throw ConfigError("fault \"" + std::string(whole) + "\": empty scope");
        }
    }
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        f.arg = ParseCount(text.substr(colon + 1), "the part after \":\"", whole);
        text = text.substr(0, colon);
    }
    for (const KindName& k : kKinds) {
        if (EqualsNoCase(k.name, text)) {
            f.kind = k.kind;
            return f;
        }
    }
    throw ConfigError("unknown fault \"" + std::string(text) + "\"");
}

// Commas, blanks and tabs all separate, and runs of them make no empty items, so "silence, late:5"
// gives two faults. A single fault therefore cannot contain a blank.
std::vector<Fault> ParseFaultList(std::string_view text) {
    std::vector<Fault> faults;
    std::string item;
    auto flush = [&] {
        if (!item.empty()) faults.push_back(ParseFault(item));
        item.clear();
    };
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t') {
            flush();
        } else {
            item += c;
        }
    }
    // The last item has no separator after it, so it is still waiting here.
    flush();
    return faults;
}

// The items are views into `text` and are valid only as long as its characters are. Empty items
// are dropped, so "a,,b," gives a and b. Unlike ParseFaultList(), blanks inside an item survive,
// which "NO ANSWER" in SIM_DIAL depends on.
std::vector<std::string_view> SplitList(std::string_view text, char separator) {
    std::vector<std::string_view> items;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t at = rest.find(separator);
        const std::string_view item = TrimView(rest.substr(0, at));
        rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

// A single number is treated as a range of one: "1-3, 7" gives 1, 2, 3, 7. Order and duplicates
// stay as written; ReadPlcIKeys() sorts and thins the list afterwards.
std::vector<int> ParseMeterList(std::string_view text) {
    std::vector<int> meters;
    for (const std::string_view item : SplitList(text, ',')) {
        const std::size_t dash = item.find('-');
        const auto first = ParseInt32(TrimView(item.substr(0, dash)));
        const auto last =
            dash == std::string_view::npos ? first : ParseInt32(TrimView(item.substr(dash + 1)));
        if (!first || !last || *first < 0 || *last > 0xFFFF || *first > *last ||
            *last - *first > 0xFFFF) {
            throw ConfigError("SIM_METERS: \"" + std::string(item) +
                              "\" is not a meter number or range like 1-300 (0..65535)");
        }
        for (int n = *first; n <= *last; ++n)
            meters.push_back(n);
    }
    return meters;
}

// Position selects the tariff, so empty items are not skipped as SplitList() would do, since that
// would move later readings to the wrong register. Readings left out at the end stay 0: "120,45"
// gives 120, 45, 0, 0.
std::array<std::uint32_t, 4> ParseReading(std::string_view text) {
    std::array<std::uint32_t, 4> reading{};
    std::size_t k = 0;
    std::string_view rest = TrimView(text);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = TrimView(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const auto v = ParseInt32(item);
        // The test for a full array comes before the write below, so a fifth reading is an error
        // and not a write past the end.
        if (k == reading.size() || !v || *v < 0 || *v > 9999) {
            throw ConfigError("SIM_READING=" + std::string(text) +
                              " is not up to four readings 0..9999 (T1,T2,T3,T4)");
        }
        reading[k++] = static_cast<std::uint32_t>(*v);
    }
    return reading;
}

// Names keep the order of first appearance, concentrators before terminals, and a line shared by
// several objects is listed once. TCP devices add no name, so a network with nothing else still
// gets "line1".
std::vector<std::string> NetworkConfig::LineNames() const {
    std::vector<std::string> names;
    for (const ConcentratorConfig& c : concentrators) {
        if (std::find(names.begin(), names.end(), c.line) == names.end()) names.push_back(c.line);
    }
    for (const GsmTerminalConfig& t : terminals) {
        if (std::find(names.begin(), names.end(), t.line) == names.end()) names.push_back(t.line);
    }
    if (names.empty()) names.push_back("line1");
    return names;
}

namespace {

// The result is never empty: without SIM_DIAL it holds one CONNECT. The comparison is exact, so
// lower case is refused.
std::vector<std::string> ParseDialResults(std::string_view text, std::string_view who) {
    std::vector<std::string> results;
    for (std::string_view item : SplitList(text, ',')) {
        if (item != "CONNECT" && item != "BUSY" && item != "NO ANSWER") {
            throw ConfigError(std::string(who) + ": SIM_DIAL item \"" + std::string(item) +
                              "\" is none of CONNECT, BUSY, NO ANSWER");
        }
        results.emplace_back(item);
    }
    if (results.empty()) results.emplace_back("CONNECT");
    return results;
}

// The dashes and equals signs are dropped from NUMBER, so "12-34=5" becomes 12345. The speed key
// is looked at again for a modem's concentrators because ReadConcentrator() has by then filled in
// 38400 for a missing one, which looks the same as a chosen 38400.
GsmRemoteConfig ReadGsmRemote(const TNode& node, const Overrides& overrides) {
    GsmRemoteConfig r;
    r.gate = node.IsType("GSM_GATE");
    for (char ch : node.GetProp("NUMBER", "")) {
        if (ch != '-' && ch != '=') r.number += ch;
    }
    const std::string who = (r.gate ? "GSM gate " : "GSM modem ") + r.number;
    r.dial = ParseDialResults(node.GetProp("SIM_DIAL", ""), who);
    r.drop_after = ReadIntKey(node, "SIM_DROP", -1, -1, 1 << 30, who);
    r.call_speed = ReadIntKey(node, "SIM_CALL_SPEED", 9600, 300, 115200, who);
    for (int i = 0; i < node.ChildCount(); ++i) {
        const TNode& child = *node.Child(i);
        const bool plc1 = child.IsType("PLC_I_CONCENTRATOR");
        if (!plc1 && !child.IsType("PLC_II_CONCENTRATOR")) continue;
        ConcentratorConfig c =
            ReadConcentrator(child, overrides, plc1 ? Generation::PlcI : Generation::PlcII);
        if (r.gate) {
            // The gate's bus: every concentrator sits on the gate port of the GSM_GATE object.
            c.line = node.GetPropInt("PORT", 1) == 2 ? "port2" : "port1";
        } else {
            // Behind a transparent modem the line runs at the call's rate unless the task says
            // otherwise.
            if (!overrides.speed && Trim(child.GetProp("SIM_SPEED", "")).empty()) c.speed = 9600;
            c.line = r.number;
        }
        r.concentrators.push_back(std::move(c));
    }
    return r;
}

GsmTerminalConfig ReadGsmTerminal(const TNode& node, const Overrides& overrides) {
    GsmTerminalConfig t;
    t.line = Trim(node.GetProp("SIM_LINE", "gsm1"));
    if (!IsLineName(t.line)) {
        throw ConfigError("GSM terminal: SIM_LINE=" + t.line +
                          " must be a name without blanks, \"/\" or \"=\"");
    }
    t.creg = ReadIntKey(node, "SIM_CREG", 1, 0, 5, "GSM terminal");
    t.csq = ReadIntKey(node, "SIM_CSQ", 31, 0, 99, "GSM terminal");
    for (int i = 0; i < node.ChildCount(); ++i) {
        const TNode& child = *node.Child(i);
        if (child.IsType("GSM_GATE") || child.IsType("GSM_MODEM"))
            t.remotes.push_back(ReadGsmRemote(child, overrides));
    }
    return t;
}

// Splits "reset:5" into the name and arg 5. Without a colon the name is as long as the text and
// arg stays -1, which marks that no number was given. "reset:" fails, because std::stoi throws on
// empty text.
TcpFault ParseTcpFault(const std::string& text, int& arg) {
    const std::string name = text.substr(0, text.find(':'));
    arg = -1;
    if (name.size() < text.size()) {
        try {
            arg = std::stoi(text.substr(name.size() + 1));
        } catch (const std::exception&) {
            throw ConfigError("SIM_TCP_FAULT=" + text + ": the number after ':' is not one");
        }
    }
    if (name.empty()) return TcpFault::None;
    if (name == "refuse") return TcpFault::Refuse;
    if (name == "silent") return TcpFault::Silent;
    if (name == "reset") return TcpFault::Reset;
    if (name == "trickle") return TcpFault::Trickle;
    if (name == "reorder") return TcpFault::Reorder;
    throw ConfigError("SIM_TCP_FAULT=" + text +
                      ": not one of refuse, silent, reset[:N], trickle[:MS], reorder");
}

TcpDeviceConfig ReadTcpDevice(const TNode& node, const Overrides& overrides, bool gate,
                              int number) {
    TcpDeviceConfig d;
    d.gate = gate;
    d.name = (gate ? "gate" : "modem") + std::to_string(number);
    const std::string port = Trim(node.GetProp("PORT", "0"));
    try {
        d.port = port.empty() ? 0 : std::stoi(port);
    } catch (const std::exception&) {
        // Text that std::stoi cannot convert becomes -1, so it ends in the same error as a number
        // out of range. An empty or missing PORT gives 0, which is accepted.
        d.port = -1;
    }
    if (d.port < 0 || d.port > 65535)
        throw ConfigError(d.name + ": PORT=" + port + " is no TCP port");
    d.fault = ParseTcpFault(Trim(node.GetProp("SIM_TCP_FAULT", "")), d.fault_arg);
    for (int i = 0; i < node.ChildCount(); ++i) {
        const TNode& child = *node.Child(i);
        std::optional<Generation> generation;
        if (child.IsType("PLC_I_CONCENTRATOR")) generation = Generation::PlcI;
        if (child.IsType("PLC_II_CONCENTRATOR")) generation = Generation::PlcII;
        if (!generation) continue;
        ConcentratorConfig c = ReadConcentrator(child, overrides, *generation);
        // Behind a gate the concentrator's PORT names the gate port.
        c.line = child.GetPropInt("PORT", 1) == 2 ? "port2" : "port1";
        d.concentrators.push_back(std::move(c));
    }
    return d;
}

}  // namespace

// Objects of other types are ignored. A ConfigError from any reader passes straight through, so
// the caller gets a complete network or none.
NetworkConfig ReadNetwork(const TNode& objects_root, const Overrides& overrides) {
    NetworkConfig network;
    for (int i = 0; i < objects_root.ChildCount(); ++i) {
        const TNode& node = *objects_root.Child(i);
        if (node.IsType("PLC_I_CONCENTRATOR")) {
            network.concentrators.push_back(ReadConcentrator(node, overrides, Generation::PlcI));
        } else if (node.IsType("PLC_II_CONCENTRATOR")) {
            network.concentrators.push_back(ReadConcentrator(node, overrides, Generation::PlcII));
        } else if (node.IsType("GSM_TERMINAL")) {
            network.terminals.push_back(ReadGsmTerminal(node, overrides));
        } else if (node.IsType("GPRS/TCP_GATE") || node.IsType("GPRS/TCP_MODEM")) {
            const bool gate = node.IsType("GPRS/TCP_GATE");
            // Gates and modems are numbered separately from 1, in tree order: gate, modem, gate
            // become gate1, modem1, gate2. Adding or moving an object can thus rename the later
            // ones of its sort.
            int number = 1;
            for (const TcpDeviceConfig& d : network.tcp_devices)
                number += d.gate == gate;
            network.tcp_devices.push_back(ReadTcpDevice(node, overrides, gate, number));
        }
    }
    return network;
}

}  // namespace zentyl::sim
