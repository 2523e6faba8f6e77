// The four surveys: a concentrator's node list read page by page, and one or two questions
// about every node it lists, asked of the same concentrator as follow-up requests.
#include "core/plc2/network_survey.h"

#include <algorithm>

#include "core/exchange/request_record.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc1/answer_lines.h"
#include "core/plc2/answer_handler.h"
#include "core/plc2/answer_view.h"
#include "core/plc2/plc2_names.h"
#include "core/plc2/queue.h"

namespace zentyl {
namespace {

using Ids = std::vector<std::uint32_t>;

// The answer when it is there and whole; false when the handler must stop.
bool Accept(PlcIIContext& ctx, RequestRecord& record, PlcIIAnswer& x) {
    if (CheckNoAnswer(ctx, record) || CheckDamaged(ctx, record)) return false;
    x = ViewAnswer(record);
    return x.length >= 1;
}

bool IsPage(const PlcIIAnswer& x) {
    return x.Code() == plc2::kGetNlPage && x.length > 1;
}

// A follow-up answer names its node first; one too short for that is reported, never read.
bool HasNodeId(PlcIIContext& ctx, const PlcIIAnswer& x) {
    if (x.length >= 5) return true;
    ReportShortAnswer(ctx, x);
    return false;
}

// The question `code` about node `id`, to the concentrator that listed it, answered to the
// same handler.
void Ask(PlcIIContext& ctx, const RequestRecord& record, TNode* node, PlcIIHandler handler,
         int address, std::uint8_t code, std::uint32_t id) {
    std::uint8_t data[4];
    PutId(data, id);
    QueuePlcIIFrame(ctx, node, handler, static_cast<std::uint16_t>(address), code, data, 4,
                    static_cast<int>(record.Timeout));
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// NodeList from a page; each node new to it is asked about (its parent first for a tree).
void AddListedNodes(PlcIIContext& ctx, RequestRecord& record, const PlcIIAnswer& x,
                    PlcIIHandler handler, bool with_parents) {
    PlcIIRunLists& lists = ctx.lists;
    if (x.payload[1] == 0) {
        lists.NodeList.clear();
        if (with_parents) lists.ParentList.clear();
    }
    for (const std::uint32_t id : LogNodeListPage(ctx, x, x.concentrator)) {
        std::string name = Hex8(id);
        // A node listed twice stays one line of the list and is asked about once.
        if (Contains(lists.NodeList, name)) continue;
        lists.NodeList.push_back(std::move(name));
        if (with_parents) Ask(ctx, record, nullptr, handler, x.concentrator, plc2::kGetParent, id);
        Ask(ctx, record, nullptr, handler, x.concentrator, plc2::kGetSlConfig, id);
    }
}

void TakeMark(PlcIIContext& ctx, const PlcIIAnswer& x) {
    if (!HasNodeId(ctx, x)) return;
    std::string name = Hex8(x.IdAt(1));
    if (x.length >= 6 && (x.payload[5] & 0x01) && !Contains(ctx.lists.MarkedNodes, name)) {
        ctx.lists.MarkedNodes.push_back(std::move(name));
    }
}

void TakeParent(PlcIIContext& ctx, const PlcIIAnswer& x) {
    if (!HasNodeId(ctx, x)) return;
    const std::string head = ConcentratorText(x.concentrator) + ", узел " + Hex8(x.IdAt(1));
    std::string entry = Hex8(x.IdAt(1));
    if (x.length == 9) {
        entry += "=" + Hex8(x.IdAt(5));
        LogInfoLine(ctx, head + ": родительский узел " + Hex8(x.IdAt(5)) + ".");
    } else {
        LogInfoLine(ctx, head + ": родительский узел отсутствует.");
    }
    // A node answered twice keeps one entry: the latest.
    std::vector<std::string>& parents = ctx.lists.ParentList;
    const auto same = std::find_if(parents.begin(), parents.end(), [&](const std::string& e) {
        return PropName(e) == PropName(entry);
    });
    if (same != parents.end()) {
        *same = std::move(entry);
    } else {
        parents.push_back(std::move(entry));
    }
}

// The concentrator a duplicates request speaks for: the COMMAND's parent for pages, the
// concentrator itself for the follow-ups.
TNode* DuplicatesConcentrator(TNode* node) {
    if (!node) return nullptr;
    if (TNode* parent = node->Parent(); parent && parent->IsType("PLC_II_CONCENTRATOR")) {
        return parent;
    }
    return node->IsType("PLC_II_CONCENTRATOR") ? node : nullptr;
}

// "ID= 2F01R 2F02T": each concentrator that lists the node once, with R, or T once the
// node's configuration has answered through it.
void Credit(std::vector<std::string>& duplicates, std::uint32_t id, int address, char letter) {
    const std::string key = Hex8(id);
    const std::string tag = " " + Hex4(address);
    const auto entry =
        std::find_if(duplicates.begin(), duplicates.end(),
                     [&](const std::string& e) { return EqualsNoCase(PropName(e), key); });
    if (entry == duplicates.end()) {
        duplicates.push_back(key + "=" + tag + letter);
        return;
    }
    if (entry->find(tag + "T") != std::string::npos) return;
    // Only this concentrator's letter changes, wherever it stands in the entry.
    if (const std::size_t at = entry->find(tag + "R"); at != std::string::npos) {
        (*entry)[at + tag.size()] = letter;
        return;
    }
    *entry += tag + letter;
}

}  // namespace

PlcIIHandler SurveyPageHandler(std::string_view run) {
    if (run == "GET_NODE_LIST") return HandleNodeListPage;
    if (run == "GET_NODE_TREE") return HandleNodeTreePage;
    if (run == "GET_P_LIST") return HandleParentTablePage;
    if (run == "GET_DUPLICATES") return HandleDuplicatesPage;
    return nullptr;
}

void HandleNodeListPage(PlcIIContext& ctx, RequestRecord& record) {
    PlcIIAnswer x;
    if (!Accept(ctx, record, x)) return;
    if (IsPage(x)) {
        AddListedNodes(ctx, record, x, HandleNodeListPage, false);
    } else if (x.Code() == plc2::kGetSlConfig) {
        TakeMark(ctx, x);
    }
}

void HandleNodeTreePage(PlcIIContext& ctx, RequestRecord& record) {
    PlcIIAnswer x;
    if (!Accept(ctx, record, x)) return;
    if (IsPage(x)) {
        AddListedNodes(ctx, record, x, HandleNodeTreePage, true);
    } else if (x.Code() == plc2::kGetSlConfig) {
        TakeMark(ctx, x);
    } else if (x.Code() == plc2::kGetParent) {
        TakeParent(ctx, x);
    }
}

void HandleParentTablePage(PlcIIContext& ctx, RequestRecord& record) {
    PlcIIAnswer x;
    if (!Accept(ctx, record, x)) return;
    if (IsPage(x)) {
        for (const std::uint32_t id : LogNodeListPage(ctx, x, x.concentrator))
            Ask(ctx, record, nullptr, HandleParentTablePage, x.concentrator, plc2::kGetPList, id);
        return;
    }
    if (x.Code() != plc2::kGetPList || !HasNodeId(ctx, x)) return;
    const std::string head = ConcentratorText(x.concentrator) + ", узел " + Hex8(x.IdAt(1));
    if (x.length <= 5) {
        LogInfoLine(ctx, head + ": таблица родительских узлов пуста.");
        return;
    }
    std::string parents;
    for (int offset = 5; offset + 4 <= x.length; offset += 4)
        parents += " " + Hex8(x.IdAt(offset));
    LogInfoLine(ctx, head + ", таблица родительских узлов: " + parents);
}

void HandleDuplicatesPage(PlcIIContext& ctx, RequestRecord& record) {
    PlcIIAnswer x;
    if (!Accept(ctx, record, x)) return;
    TNode* concentrator = DuplicatesConcentrator(record.Node);
    if (!concentrator) return;
    // The concentrator asked (HOST when the COMMAND gives one) is the one that lists the node
    // and the one its configuration answers through.
    const int address = x.concentrator;
    if (IsPage(x)) {
        for (const std::uint32_t id : LogNodeListPage(ctx, x, address)) {
            Credit(ctx.lists.DuplicatesList, id, address, 'R');
            Ask(ctx, record, concentrator, HandleDuplicatesPage, address, plc2::kGetModConfig, id);
        }
    } else if (x.Code() == plc2::kGetModConfig) {
        LogModuleConfiguration(ctx, x, address);
        if (x.length == 8) Credit(ctx.lists.DuplicatesList, x.IdAt(1), address, 'T');
    }
}

}  // namespace zentyl
