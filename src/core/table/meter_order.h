#pragma once
#include "core/table/data_table.h"

namespace zentyl {

// Puts the meters below each row object's parent into the order in which the table shows them
// (after a sort, say), behind that parent's other children, which keep their order. Meters
// without a row follow the table's ones. The save command does this before it writes the file,
// so the file lists the meters as the operator last saw them.
void ReorderMetersToTable(const DataTable& table);

}  // namespace zentyl
