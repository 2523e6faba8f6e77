#pragma once
// The local PLC-I session on the real clock and the real Qt serial port, against the simulated
// network on pseudo-terminals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/channels/local_session.h"
#include "core/model/node.h"
#include "platform_qt/qt_serial_port.h"
#include "platform_qt/qt_tcp_client.h"
#include "sim/sim_network.h"
#include "tests/integration/plc1/sim_watch.h"
#include "tests/support/exchange_rig.h"

namespace zentyl::testing {

class SimSessionTest : public ::testing::Test,
                       protected ExchangeRig<RealTimeClock, QtSerialPort, QtTcpClient> {
  protected:
    SimSessionTest() {
        log.OnLine = [this](const std::string& line) {
            const std::size_t cut = line.find("): ");
            lines.push_back(line.substr(cut + 3));
        };
    }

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

    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines)
            n += line.find(text) != std::string::npos;
        return n;
    }
    std::string Dump() const {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }

    PlcIContext ctx{conveyor, {}, nullptr, nullptr};
    PortState ports;
    std::unique_ptr<TNode> root = TNode::CreateRoot();
    std::vector<std::string> lines;
    SimWatch watch;
};

}  // namespace zentyl::testing
