#include <algorithm>

#include "core/model/node.h"
#include "core/plc2/commands.h"

namespace zentyl {

void EraseDuplicates(PlcIIContext& ctx, TNode& concentrator, TNode& command) {
    // Only commands go: the mailboxes after this one keep their segments and answers.
    const int at = concentrator.IndexOf(&command);
    for (int i = concentrator.ChildCount() - 1; i > at; --i) {
        TNode* child = concentrator.Child(i);
        if (child->IsType("COMMAND")) concentrator.DeleteChild(child);
    }
    // Entries read "ID= 2F01R 2F02T": R lists the node, T answered for it.
    for (const std::string& entry : ctx.lists.DuplicatesList) {
        if (entry.find('T') == std::string::npos) continue;
        const std::string node = std::string(PropName(entry));
        std::string rest = entry;
        for (std::size_t r = rest.find('R'); r != std::string::npos; r = rest.find('R')) {
            const std::size_t from = r >= 4 ? r - 4 : 0;
            const std::string host = rest.substr(from, r - from);
            rest[r] = ' ';
            TNode* deletion = TNode::Create(concentrator);
            deletion->SetPropsText("TYPE=COMMAND\nRUN=DELETE_NODE\nHOST=" + host +
                                   "\nNODE=" + node);
            deletion->Level = concentrator.Level + 1;
        }
    }
}

}  // namespace zentyl
