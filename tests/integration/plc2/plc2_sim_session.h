#pragma once
// The local PLC-II session on the real clock and the real Qt serial port, against the simulated
// network on pseudo-terminals. One task text describes both the simulated devices (its SIM_
// keys) and the program's objects.
#include <string>

#include "core/model/codepage.h"
#include "core/model/task_reader.h"
#include "core/plc2/plc2_context.h"
#include "tests/integration/plc1/sim_session.h"

namespace zentyl::testing {

class Plc2SimTest : public SimSessionTest {
  protected:
    // Starts the simulator on the lines of an OBJECTS section and gives the program the same
    // objects; the program searches only the simulator's line.
    std::unique_ptr<sim::SimNetwork> Serve(const std::string& objects) {
        auto net = StartSim(objects);
        root = TNode::CreateRoot();
        ReadContext read;
        ReadTree(*root, TaskFileLines(Utf8ToCp1251("OBJECTS\r\n" + objects)), "OBJECTS", read);
        UsePorts({net->PtyPath("line1")});
        return net;
    }
    // One run's exchange with the top-level PLC-II concentrators, with the keys held; the
    // protocol lines of this run only.
    void RunPlcII(RunKeys keys = {}) {
        lines.clear();
        plc2.keys = keys;
        RunLocalPlcIIConcentrators(plc2, ports, *root);
    }
    TNode& Concentrator() { return *root->Child(0); }
    // The s-th child of the concentrator's m-th child.
    TNode& Segment(int m, int s) { return *Concentrator().Child(m)->Child(s); }

    PlcIIRunLists lists;
    PlcIIContext plc2{conveyor, lists};
};

}  // namespace zentyl::testing
