#pragma once
// The whole exchange with one PLC_II_CONCENTRATOR once a channel has reached it: the command
// phase, then either loading the mailbox requests or reading the mailbox status and answers,
// then the structure files. Each phase runs the Conveyor once.
#include "core/plc2/plc2_context.h"

namespace zentyl {

// initial_pool, later_pool: the Conveyor's pools chosen by the channel; timeout_ms: every
// request's answer timeout. Throws what the Conveyor throws; an exception ends the session
// where it happens (later phases and the structure files are skipped).
void RunPlcIISession(PlcIIContext& ctx, TNode& concentrator, int initial_pool, int later_pool,
                     int timeout_ms);

}  // namespace zentyl
