/*
 * Binds three cell type names to the routines that produce their text; the balance routine ignores
 * both nodes.
 */
#include "core/table/cell_routines.h"

#include "core/table/mailbox_cell.h"
#include "core/table/plc1_meter_cell.h"

namespace zentyl {

std::string BalanceCell(TNode&, TNode&) {
    return "----";
}

void RegisterTableCellRoutines() {
    RegisterCellRoutine("PLC_I_METER", PlcIMeterCellRoutine);
    RegisterCellRoutine("MAILBOX", MailboxCell);
    RegisterCellRoutine("BALANCE", BalanceCell);
}

}  // namespace zentyl
