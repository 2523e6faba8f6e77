#pragma once
#include "core/table/table_env.h"

#include <vector>

namespace zentyl {

// Rebuilds the whole table from the task: target time, columns, rows, cells, computed columns,
// not-found mailboxes, the user's sort.
void BuildTable(TableEnv& env);
// Header rows, columns and empty data rows (one per object with a cell routine, tree order).
void BuildTableColumns(TableEnv& env);
// Recomputes the cells of one data row from its object and the column objects.
void FillTableRow(TableEnv& env, int row);
// Rows for the mailboxes Info.txt lists that have no row (SHOW_NOT_FOUND=YES).
void AddNotFoundMailboxes(TableEnv& env);
// Objects with a cell routine below root, each bound to it for RenderCell, in pre-order (parents
// before children, file order); iterative so that a deep tree cannot exhaust the stack.
std::vector<TNode*> CollectCellNodes(TNode& root);

}  // namespace zentyl
