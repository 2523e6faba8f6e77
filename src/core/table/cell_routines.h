#pragma once
#include <string>

#include "core/model/node.h"

namespace zentyl {

// Attaches the table's cell routines to the cell types: PLC_I_METER (meter data), MAILBOX (stored
// mailbox answers) and BALANCE ("----"; balances are computed by RecalcTable). Every program
// calls it once at start-up.
void RegisterTableCellRoutines();

std::string BalanceCell(TNode& balance, TNode& column);

}  // namespace zentyl
