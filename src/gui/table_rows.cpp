/*
 * Removes the rows of a subtree by climbing parent links from each row's object, which must still
 * be valid at the call. Header rows and rows without an object stay, and the remaining rows keep
 * their order.
 */
#include "gui/table_rows.h"

#include <algorithm>

#include "core/model/node.h"

namespace zentyl {

bool IsInside(const TNode* node, const TNode* ancestor) {
    for (const TNode* n = node; n != nullptr; n = n->Parent()) {
        if (n == ancestor) return true;
    }
    return false;
}

int UnlinkSubtree(DataTable& table, const TNode* node) {
    // The minimum keeps the start within a table that has fewer rows than its headers.
    auto first = table.Rows.begin() +
                 std::min<std::ptrdiff_t>(DataTable::kHeaderRows,
                                          static_cast<std::ptrdiff_t>(table.Rows.size()));
    const auto end = std::remove_if(first, table.Rows.end(), [node](const TableRow& row) {
        return row.Object != nullptr && IsInside(row.Object, node);
    });
    const int dropped = static_cast<int>(table.Rows.end() - end);
    table.Rows.erase(end, table.Rows.end());
    return dropped;
}

}  // namespace zentyl
