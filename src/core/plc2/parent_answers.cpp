// Answers to the parent requests with which the structure loaders link nodes.
#include "core/exchange/request_record.h"
#include "core/plc2/answer_handler.h"
#include "core/plc2/answer_view.h"
#include "core/plc2/plc2_names.h"

namespace zentyl {

// The request sent is kSetParent, but its answer carries the code kGetParent, as PlcIIAnswerFits
// in queue.cpp expects, so that is the code tested here.
void HandleSetParentAnswer(PlcIIContext& ctx, RequestRecord& record) {
    if (CheckNoAnswer(ctx, record) || CheckDamaged(ctx, record)) return;
    const PlcIIAnswer x = ViewAnswer(record);
    if (x.length < 1 || x.Code() != plc2::kGetParent) return;
    if (x.length < 5) {
        ReportShortAnswer(ctx, x);
        return;
    }
    const std::string head = ConcentratorText(x.concentrator) + ", узел " + Hex8(x.IdAt(1));
    // Nine bytes are the code, the node ID at offset 1 and the parent ID at offset 5; any other
    // length of five or more is logged as a failure.
    if (x.length == 9) {
        LogInfoLine(ctx, head + ": установлен адрес родительского узла - " + Hex8(x.IdAt(5)) + ".");
    } else {
        LogInfoLine(ctx, head + ": адрес родительского узла установить не удалось.");
    }
}

void HandleSetParentListAnswer(PlcIIContext& ctx, RequestRecord& record) {
    if (CheckNoAnswer(ctx, record) || CheckDamaged(ctx, record)) return;
    const PlcIIAnswer x = ViewAnswer(record);
    if (x.length <= 1 || x.Code() != plc2::kGetPList) return;
    if (x.length < 5) {
        ReportShortAnswer(ctx, x);
        return;
    }
    // The node, ":", then its parents joined by "+".
    std::string text;
    for (int offset = 1; offset + 4 <= x.length; offset += 4) {
        text += Hex8(x.IdAt(offset));
        text += offset == 1 ? ':' : '+';
    }
    // Every ID is followed by a separator, so the last one is dropped. The length check above
    // ensures one pass: five bytes give the node alone, thirteen give "node:parent+parent".
    text.pop_back();
    LogInfoLine(ctx, ConcentratorText(x.concentrator) + ", узел " + Hex8(x.IdAt(1)) +
                         ", список родительских узлов загружен: " + text + ".");
}

}  // namespace zentyl
