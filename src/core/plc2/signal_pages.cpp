// GET_TIMESLOT: the concentrator's capture of the line signal, 16 pages of 64 samples. The
// pages are kept in the run lists; a whole capture goes to whoever shows it.
#include "core/exchange/request_record.h"
#include "core/model/text.h"
#include "core/plc2/answer_handler.h"
#include "core/plc2/answer_view.h"
#include "core/plc2/plc2_names.h"
#include "core/plc2/queue.h"
#include "core/signal/capture.h"

namespace zentyl {

void HandleSignalPage(PlcIIContext& ctx, RequestRecord& record) {
    if (CheckNoAnswer(ctx, record) || CheckDamaged(ctx, record)) return;
    const PlcIIAnswer x = ViewAnswer(record);
    if (x.length < 1 || x.Code() != plc2::kSignalPage) return;
    const std::string head = ConcentratorText(x.concentrator);
    const auto page = StoreSignalPage(std::span(x.payload, static_cast<std::size_t>(x.length)),
                                      ctx.lists.SignalSamples);
    if (!page) {
        // No capture ready yet: ask for it again from its first page, until the concentrator
        // has one (or the operator stops the run).
        LogInfoLine(ctx, head + ": данные не готовы.");
        const std::uint8_t first = 0;
        QueuePlcIIFrame(ctx, record.Node, HandleSignalPage,
                        static_cast<std::uint16_t>(x.concentrator), plc2::kSignalPage, &first, 1,
                        static_cast<int>(record.Timeout));
        return;
    }
    LogInfoLine(ctx, head + ": получены 64 отсчёта оцифрованного сигнала, страница " +
                         IntToStr(page->index) + ".");
    if (page->first) {
        for (std::uint8_t next = 1; next < kSignalPages; ++next) {
            QueuePlcIIFrame(ctx, record.Node, HandleSignalPage,
                            static_cast<std::uint16_t>(x.concentrator), plc2::kSignalPage, &next, 1,
                            static_cast<int>(record.Timeout));
        }
    }
    if (page->last && ctx.show_signal) {
        ctx.show_signal(SignalCaption(x.concentrator), ctx.lists.SignalSamples);
    }
}

}  // namespace zentyl
