// The PLC-II part of a network description: a PLC_II_CONCENTRATOR's SIM_ keys and its MAILBOX
// children, each a node with the meter behind it.
#include <algorithm>
#include <set>

#include "core/exchange/hex.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "sim/sim_config.h"

namespace zentyl::sim {
namespace {

// Fills a ConcentratorConfig from the SIM_ keys of a concentrator node and from its MAILBOX
// children. ReadPlcIIKeys drives it: it first parses the signal, the listed nodes and the
// generated nodes, then appends the mailboxes and after them the parsed nodes whose IDs are still
// free, so a mailbox wins over a listed node and a listed node over a generated one. The parsers
// throw ConfigError about their own text, and the callers add which mailbox or concentrator it
// belongs to.
constexpr std::size_t kMaxNodes = 8192;  // 256 node-list pages of 32
// Goes through ParseSignal like a text from the task, so it must keep to that grammar: one tone of
// 10000 Hz with amplitude 800, plus noise of amplitude 60.
constexpr const char* kDefaultSignal = "tone:10000:800+noise:60";

// Unknown is in the list so that it can be chosen on purpose. An empty result means the word names
// no protocol, which lets ParseNodeList go on to try it as another option.
std::optional<MeterProtocol> ProtocolWord(std::string_view word) {
    for (const MeterProtocol p : {MeterProtocol::E410, MeterProtocol::E440, MeterProtocol::E410F,
                                  MeterProtocol::E440F, MeterProtocol::Unknown}) {
        if (EqualsNoCase(word, MeterProtocolName(p))) return p;
    }
    return std::nullopt;
}

bool ReadYesNo(const TNode& node, std::string_view key, const std::string& object) {
    const std::string text = Trim(node.GetProp(key, ""));
    // An empty value counts as NO. The comparison is case-sensitive, so "yes" ends in the error
    // below.
    if (text.empty() || text == "NO") return false;
    if (text == "YES") return true;
    throw ConfigError(object + ": " + std::string(key) + "=" + text + " is neither YES nor NO");
}

// Both limits are inclusive. The last parameter is the complete signal item and serves the error
// message alone.
int Whole(std::string_view text, int min, int max, std::string_view whole) {
    const auto v = ParseInt32(TrimView(text));
    if (!v || *v < min || *v > max) {
        throw ConfigError("SIM_SIGNAL: \"" + std::string(whole) + "\": " + std::string(text) +
                          " is not a whole number from " + IntToStr(min) + " to " + IntToStr(max));
    }
    return *v;
}

// The status byte SET_SEG_STATUS writes for a segment: 00 single, else 20 plus the period.
std::uint8_t SegmentStatus(const TNode& segment) {
    // SINGLE=YES wins over whatever PERIOD says.
    if (segment.GetProp("SINGLE", "NO") == "YES") return 0x00;
    const std::string period = segment.GetProp("PERIOD", "0");
    const std::uint8_t bits = period == "DAY"     ? 0x40
                              : period == "WEEK"  ? 0x80
                              : period == "MONTH" ? 0xC0
                                                  : 0x00;
    // WEEK gives 20 | 80 = A0. A period that is none of the three words leaves plain 20.
    return static_cast<std::uint8_t>(0x20 | bits);
}

// The segments of a mailbox as the program would have loaded them (from their REQ).
std::vector<PreloadedSegment> Preload(const TNode& mailbox) {
    std::vector<PreloadedSegment> out;
    for (int s = 0; s < mailbox.ChildCount(); ++s) {
        const TNode& child = *mailbox.Child(s);
        const std::string req = child.GetProp("REQ", "");
        if (!child.IsType("SEGMENT") || req.empty()) continue;
        PreloadedSegment seg;
        // The number is the position among all children, so a skipped child still uses up its
        // number: after an empty segment at 0, the next one stays 1.
        seg.number = s;
        seg.status = SegmentStatus(child);
        if (child.GetProp("RUN", "") == "SET_TIMEDATE") {
            // A clock setting does not send its REQ, though an empty REQ has already skipped it
            // above. Its request is four bytes, the first E6 if an E-440 mailbox has the season
            // bit patch on, otherwise all zero.
            const bool patch = mailbox.GetProp("PROTOCOL", "") == "E-440" &&
                               child.GetProp("E-440_SEASON_BIT_PATCH", "NO") == "YES";
            seg.type = 0x02;
            seg.request = {static_cast<std::uint8_t>(patch ? 0xE6 : 0x00), 0, 0, 0};
        } else {
            seg.request.resize(250);
            try {
                // HexToBytes writes into the 250-byte buffer and returns how many bytes it wrote;
                // the second resize cuts the buffer down to them.
                seg.request.resize(static_cast<std::size_t>(
                    HexToBytes(req, seg.request.data(), static_cast<int>(seg.request.size()))));
            } catch (const std::invalid_argument&) {
                continue;  // the program could not load it either
            }
        }
        out.push_back(std::move(seg));
    }
    return out;
}

NodeConfig ReadMailbox(const TNode& mailbox, std::uint32_t id, int default_delay,
                       std::uint32_t root) {
    const std::string object = "mailbox " + mailbox.GetProp("ADDR", "");
    NodeConfig n;
    n.id = id;
    // SIM_PROTOCOL overrides PROTOCOL. UNKNOWN given here stays Unknown, whereas an unknown
    // PROTOCOL becomes an E-410 below.
    const std::string sim_protocol = Trim(mailbox.GetProp("SIM_PROTOCOL", ""));
    if (!sim_protocol.empty()) {
        const auto p = ProtocolWord(sim_protocol);
        if (!p) {
            throw ConfigError(object + ": SIM_PROTOCOL=" + sim_protocol +
                              " is not one of E-410, E-440, E-410F, E-440F, UNKNOWN");
        }
        n.protocol = *p;
    } else {
        // A mailbox the task does not know the meter of ("XXX") still has some meter.
        n.protocol = MeterProtocolByName(mailbox.GetProp("PROTOCOL", ""));
        if (n.protocol == MeterProtocol::Unknown) n.protocol = MeterProtocol::E410;
    }
    const std::string state = Trim(mailbox.GetProp("SIM_NODE", "PRESENT"));
    if (state == "ABSENT") {
        n.registered = false;
    } else if (state == "SILENT") {
        n.silent = true;
    } else if (state == "FOREIGN") {
        // A foreign node is made silent too; ParseNodeList couples the two flags the same way.
        n.foreign = n.silent = true;
    } else if (state != "PRESENT") {
        throw ConfigError(object + ": SIM_NODE=" + state +
                          " is not one of PRESENT, ABSENT, SILENT, FOREIGN");
    }
    // The concentrator's own SIM_DELAY is the default, so a mailbox needs the key just to differ
    // from it.
    n.delay_ms = ReadIntKey(mailbox, "SIM_DELAY", default_delay, 0, 600'000'000, object);
    n.marked = ReadYesNo(mailbox, "SIM_MARK", object);
    // Without the key n.parents stays unset, and BuildStructure picks a place in the tree. NONE
    // sets an empty table instead, which means a node without a parent.
    const std::string parents = Trim(mailbox.GetProp("SIM_PARENT", ""));
    if (!parents.empty()) {
        try {
            n.parents = ParseParentTable(parents, root);
        } catch (const ConfigError& e) {
            throw ConfigError(object + ": SIM_PARENT=" + parents + ": " + e.what());
        }
    }
    n.keys = ReadMeterKeys(mailbox, object);
    return n;
}

}  // namespace

std::optional<std::uint32_t> ParseNodeId(std::string_view text) {
    text = TrimView(text);
    // Eight hex digits are the most that fit 32 bits. Shorter text is taken as the low digits:
    // "12A0B0" is 0012A0B0.
    if (text.empty() || text.size() > 8) return std::nullopt;
    try {
        return static_cast<std::uint32_t>(HexToInt(text));
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::vector<std::uint32_t> ParseParentTable(std::string_view text, std::uint32_t root) {
    // NONE has to be caught before the split: it is the one way to get an empty table, as a text
    // that yields no items is an error below.
    if (EqualsNoCase(TrimView(text), "NONE")) return {};
    std::vector<std::uint32_t> parents;
    for (const std::string_view item : SplitList(text, '+')) {
        const auto id =
            EqualsNoCase(item, "ROOT") ? std::optional<std::uint32_t>(root) : ParseNodeId(item);
        if (!id) {
            throw ConfigError("\"" + std::string(item) +
                              "\" is neither a node ID nor ROOT (parents are joined by \"+\", "
                              "or NONE)");
        }
        // Order matters: the first parent is the one the concentrator reports when asked for a
        // single parent.
        parents.push_back(*id);
    }
    if (parents.empty()) throw ConfigError("no parent given (NONE for none)");
    return parents;
}

// The options of an item are read before its IDs, because they fill one template node that is then
// copied for every ID of the range. The delay is left for ReadPlcIIKeys to set.
std::vector<NodeConfig> ParseNodeList(std::string_view text, std::uint32_t root) {
    std::vector<NodeConfig> nodes;
    for (const std::string_view item : SplitList(text, ',')) {
        const std::string whole(item);
        std::string_view ids = item.substr(0, item.find(':'));
        NodeConfig node;
        // "0012A0B0-0012A0CF:silent" splits into the range and "silent". The size test is needed
        // because without a colon the substr would start past the end and throw.
        const std::string_view opts = item.size() > ids.size() ? item.substr(ids.size() + 1) : "";
        for (const std::string_view word : SplitList(opts, ':')) {
            if (const auto p = ProtocolWord(word)) {
                node.protocol = *p;
            } else if (EqualsNoCase(word, "silent")) {
                node.silent = true;
            } else if (EqualsNoCase(word, "absent")) {
                node.registered = false;
            } else if (EqualsNoCase(word, "foreign")) {
                node.foreign = node.silent = true;
            } else if (EqualsNoCase(word, "marked")) {
                node.marked = true;
            } else if (StartsWith(ToUpperFold(word), "PARENT=")) {
                try {
                    // The value is cut from the word as written; the folded copy serves the
                    // comparison alone. Parents are joined by "+" since "," and ":" already
                    // separate items and options.
                    node.parents = ParseParentTable(word.substr(7), root);
                } catch (const ConfigError& e) {
                    throw ConfigError("SIM_NODES: \"" + whole + "\": " + e.what());
                }
            } else {
                throw ConfigError("SIM_NODES: \"" + whole + "\": \"" + std::string(word) +
                                  "\" is none of a meter protocol, silent, absent, foreign, "
                                  "marked, parent=...");
            }
        }
        const std::size_t dash = ids.find('-');
        const auto first = ParseNodeId(ids.substr(0, dash));
        // A single ID is a range of one.
        const auto last =
            dash == std::string_view::npos ? first : ParseNodeId(ids.substr(dash + 1));
        // The order is tested before the subtraction, which would otherwise wrap around.
        // 0012A0B0-0012A0CF differs by 1F and gives 32 nodes; a difference of 8191 is the largest
        // allowed.
        if (!first || !last || *first > *last || *last - *first >= kMaxNodes) {
            throw ConfigError("SIM_NODES: \"" + whole +
                              "\" is not a node ID or a range like 0012A0B0-0012A0CF");
        }
        // The counter has 64 bits because a 32-bit one could never pass a last ID of FFFFFFFF, and
        // the loop would not end.
        for (std::uint64_t id = *first; id <= *last; ++id) {
            node.id = static_cast<std::uint32_t>(id);
            nodes.push_back(node);
        }
        // Tested after each item, so a long list stops early. IDs given twice count here, although
        // ReadPlcIIKeys drops the repeats later.
        if (nodes.size() > kMaxNodes) {
            throw ConfigError("SIM_NODES: more than " + IntToStr(kMaxNodes) + " nodes");
        }
    }
    return nodes;
}

// Tones add up, while a later noise or const item replaces an earlier one.
// "tone:10000:800+noise:60" gives one tone and a noise of 60.
SignalShape ParseSignal(std::string_view text) {
    SignalShape shape;
    for (const std::string_view item : SplitList(text, '+')) {
        std::vector<std::string_view> parts;
        // A part is stored before the end is tested, so parts[0] exists even for an empty item.
        for (std::string_view p = item;;) {
            const std::size_t colon = p.find(':');
            parts.push_back(TrimView(p.substr(0, colon)));
            if (colon == std::string_view::npos) break;
            p = p.substr(colon + 1);
        }
        const std::string_view kind = parts[0];
        if (EqualsNoCase(kind, "tone") && parts.size() >= 2 && parts.size() <= 3) {
            SignalTone tone;
            tone.hz = Whole(parts[1], 1, 159'999, item);  // below half the sample rate
            if (parts.size() == 3) tone.amplitude = Whole(parts[2], 0, 2047, item);
            shape.tones.push_back(tone);
        } else if (EqualsNoCase(kind, "noise") && parts.size() <= 2) {
            shape.noise = parts.size() == 2 ? Whole(parts[1], 0, 2047, item) : 100;
        } else if (EqualsNoCase(kind, "const") && parts.size() <= 2) {
            shape.level = parts.size() == 2 ? Whole(parts[1], 0, 4095, item) : 2047;
        } else {
            // Known kinds with too many or too few parts end up here as well, such as "tone"
            // without a frequency.
            throw ConfigError("SIM_SIGNAL: \"" + std::string(item) +
                              "\" is none of tone:HZ[:AMPLITUDE], noise[:AMPLITUDE], "
                              "const[:LEVEL]");
        }
    }
    return shape;
}

// The address and address_text of c must be set before the call: the error texts, the root ID and
// the generated IDs are built from them.
void ReadPlcIIKeys(const TNode& node, ConcentratorConfig& c) {
    const std::string object = "concentrator " + c.address_text;
    c.segments = ReadIntKey(node, "SIM_SEGMENTS", 8, 1, 32, object);
    const int default_delay = ReadIntKey(node, "SIM_DELAY", 0, 0, 600'000'000, object);
    c.kwh_per_month = ReadConsumptionKey(node, object);
    c.signal_wait = ReadIntKey(node, "SIM_SIGNAL_WAIT", 0, 0, 1000, object);
    const bool preload = ReadYesNo(node, "SIM_PRELOAD", object);
    // The concentrator's own node ID: address 0012 becomes FFFF0012. ROOT in a parent table stands
    // for it.
    const std::uint32_t root = 0xFFFF0000u | c.address;
    std::vector<NodeConfig> more;
    try {
        c.signal = ParseSignal(node.GetProp("SIM_SIGNAL", kDefaultSignal));
        more = ParseNodeList(node.GetProp("SIM_NODES", ""), root);
        const std::string generate = Trim(node.GetProp("SIM_GENERATE", ""));
        if (!generate.empty()) {
            std::vector<NodeConfig> made = GenerateNodes(generate, c.address, root);
            // Generated nodes go behind the listed ones, so that a listed node keeps its ID when
            // both have it.
            more.insert(more.end(), std::make_move_iterator(made.begin()),
                        std::make_move_iterator(made.end()));
        }
    } catch (const ConfigError& e) {
        throw ConfigError(object + ": " + e.what());
    }
    std::set<std::uint32_t> seen;
    for (int i = 0; i < node.ChildCount(); ++i) {
        const TNode& child = *node.Child(i);
        if (!child.IsType("MAILBOX")) continue;
        const auto id = ParseNodeId(child.GetProp("ADDR", ""));
        // The first mailbox with an ID is kept. A repeat is skipped before ReadMailbox, so its
        // keys are not checked either.
        if (!id || !seen.insert(*id).second) continue;  // no node, or one already served
        NodeConfig n = ReadMailbox(child, *id, default_delay, root);
        if (preload) n.preload = Preload(child);
        c.nodes.push_back(std::move(n));
    }
    for (NodeConfig& n : more) {
        // An ID that a mailbox or an earlier entry already took is dropped without an error.
        if (!seen.insert(n.id).second) continue;
        n.delay_ms = default_delay;
        c.nodes.push_back(std::move(n));
    }
    // The list parser limits just its own nodes, so the sum needs a test too: 8192 listed nodes
    // and one more mailbox are too many.
    if (c.nodes.size() > kMaxNodes) {
        throw ConfigError(object + ": more than " + IntToStr(kMaxNodes) + " nodes");
    }
}

}  // namespace zentyl::sim
