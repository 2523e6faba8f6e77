/*
 * Checks how signal pages are put together into one capture and how its caption is formatted.
 * SignalPagePayloads cuts a capture into payloads, and StoreSignalPage writes each into a buffer
 * and returns its index with first and last marks, or nothing when the length is wrong. Buffers
 * prefilled with 200 reveal samples that were not written or should not have been.
 */
#include "core/signal/capture.h"

#include <gtest/gtest.h>

#include "tests/support/signal_captures.h"

namespace zentyl::testing {
namespace {

TEST(SignalPages, SixteenPagesMakeTheWholeCaptureFirstAndLastMarked) {
    CaptureSamples sent = ToneCapture(32);
    sent[0] = 0;
    sent[1] = 65535;  // two bytes, unsigned
    sent[1023] = 4095;
    CaptureSamples got;
    got.fill(200);
    int index = 0;
    for (const auto& payload : SignalPagePayloads(sent)) {
        const auto page = StoreSignalPage(payload, got);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->index, index);
        EXPECT_EQ(page->first, index == 0);
        EXPECT_EQ(page->last, index == kSignalPages - 1);
        ++index;
    }
    EXPECT_EQ(got, sent);
}

TEST(SignalPages, PageByteKeepsItsLowFourBitsButOnlyTheWholeByteStartsOrEnds) {
    auto pages = SignalPagePayloads(ConstantCapture(7));
    CaptureSamples got{};
    // Byte 1 holds the page number. 0x1F & 0x0F is 15, so the samples still go to the end of the
    // capture.
    pages[15][1] = 0x1F;
    const auto high = StoreSignalPage(pages[15], got);
    ASSERT_TRUE(high.has_value());
    EXPECT_EQ(high->index, 15);
    EXPECT_FALSE(high->last) << "0x1F is not the last page's byte";
    pages[0][1] = 0x10;
    const auto other = StoreSignalPage(pages[0], got);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->index, 0);
    EXPECT_FALSE(other->first);
    EXPECT_EQ(got[0], 7);
    EXPECT_EQ(got[1023], 7);
}

TEST(SignalPages, AnyOtherLengthIsNotReadyAndStoresNothing) {
    const auto page = SignalPagePayloads(ConstantCapture(9))[3];
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{2}, page.size() - 1}) {
        CaptureSamples got;
        got.fill(200);
        EXPECT_FALSE(StoreSignalPage(std::span(page.data(), length), got).has_value()) << length;
        EXPECT_EQ(got, ConstantCapture(200));
    }
    // One byte too many is refused just like one too few.
    auto longer = page;
    longer.push_back(0);
    CaptureSamples got{};
    EXPECT_FALSE(StoreSignalPage(longer, got).has_value());
}

TEST(SignalPages, CaptionPadsTheAddressWithBlanks) {
    // The address is printed in upper-case hex, four places wide: 0x12 gets two blanks in front.
    EXPECT_EQ(SignalCaption(0x3FFF), "Концентратор 3FFF - сигнал в линии");
    EXPECT_EQ(SignalCaption(0x12), "Концентратор   12 - сигнал в линии");
    EXPECT_EQ(SignalCaption(0xA), "Концентратор    A - сигнал в линии");
}

}  // namespace
}  // namespace zentyl::testing
