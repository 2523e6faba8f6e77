/*
 * Carries the row order of a table over to the child order of the nodes behind it. One pass over
 * the rows gathers the parents and their meters; a second builds a complete child list for each
 * parent and passes it to ReorderChildren.
 */
#include "core/table/meter_order.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zentyl {

void ReorderMetersToTable(const DataTable& table) {
    // Parents in the order their first row appears, each with its meters in table order.
    std::vector<TNode*> parents;
    std::unordered_map<TNode*, std::vector<TNode*>> shown;
    std::unordered_set<const TNode*> seen;
    for (int r = DataTable::kHeaderRows; r < table.RowCount(); ++r) {
        TNode* object = table.RowObject(r);
        // An object shown in several rows counts at its first, so it enters the new order once.
        if (object == nullptr || object->Parent() == nullptr || !seen.insert(object).second)
            continue;
        TNode* parent = object->Parent();
        auto [it, added] = shown.try_emplace(parent);
        if (added) parents.push_back(parent);
        if (object->IsType("PLC_I_METER")) it->second.push_back(object);
    }
    for (TNode* parent : parents) {
        const std::vector<TNode*>& meters = shown[parent];
        std::vector<TNode*> order;
        order.reserve(static_cast<std::size_t>(parent->ChildCount()));
        std::vector<TNode*> unlisted;
        for (int i = 0; i < parent->ChildCount(); ++i) {
            TNode* child = parent->Child(i);
            if (!child->IsType("PLC_I_METER")) {
                order.push_back(child);
            } else if (!seen.count(child)) {
                // With children X, m1, m2, m3 and rows m3, m1, m2 lands here and the order becomes
                // X, m3, m1, m2.
                unlisted.push_back(child);
            }
        }
        order.insert(order.end(), meters.begin(), meters.end());
        order.insert(order.end(), unlisted.begin(), unlisted.end());
        parent->ReorderChildren(order);
    }
}

}  // namespace zentyl
