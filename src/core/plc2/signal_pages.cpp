// GET_TIMESLOT: the concentrator's capture of the line signal, 16 pages of 64 samples. The
// pages are kept in the run lists; a whole capture goes to whoever shows it.
#include "core/exchange/conveyor.h"
#include "core/exchange/request_record.h"
#include "core/model/text.h"
#include "core/plc2/answer_handler.h"
#include "core/plc2/answer_view.h"
#include "core/plc2/plc2_names.h"
#include "core/plc2/queue.h"
#include "core/log/run_log.h"
#include "core/signal/capture.h"

namespace zentyl {
namespace {

// How long page 0 is asked for again while the concentrator keeps answering "not ready": the
// capture is given up after that, so an unattended run cannot hang on it.
constexpr std::int64_t kNotReadyGiveUpMs = 60'000;

void QueuePage(PlcIIContext& ctx, const RequestRecord& record, int concentrator,
               std::uint8_t page) {
    QueuePlcIIFrame(ctx, record.Node, HandleSignalPage, static_cast<std::uint16_t>(concentrator),
                    plc2::kSignalPage, &page, 1, static_cast<int>(record.Timeout));
}

// No capture ready yet: ask for it again from its first page, whichever page was answered so,
// until the concentrator has one, the operator stops the run, or a minute has gone by.
void AskAgain(PlcIIContext& ctx, const RequestRecord& record, int concentrator,
              const std::string& head) {
    const std::int64_t now = ctx.conveyor.GetClock().MonotonicMs();
    auto& since = ctx.lists.SignalNotReadySince;
    if (!since) since = now;
    if (now - *since >= kNotReadyGiveUpMs) {
        since.reset();
        ctx.conveyor.Log().LogMessage(head + ": оцифрованный сигнал не получен за " +
                                          IntToStr(static_cast<int>(kNotReadyGiveUpMs / 1000)) +
                                          " с, запросы прекращены.",
                                      LogWarning);
        return;
    }
    QueuePage(ctx, record, concentrator, 0);
}

}  // namespace

void HandleSignalPage(PlcIIContext& ctx, RequestRecord& record) {
    if (CheckNoAnswer(ctx, record) || CheckDamaged(ctx, record)) return;
    const PlcIIAnswer x = ViewAnswer(record);
    if (x.length < 1 || x.Code() != plc2::kSignalPage) return;
    const std::string head = ConcentratorText(x.concentrator);
    const auto page = StoreSignalPage(std::span(x.payload, static_cast<std::size_t>(x.length)),
                                      ctx.lists.SignalSamples);
    if (!page) {
        LogInfoLine(ctx, head + ": данные не готовы.");
        AskAgain(ctx, record, x.concentrator, head);
        return;
    }
    ctx.lists.SignalNotReadySince.reset();
    LogInfoLine(ctx, head + ": получены 64 отсчёта оцифрованного сигнала, страница " +
                         IntToStr(page->index) + ".");
    if (page->first) {
        for (std::uint8_t next = 1; next < kSignalPages; ++next)
            QueuePage(ctx, record, x.concentrator, next);
    }
    if (page->last && ctx.show_signal) {
        ctx.show_signal(SignalCaption(x.concentrator), ctx.lists.SignalSamples);
    }
}

}  // namespace zentyl
