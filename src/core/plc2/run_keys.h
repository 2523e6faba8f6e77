#pragma once

namespace zentyl {

// Keys held down when the run command was given; read by the PLC-II parts.
struct RunKeys {
    bool Shift = false;  // load requests
    bool Ctrl = false;   // read only what is missing
    bool M = false;      // new mailboxes read monthly instead of current energy
};

}  // namespace zentyl
