// GET_TIMESLOT: the concentrator's capture of the line signal, 16 pages of 64 samples. The
// pages are kept in the run lists; a whole capture goes to whoever shows it.
#include <cstdio>

#include "core/exchange/request_record.h"
#include "core/model/text.h"
#include "core/plc2/answer_handler.h"
#include "core/plc2/answer_view.h"
#include "core/plc2/plc2_names.h"
#include "core/plc2/queue.h"

namespace zentyl {
namespace {

constexpr int kPageLength = 130;  // code, page number, 64 samples of two bytes
constexpr int kSamplesPerPage = 64;
constexpr int kPages = SignalSampleCount / kSamplesPerPage;

// The caption pads the address with blanks, not zeros.
std::string SignalCaption(int address) {
    char text[8];
    std::snprintf(text, sizeof text, "%4X", address & 0xFFFF);
    return "Концентратор " + std::string(text) + " - сигнал в линии";
}

}  // namespace

void HandleSignalPage(PlcIIContext& ctx, RequestRecord& record) {
    if (CheckNoAnswer(ctx, record) || CheckDamaged(ctx, record)) return;
    const PlcIIAnswer x = ViewAnswer(record);
    if (x.length < 1 || x.Code() != plc2::kSignalPage) return;
    const std::string head = ConcentratorText(x.concentrator);
    if (x.length != kPageLength) {
        LogInfoLine(ctx, head + ": данные не готовы.");
        return;
    }
    const int page = x.payload[1] & 15;
    for (int i = 0; i < kSamplesPerPage; ++i) {
        ctx.lists.SignalSamples[static_cast<std::size_t>(kSamplesPerPage * page + i)] =
            x.payload[2 + 2 * i] + 256 * x.payload[3 + 2 * i];
    }
    LogInfoLine(ctx, head + ": получены 64 отсчёта оцифрованного сигнала, страница " +
                         IntToStr(page) + ".");
    if (x.payload[1] == 0) {
        for (std::uint8_t next = 1; next < kPages; ++next) {
            QueuePlcIIFrame(ctx, record.Node, HandleSignalPage,
                            static_cast<std::uint16_t>(x.concentrator), plc2::kSignalPage, &next, 1,
                            static_cast<int>(record.Timeout));
        }
    }
    if (x.payload[1] == kPages - 1 && ctx.show_signal) {
        ctx.show_signal(SignalCaption(x.concentrator), ctx.lists.SignalSamples);
    }
}

}  // namespace zentyl
