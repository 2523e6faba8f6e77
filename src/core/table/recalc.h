#pragma once
#include "core/table/table_env.h"

namespace zentyl {

// CALC columns, then BALANCE columns.
void RecalcTable(TableEnv& env);
// Every VALUE=CALC column: its FILTER expression over the row's columns (variables A, B, ...).
void CalcColumns(TableEnv& env);
// Every VALUE=BALANCE column: on each BALANCE row the balance of the meters of its GROUP,
// summed from the column FILTER names.
void CalcBalanceGroups(TableEnv& env);

}  // namespace zentyl
