#pragma once
#include <string>

#include "core/model/node.h"

namespace zentyl {

// Attaches the table's cell routines to the cell types: PLC_I_METER (meter data), BALANCE
// ("----"; balances are computed by RecalcTable) and MAILBOX. Call once at start-up. The
// mailbox routine here knows no stored answers ("****", and the no-data ASQ string); the mailbox
// decoder replaces it by registering its own routine afterwards.
void RegisterTableCellRoutines();

std::string BalanceCell(TNode& balance, TNode& column);
std::string MailboxCellWithoutAnswers(TNode& mailbox, TNode& column);

}  // namespace zentyl
