#pragma once
#include "core/table/table_env.h"

namespace zentyl {

// Rebuilds the whole table from the task: target time, columns, rows, cells, computed columns,
// not-found mailboxes, the user's sort.
void BuildTable(TableEnv& env);
// Header rows, columns and empty data rows (one per object with a cell routine, tree order).
void BuildTableColumns(TableEnv& env);
// Fills every cell, computes CALC and BALANCE columns, adds not-found mailboxes, re-sorts.
void FillTable(TableEnv& env);
// Recomputes the cells of one data row from its object and the column objects.
void FillTableRow(TableEnv& env, int row);
// Rows for the mailboxes Info.txt lists that have no row (SHOW_NOT_FOUND=YES).
void AddNotFoundMailboxes(TableEnv& env);

}  // namespace zentyl
