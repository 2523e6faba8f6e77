/*
 * Compares incoming bytes with one fixed text, keeping its place between calls.
 */
#include "core/exchange/carrier_watch.h"

#include "core/exchange/session_errors.h"

namespace zentyl {
namespace {
constexpr char kText[] = "NO CARRIER\r\n";
constexpr int kLength = sizeof(kText) - 1;
}  // namespace

void CarrierWatch::Feed(const std::uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        const char c = static_cast<char>(bytes[i]);
        if (c == kText[position_ - 1]) {
            if (++position_ > kLength) {
                position_ = 1;
                throw ENoCarrier();
            }
        } else {
            // The text has a single N, so only that letter can restart a match: "NNO" continues
            // correctly.
            position_ = c == 'N' ? 2 : 1;
        }
    }
}

}  // namespace zentyl
