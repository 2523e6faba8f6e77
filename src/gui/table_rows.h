#pragma once
#include "core/table/data_table.h"

namespace zentyl {

class TNode;

// Drops every data row whose object is `node` or lies in its subtree (before that subtree is
// destroyed, so no row is left pointing at a freed object). Returns the number dropped.
int UnlinkSubtree(DataTable& table, const TNode* node);

// Whether `node` is `ancestor` or lies below it.
bool IsInside(const TNode* node, const TNode* ancestor);

inline int DataRowCount(const DataTable& t) {
    return t.RowCount() - DataTable::kHeaderRows;
}

}  // namespace zentyl
