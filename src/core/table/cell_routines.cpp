#include "core/table/cell_routines.h"

#include "core/table/asq_data.h"
#include "core/table/plc1_meter_cell.h"

namespace zentyl {

std::string BalanceCell(TNode&, TNode&) {
    return "----";
}

std::string MailboxCellWithoutAnswers(TNode&, TNode& column) {
    return column.GetProp("FILTER", "SUM") == "ASQ_DATA" ? kAsqNoData : "****";
}

void RegisterTableCellRoutines() {
    RegisterCellRoutine("PLC_I_METER", PlcIMeterCellRoutine);
    RegisterCellRoutine("BALANCE", BalanceCell);
    bool found = false;
    // Keep a mailbox decoder that was registered already.
    if (LookupCellRoutine("MAILBOX", found) == nullptr) {
        RegisterCellRoutine("MAILBOX", MailboxCellWithoutAnswers);
    }
}

}  // namespace zentyl
