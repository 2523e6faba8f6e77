#pragma once
// The local PLC-I session on the real clock and the real Qt serial port, against the simulated
// network on pseudo-terminals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/channels/local_session.h"
#include "core/model/node.h"
#include "sim/sim_network.h"
#include "tests/integration/plc1/sim_watch.h"
#include "tests/support/protocol_lines.h"
#include "tests/support/real_channels.h"

namespace zentyl::testing {

class SimSessionTest : public ::testing::Test, protected RealChannels, protected ProtocolLines {
  protected:
    SimSessionTest() { CollectFrom(log); }

    // Starts the simulated network (a task text, "\n" between lines, tabs as written) on the
    // watch's clock, which stands still unless the test moves it.
    std::unique_ptr<sim::SimNetwork> StartSim(const std::string& task) {
        return sim::SimNetwork::StartFromTaskText("OBJECTS\r\n" + task, watch.Options());
    }
    // The program's task: lines of "level<TAB>props" become the object tree.
    TNode* Add(TNode& parent, const std::string& props) {
        TNode* node = TNode::Create(parent);
        node->SetPropsText(props);
        return node;
    }
    void UsePorts(const std::vector<std::string>& names) {
        ports.PortList = names;
        ports.PortRangeFirst = 0;
        ports.PortRangeLast = static_cast<int>(names.size()) - 1;
    }
    void Run() { RunLocalPlcIConcentrators(ctx, ports, *root); }

    PlcIContext ctx{conveyor, {}, nullptr, nullptr};
    PortState ports;
    std::unique_ptr<TNode> root = TNode::CreateRoot();
    SimWatch watch;
};

}  // namespace zentyl::testing
