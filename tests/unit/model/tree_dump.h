#pragma once
#include <string>
#include <vector>

#include "core/model/node.h"

namespace zentyl::testing {

// One line per node below the root, in file order: depth blanks (two per depth), the Level in
// brackets, then the property lines joined by " | ". Trees compare as text in failures.
inline std::string DumpTree(const TNode& root) {
    std::string out;
    struct Item {
        const TNode* node;
        int depth;
    };
    std::vector<Item> stack;
    for (int i = root.ChildCount() - 1; i >= 0; --i)
        stack.push_back({root.Child(i), 0});
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        out.append(static_cast<std::size_t>(it.depth) * 2, ' ');
        out += "[" + std::to_string(it.node->Level) + "]";
        for (std::size_t k = 0; k < it.node->Props.size(); ++k) {
            out += k == 0 ? " " : " | ";
            out += it.node->Props[k];
        }
        out += "\n";
        for (int i = it.node->ChildCount() - 1; i >= 0; --i) {
            stack.push_back({it.node->Child(i), it.depth + 1});
        }
    }
    return out;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

}  // namespace zentyl::testing
