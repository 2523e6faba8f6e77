#pragma once
// The lists a run gathers from its PLC-II concentrators. One object owned by the run (not
// program-wide state), emptied at the start of each run; DataAutoMap outlives the run's end.
#include <string>
#include <vector>

#include "core/signal/capture.h"

namespace zentyl {

using SignalCapture = CaptureSamples;

struct PlcIIRunLists {
    std::vector<std::string> NodeList;        // node IDs ("%0.8X") from node-list and tree pages
    std::vector<std::string> ParentList;      // "child=parent" (or the child alone)
    std::vector<std::string> MarkedNodes;     // node IDs with the slave-configuration mark
    std::vector<std::string> DuplicatesList;  // "ID= 2F01R 2F02T": which concentrators list a node
    std::vector<std::string> DataAutoMap;     // segment templates of GET_DATA_AUTO, one a line
    SignalCapture SignalSamples{};            // the line-signal capture of GET_TIMESLOT

    // with_data_auto_map false keeps the templates (the end of a run leaves them for the next).
    void Clear(bool with_data_auto_map) {
        NodeList.clear();
        ParentList.clear();
        MarkedNodes.clear();
        DuplicatesList.clear();
        if (with_data_auto_map) DataAutoMap.clear();
    }
};

}  // namespace zentyl
