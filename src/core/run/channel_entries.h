#pragma once
#include <functional>
#include <string_view>

namespace zentyl {

class TNode;

// One channel entry of a run: it finds its own objects below the objects root, handles the
// failures of its own channels and concentrators, and lets a stop (ECancelledByUser) and any
// failure it does not handle propagate. An empty entry (a channel kind not built in) is skipped.
using ChannelEntry = std::function<void(TNode& objects_root)>;

// The channel entries of a run. The driver calls them in the order of the members.
struct ChannelEntries {
    ChannelEntry ListComPorts;
    ChannelEntry RunGsmTerminalChannels;
    ChannelEntry RunGprsTcpGateChannels;  // called with GateMode set
    ChannelEntry RunGprsTcpModemChannels;
    ChannelEntry RunLocalPlcIConcentrators;
    ChannelEntry RunLocalPlcIIConcentrators;
};

struct ChannelEntryRef {
    std::string_view Name;
    ChannelEntry ChannelEntries::*Entry;
    bool GateMode;
};

// The fixed order of the entries, with the one that runs in gate mode.
inline constexpr ChannelEntryRef kChannelOrder[] = {
    {"ListComPorts", &ChannelEntries::ListComPorts, false},
    {"RunGsmTerminalChannels", &ChannelEntries::RunGsmTerminalChannels, false},
    {"RunGprsTcpGateChannels", &ChannelEntries::RunGprsTcpGateChannels, true},
    {"RunGprsTcpModemChannels", &ChannelEntries::RunGprsTcpModemChannels, false},
    {"RunLocalPlcIConcentrators", &ChannelEntries::RunLocalPlcIConcentrators, false},
    {"RunLocalPlcIIConcentrators", &ChannelEntries::RunLocalPlcIIConcentrators, false},
};

}  // namespace zentyl
