#pragma once
#include <vector>

#include "core/table/table_env.h"

namespace zentyl {

// CALC columns, then BALANCE columns.
void RecalcTable(TableEnv& env);
// The same right after the rows were filled, with the numbers the fill knew of the cells it
// wrote (as CALC expressions read them; row after row, ColumnCount() per row, NaN where not
// known). They stand in for reading those texts back, so they must come from that very fill.
void RecalcFilledTable(TableEnv& env, const std::vector<double>& filled);
// Every VALUE=CALC column: its FILTER expression over the row's columns (variables A, B, ...).
void CalcColumns(TableEnv& env);
// Every VALUE=BALANCE column: on each BALANCE row the balance of the meters of its GROUP,
// summed from the column FILTER names.
void CalcBalanceGroups(TableEnv& env);

}  // namespace zentyl
