/*
 * Keeps a meter's data on its node in a form chosen by the DEXT property: merged reading lines
 * when it is set, otherwise the answer's hex text as BINDATA for node types that take it. Each
 * function also removes its own form when the property rules it out.
 */
#include "core/exchange/frame.h"
#include "core/model/node.h"
#include "core/plc1/answer_handler.h"
#include "core/plc1/merge_readings.h"
#include "core/plc1/plc1_names.h"

namespace zentyl {

void StoreReadingLines(TNode& node, const std::uint8_t* answer, ReadingLinesMaker make_lines) {
    auto& props = node.Props;
    if (!node.GetPropBool("DEXT", false)) {
        // Walks backwards so that an erase shifts only entries already visited.
        for (std::size_t i = props.size(); i-- > 0;) {
            if (IsReadingLine(props[i]))
                props.erase(props.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
    const std::uint8_t* p = answer + 8;
    const int l = answer[7];
    // Leaving before the first erase keeps the stored lines when this answer brings nothing to
    // merge.
    if (l < 1 || p[0] != kGetMStack || !make_lines) return;
    std::vector<std::string> fresh = make_lines(p, l, node.GetPropBool("BASEONLY", false));
    std::vector<std::string> stored;
    for (std::size_t i = 0; i < props.size();) {
        if (IsReadingLine(props[i])) {
            stored.emplace_back(props[i]);
            props.erase(props.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (std::string& line : MergeReadings(std::move(stored), std::move(fresh))) {
        props.push_back(std::move(line));
    }
}

void StoreBinData(TNode& node, const std::string& hex) {
    if (node.GetPropBool("DEXT", false)) {
        node.DeleteProp("BINDATA");
    } else if (node.IsBinDataType()) {
        node.DeleteProp("BINDATA");
        node.SetProp("BINDATA", hex);
    }
}

}  // namespace zentyl
