// The PLC-II concentrator's network: node list pages, registration, module configuration, the
// parent tables and slave marks, and the mailbox segment commands.
#include <algorithm>

#include "sim/plc2_codes.h"
#include "sim/plc2_concentrator.h"

namespace zentyl::sim {
namespace {

using namespace plc2;

// Answers the concentrator's commands about its nodes and their mailbox segments from raw request
// bytes. Network handles the node list, membership and module configuration and hands the
// remaining codes to NodeStructure, while Mailbox serves the segment commands. They share nodes_
// and two tables keyed by node ID, parents_ and slave_config_, which BuildStructure fills from the
// configuration and which must follow when an ID is deleted or replaced. An empty optional means
// no answer at all; a reply of the command code alone is a refusal.
constexpr std::size_t kNodesPerPage = 32;
// A page number is one byte, so 256 pages of 32 are all that the node list can show.
constexpr std::size_t kMaxNodes = 8192;
// Nodes this far down the list hang directly at the concentrator; the others four to a parent.
constexpr std::size_t kRootChildren = 8;
// Places 8 to 11 hang under the node at place 0, places 12 to 15 under the one at place 1.
constexpr std::size_t kChildrenPerNode = 4;

// Low byte first: B0 A0 12 00 is 0012A0B0. The caller must have checked that four bytes are there.
std::uint32_t ReadId(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The reverse of ReadId, with the same byte order.
void AppendId(std::vector<std::uint8_t>& p, std::uint32_t id) {
    for (int k = 0; k < 4; ++k)
        p.push_back(static_cast<std::uint8_t>(id >> (8 * k)));
}

std::vector<std::uint8_t> CodeAndId(std::uint8_t code, std::uint32_t id) {
    std::vector<std::uint8_t> p{code};
    AppendId(p, id);
    return p;
}

}  // namespace

// Also finds nodes that are not registered. Adding needs that to bring a node back, and replacing
// needs it to see that an ID is taken.
NodeMailbox* Plc2Concentrator::Find(std::uint32_t id) {
    for (NodeMailbox& n : nodes_) {
        if (n.Id() == id) return &n;
    }
    return nullptr;
}

// To most commands a node that is absent or deleted looks the same as one that does not exist.
NodeMailbox* Plc2Concentrator::FindRegistered(std::uint32_t id) {
    NodeMailbox* n = Find(id);
    return n && n->Registered() ? n : nullptr;
}

// Keeps the order of nodes_, which decides the page a node is listed on.
std::vector<const NodeMailbox*> Plc2Concentrator::Registered() const {
    std::vector<const NodeMailbox*> list;
    for (const NodeMailbox& n : nodes_) {
        if (n.Registered()) list.push_back(&n);
    }
    return list;
}

// Meant to run on empty tables, since the computed parents are appended to what is there. A node
// with configured parents gets exactly those, one with an empty table gets no entry, and the
// others are placed by their position.
void Plc2Concentrator::BuildStructure() {
    // Places count among the nodes that belong to this network.
    std::vector<std::uint32_t> list;
    for (const NodeMailbox& n : nodes_) {
        // This condition must match the one that advances index below, or a place would point at
        // the wrong node in the list.
        if (n.Registered() && !n.Config().foreign) list.push_back(n.Id());
    }
    std::size_t index = 0;
    for (const NodeMailbox& n : nodes_) {
        const NodeConfig& c = n.Config();
        if (c.marked) slave_config_[n.Id()] = 0x01;
        if (c.parents) {
            if (!c.parents->empty()) parents_[n.Id()] = *c.parents;
        } else if (n.Registered() && !c.foreign) {
            std::vector<std::uint32_t>& parents = parents_[n.Id()];
            if (index < kRootChildren) {
                parents.push_back(OwnNodeId());
            } else {
                // Place 13 gives (13 - 8) / 4 = 1, so its parent is the node at place 1 and its
                // second choice the one at place 2. The result is smaller than index, so the tree
                // has no loops among computed parents.
                const std::size_t parent = (index - kRootChildren) / kChildrenPerNode;
                parents.push_back(list[parent]);
                // A node deeper in the tree also hears a second node it could route through.
                if (parent + 1 < index) parents.push_back(list[parent + 1]);
            }
        }
        // A node with configured parents still takes up a place, so giving one node a table does
        // not move the others.
        if (n.Registered() && !c.foreign) ++index;
    }
}

// Extracting an entry and changing its key moves the table without copying it. new_id must not
// have an entry yet, as insert would then keep the old one and drop the moved one; the caller
// refuses IDs that already have a node.
void Plc2Concentrator::ReplaceInStructure(std::uint32_t old_id, std::uint32_t new_id) {
    if (auto table = parents_.extract(old_id)) {
        table.key() = new_id;
        parents_.insert(std::move(table));
    }
    if (auto mark = slave_config_.extract(old_id)) {
        mark.key() = new_id;
        slave_config_.insert(std::move(mark));
    }
    // The node's children now route through it under its new ID.
    for (auto& [id, table] : parents_)
        std::replace(table.begin(), table.end(), old_id, new_id);
}

// Page 2 holds positions 64 to 95. A page past the end answers its code and number without IDs.
// Deleting a node moves the later ones up, so their pages can change.
std::vector<std::uint8_t> Plc2Concentrator::NodeListPage(std::uint8_t page) const {
    const auto list = Registered();
    Payload p{kGetNlPage, page};
    for (std::size_t i = page * kNodesPerPage; i < list.size() && i < (page + 1u) * kNodesPerPage;
         ++i) {
        AppendId(p, list[i]->Id());
    }
    return p;
}

std::vector<std::uint8_t> Plc2Concentrator::ModuleConfig(std::uint32_t id) const {
    for (const NodeMailbox& n : nodes_) {
        if (n.Id() != id || !n.Registered() || n.Config().protocol == MeterProtocol::Unknown ||
            n.Config().foreign) {
            continue;
        }
        // Three bytes follow the ID. The revision is worked out from the ID, so a node reports the
        // same one whenever it is asked.
        Payload p = CodeAndId(kGetModConfig, id);
        // Revision 2.0 .. 2.3 (high nibble major), the platform, a spare byte.
        p.push_back(static_cast<std::uint8_t>(0x20 + Mix32(n.Config().id) % 4));
        p.push_back(PlatformCode(n.Config().protocol));
        p.push_back(0x00);
        return p;
    }
    return CodeAndId(kGetModConfig, id);  // the configuration is unknown
}

std::optional<std::vector<std::uint8_t>> Plc2Concentrator::Network(const std::uint8_t* q,
                                                                   int length, DateTime now) {
    // The page request has no node ID and is just two bytes long, so it must be served before the
    // five-byte test below. At least one byte must be present for the code itself.
    if (q[0] == kGetNlPage) {
        if (length < 2) return std::nullopt;
        return NodeListPage(q[1]);
    }
    if (length < 5) return std::nullopt;
    const std::uint32_t id = ReadId(q + 1);
    switch (q[0]) {
        case kSetAddNode: {
            // A node that was deleted or configured as absent comes back with its old
            // configuration. The size limit concerns new nodes alone.
            NodeMailbox* n = Find(id);
            if (!n) {
                if (nodes_.size() >= kMaxNodes) return Payload{kSetAddNode};
                // A node nobody simulates: it is listed, but never answers.
                NodeConfig c;
                c.id = id;
                c.protocol = MeterProtocol::Unknown;
                c.silent = true;
                nodes_.emplace_back(c, segment_count_, now);
                n = &nodes_.back();
            }
            n->SetRegistered(true);
            Event(kEventNodeAdded, now);
            return CodeAndId(kSetAddNode, id);
        }
        case kSetDelNode: {
            NodeMailbox* n = FindRegistered(id);
            if (!n) return Payload{kSetDelNode};
            // The node stays in nodes_, unregistered, and can be added again. Its own parent table
            // and mark go, but the tables of other nodes still name it as a parent.
            n->Clear(now);
            n->SetRegistered(false);
            parents_.erase(id);
            slave_config_.erase(id);
            Event(kEventNodeDeleted, now);
            return CodeAndId(kSetDelNode, id);
        }
        case kSetReplaceId: {
            // The code and two IDs make 1 + 4 + 4 = 9 bytes.
            if (length < 9) return std::nullopt;
            const std::uint32_t new_id = ReadId(q + 5);
            NodeMailbox* n = FindRegistered(id);
            // Find also sees unregistered nodes, so the ID of a deleted node stays taken, and
            // replacing an ID by itself is refused.
            if (!n || Find(new_id)) return Payload{kSetReplaceId};
            n->SetId(new_id);
            ReplaceInStructure(id, new_id);
            Event(kEventIdReplaced, now);
            Payload p = CodeAndId(kSetReplaceId, id);
            AppendId(p, new_id);
            return p;
        }
        case kGetModConfig: {
            const NodeMailbox* n = FindRegistered(id);
            // Asked over the line: a silent node does not answer. A foreign one is not heard
            // here at all, so its configuration is unknown.
            if (n && n->Config().silent && !n->Config().foreign) return std::nullopt;
            return ModuleConfig(id);
        }
        default:
            return NodeStructure(q, length);
    }
}

// Reads the ID without a length test of its own: Network has already made sure of five bytes.
std::optional<std::vector<std::uint8_t>> Plc2Concentrator::NodeStructure(const std::uint8_t* q,
                                                                         int length) {
    const std::uint32_t id = ReadId(q + 1);
    const bool known = FindRegistered(id) != nullptr;
    switch (q[0]) {
        case kGetSlConfig: {
            Payload p = CodeAndId(kGetSlConfig, id);
            // A node without an entry gets one here with the value 00, so an unmarked node reads
            // as 00. An unknown node answers without this byte.
            if (known) p.push_back(slave_config_[id]);
            return p;
        }
        case kSetSlConfig: {
            if (length < 6) return std::nullopt;
            if (!known) return Payload{kSetSlConfig};
            slave_config_[id] = q[5];
            Payload p = CodeAndId(kSetSlConfig, id);
            p.push_back(q[5]);
            return p;
        }
        case kGetParent:
        case kSetParent: {
            // Reading needs just the ID, setting also the parent's. Both answer with the get code
            // and the parent as it now stands.
            if (q[0] == kSetParent && length < 9) return std::nullopt;
            Payload p = CodeAndId(kGetParent, id);
            if (!known) return p;
            // Replaces the complete table, so the other parents the node could route through are
            // lost.
            if (q[0] == kSetParent) parents_[id] = {ReadId(q + 5)};
            // A node without a parent answers its ID alone.
            if (const auto table = parents_.find(id);
                table != parents_.end() && !table->second.empty())
                AppendId(p, table->second.front());
            return p;
        }
        case kGetPList:
        case kSetPList: {
            Payload p = CodeAndId(kGetPList, id);
            if (!known) return p;
            if (q[0] == kSetPList) {
                std::vector<std::uint32_t> list;
                // Takes whole IDs; leftover bytes are ignored. A length of 14 gives parents at 5
                // and 9, and the byte at 13 is dropped.
                for (int k = 5; k + 4 <= length; k += 4)
                    list.push_back(ReadId(q + k));
                if (list.empty()) return p;  // a table without parents is refused
                parents_[id] = list;
            }
            // After a set this sends back the table just stored, in the order it was given.
            if (const auto table = parents_.find(id); table != parents_.end()) {
                for (std::uint32_t parent : table->second)
                    AppendId(p, parent);
            }
            return p;
        }
        default:
            return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> Plc2Concentrator::Mailbox(const std::uint8_t* q,
                                                                   int length, DateTime now) {
    // Other codes must be turned away here, because the default case of the switch below treats
    // what is left as a request for an answer.
    if (q[0] != kSetSegReq && q[0] != kSetSegStatus && q[0] != kGetSegStatus &&
        q[0] != kGetSegReq && q[0] != kGetSegAns) {
        return std::nullopt;
    }
    const bool setting = q[0] == kSetSegReq || q[0] == kSetSegStatus;
    // The code, the ID and the segment number take six bytes; setting needs one more for the type
    // or the status.
    if (length < (setting ? 7 : 6)) return std::nullopt;
    const std::uint32_t id = ReadId(q + 1);
    const int s = q[5];
    NodeMailbox* node = FindRegistered(id);
    if (!node) return Payload{q[0]};  // no such mailbox
    Payload p = CodeAndId(q[0], id);
    p.push_back(q[5]);
    switch (q[0]) {
        case kSetSegReq: {
            const std::uint8_t type = q[6];
            // Load runs just for the two known types. What follows the type byte is the request,
            // empty at a length of 7. The reply ends in 00 if it was accepted and FF if not.
            const bool ok = (type == kSegMeterRequest || type == kSegClockSetting) &&
                            node->Load(s, type, Payload(q + 7, q + length), now);
            p.push_back(ok ? 0x00 : 0xFF);
            return p;
        }
        case kSetSegStatus:
            p.push_back(node->SetStatus(s, q[6], now) ? 0x00 : 0xFF);
            return p;
        case kGetSegStatus: {
            // A segment number past the last is not refused but reported with the values of a
            // fresh SegmentReport.
            const SegmentReport r =
                s < node->SegmentCount() ? node->Status(s, now) : SegmentReport{};
            p.push_back(r.status);
            // Low byte first: 300 hundredths are sent as 2C 01.
            p.push_back(static_cast<std::uint8_t>(r.hundredths & 0xFF));
            p.push_back(static_cast<std::uint8_t>(r.hundredths >> 8));
            p.push_back(static_cast<std::uint8_t>(r.errors));
            return p;
        }
        case kGetSegReq:
            if (s < node->SegmentCount()) {
                p.push_back(node->RequestType(s));
                p.insert(p.end(), node->Request(s).begin(), node->Request(s).end());
            } else {
                p.push_back(0x00);
            }
            return p;
        default:
            return SegmentAnswer(*node, s, now);
    }
}

// The reply has a fixed head of 13 bytes: code, ID, segment, six bytes of time and the status. The
// answer bytes follow if there are some.
std::vector<std::uint8_t> Plc2Concentrator::SegmentAnswer(const NodeMailbox& node, int s,
                                                          DateTime now) const {
    Payload p = CodeAndId(kGetSegAns, node.Id());
    p.push_back(static_cast<std::uint8_t>(s));
    const bool exists = s < node.SegmentCount();
    const auto answer = exists ? node.Answer(s, now, readings_, clock_offset_) : std::nullopt;
    if (answer) {
        // Day and month count from 0 and the year from 2000: 15 March 2024, 10:20:30 is sent as
        // 30, 20, 10, 14, 2, 24. The clamp turns a year before 2000 into 0 instead of letting it
        // wrap.
        const CalendarTime c = answer->at.ToCalendar();
        for (int v : {c.second, c.minute, c.hour, c.day - 1, c.month - 1, c.year - 2000})
            p.push_back(static_cast<std::uint8_t>(std::clamp(v, 0, 255)));
    } else {
        p.resize(12, 0x00);  // no answer yet: an empty time stamp
    }
    p.push_back(exists ? node.Status(s, now).status : 0x00);
    if (answer) {
        // An answer longer than the payload has room for is cut off at the end. The head must be
        // complete by now, as its size is subtracted.
        const std::size_t room = static_cast<std::size_t>(kMaxPayload) - p.size();
        p.insert(p.end(), answer->bytes.begin(),
                 answer->bytes.begin() +
                     static_cast<std::ptrdiff_t>(std::min(room, answer->bytes.size())));
    }
    return p;
}

}  // namespace zentyl::sim
