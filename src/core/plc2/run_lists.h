#pragma once
// The lists a run gathers from its PLC-II concentrators. One object owned by the run (not
// program-wide state), emptied at the start of each run; DataAutoMap outlives the run's end.
#include <cstdint>
#include <optional>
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
    // Monotonic ms of the first "not ready" answer since the capture was asked for or a page
    // arrived; the repeats of page 0 stop once they have gone on too long.
    std::optional<std::int64_t> SignalNotReadySince;

    // with_data_auto_map false keeps the templates (the end of a run leaves them for the next).
    void Clear(bool with_data_auto_map) {
        NodeList.clear();
        ParentList.clear();
        MarkedNodes.clear();
        DuplicatesList.clear();
        SignalNotReadySince.reset();
        if (with_data_auto_map) DataAutoMap.clear();
    }
};

}  // namespace zentyl
