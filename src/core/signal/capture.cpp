/*
 * Decodes one page of a line-signal capture into its place in the sample buffer and formats the
 * capture's caption.
 */
#include "core/signal/capture.h"

#include <cstdio>

namespace zentyl {

namespace {
constexpr std::size_t kPageLength = 2 + 2 * kSamplesPerSignalPage;  // code, page byte, samples
}

std::optional<SignalPage> StoreSignalPage(std::span<const std::uint8_t> payload,
                                          CaptureSamples& samples) {
    // The exact length, 130 bytes, also keeps the reads below in bounds: the last one is
    // payload[129].
    if (payload.size() != kPageLength) return std::nullopt;
    SignalPage page;
    // The mask keeps the page within 0..15, so the highest sample written is 960 + 63 = 1023. The
    // flags compare the whole byte: 0x10 stores page 0 but is not first.
    page.index = payload[1] & 15;
    page.first = payload[1] == 0;
    page.last = payload[1] == kSignalPages - 1;
    const std::size_t base = static_cast<std::size_t>(kSamplesPerSignalPage * page.index);
    for (std::size_t i = 0; i < kSamplesPerSignalPage; ++i) {
        // Bytes FF 07 give 255 + 256 * 7 = 2047.
        samples[base + i] = payload[2 + 2 * i] + 256 * payload[3 + 2 * i];
    }
    return page;
}

std::string SignalCaption(int address) {
    char text[8];
    std::snprintf(text, sizeof text, "%4X", static_cast<unsigned>(address) & 0xFFFFu);
    return "Концентратор " + std::string(text) + " - сигнал в линии";
}

}  // namespace zentyl
