// The answers about one mailbox segment: its status, its stored request and its stored meter
// answer, which is kept in the SEGMENT object for the table.
#include "core/exchange/hex.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc2/answer_handler.h"
#include "core/plc2/answer_view.h"
#include "core/plc2/plc2_names.h"

namespace zentyl {
namespace {

struct Segment {
    TNode* node;       // the SEGMENT (or the COMMAND of a raw frame image); may be null
    TNode* mailbox;    // its parent
    int number;        // its index among the mailbox's children
    std::uint32_t id;  // the mailbox's node ID as the answer gives it
};

Segment Locate(const PlcIIAnswer& x, TNode* node) {
    Segment s{node, node ? node->Parent() : nullptr, 0, 0};
    if (s.mailbox) {
        s.number = s.mailbox->IndexOf(node);
    } else if (x.request[7] >= 6) {
        s.number = x.request[8 + 5];
    }
    // A short answer may not carry the ID; the request it was matched to names the same one.
    s.id = x.length >= 5 ? x.IdAt(1) : x.RequestId();
    return s;
}

std::string Head(const PlcIIAnswer& x, const Segment& s) {
    return ConcentratorText(x.concentrator) + ", mailbox " + Hex8(s.id) + ", segment " +
           IntToStr(s.number);
}

void LogShort(PlcIIContext& ctx, const PlcIIAnswer& x, const Segment& s) {
    LogInfoLine(ctx, Head(x, s) + ", ответ испорчен: получено " + IntToStr(x.length) + " байт. " +
                         BytesToHex(x.payload, x.length, ""));
}

void LogStatus(PlcIIContext& ctx, const PlcIIAnswer& x, const Segment& s) {
    const std::uint8_t* p = x.payload;
    const int st = p[6];
    const std::string run = s.node ? s.node->GetProp("RUN", "") : std::string();
    const int hundredths = p[7] + 256 * p[8];
    LogInfoLine(ctx, ConcentratorText(x.concentrator) + ", mailbox " + Hex8(x.IdAt(1)) +
                         ", segment " + IntToStr(p[5]) + ": " + (st & 0x20 ? "CYCLE" : "SINGLE") +
                         ", " + run + ", " + (st & 0x10 ? "ARDY" : "") + ", " + "STATE=" +
                         std::string(SegmentStateNames[static_cast<std::size_t>(st & 15)]) + ", " +
                         " " + FormatFixed(hundredths / 100.0, 2) + " сек, " + " ошибок " +
                         IntToStr(p[9]) + ".");
}

void StoreRequest(PlcIIContext& ctx, const PlcIIAnswer& x, const Segment& s) {
    const std::string req = x.length > 7 ? BytesToHex(x.payload + 7, x.length - 7, "") : "";
    std::string period = "0";
    if (s.node) {
        s.node->DeleteProp("REQ");
        s.node->SetProp("REQ", req);
        period = s.node->GetProp("PERIOD", "0");
    }
    LogInfoLine(ctx, Head(x, s) + ", загружен запрос: '" + req + "', PERIOD=" + period);
}

void StoreAnswer(PlcIIContext& ctx, const PlcIIAnswer& x, const Segment& s) {
    if (x.length <= 13) {
        LogInfoLine(ctx, Head(x, s) + ": ответ на запрос ещё не поступил.");
        return;
    }
    const int n = x.length - 13;
    if (s.node) {
        // Deleting first moves both lines to the end, the answer before its time stamp.
        s.node->DeleteProp("ANS");
        s.node->SetProp("ANS", BytesToHex(x.payload + 13, n, ""));
        s.node->DeleteProp("TIMEDATE");
        s.node->SetProp("TIMEDATE", BytesToHex(x.payload + 6, 6, ""));
    }
    LogInfoLine(ctx, Head(x, s) + ": получено " + IntToStr(n) + " байт.");
}

}  // namespace

void HandleMailboxAnswer(PlcIIContext& ctx, const PlcIIAnswer& x, TNode* node) {
    const Segment s = Locate(x, node);
    if (x.length == 1) {
        const std::uint32_t id =
            s.mailbox ? static_cast<std::uint32_t>(s.mailbox->GetPropHex("ADDR", 0)) : s.id;
        LogInfoLine(ctx, " ");
        LogInfoLine(
            ctx, ConcentratorText(x.concentrator) + ": mailbox " + Hex8(id) + ", не существует.");
        return;
    }
    if (s.number == 0) LogInfoLine(ctx, " ");
    // The shortest answer of each kind that carries everything the line or the store reads.
    const int needed = x.Code() == plc2::kGetSegStatus ? 10 : x.Code() == plc2::kGetSegReq ? 7 : 12;
    if (x.length < needed) {
        LogShort(ctx, x, s);
    } else if (x.Code() == plc2::kGetSegStatus) {
        LogStatus(ctx, x, s);
    } else if (x.Code() == plc2::kGetSegReq) {
        StoreRequest(ctx, x, s);
    } else {
        StoreAnswer(ctx, x, s);
    }
}

}  // namespace zentyl
