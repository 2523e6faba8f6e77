/*
 * Checks that the modem text NO CARRIER followed by CR LF ends an exchange with ENoCarrier,
 * however the bytes are split across reads. The parameterised cases go through the conveyor's
 * ReadComPort, one test runs a complete exchange, and the last feeds a CarrierWatch directly. The
 * match position has to survive from one read to the next, which is what the split cases depend
 * on.
 */
#include <gtest/gtest.h>

#include "core/exchange/carrier_watch.h"
#include "tests/unit/exchange/conveyor_fixture.h"

namespace zentyl::testing {
namespace {

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

struct CarrierCase {
    const char* name;
    std::vector<std::string> reads;
    bool raises;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of CarrierCase;
// without it a failure would dump raw bytes.
void PrintTo(const CarrierCase& c, std::ostream* os) {
    *os << c.name;
}

class CarrierWatchAcrossReads : public ConveyorTest,
                                public ::testing::WithParamInterface<CarrierCase> {};

TEST_P(CarrierWatchAcrossReads, RecognisesTheWholeLineOnly) {
    std::int64_t at = 0;
    for (const std::string& chunk : GetParam().reads)
        port.Line.DeliverAt(at++, Text(chunk));
    auto read_all = [&] {
        std::uint8_t buffer[64];
        for (std::size_t i = 0; i < GetParam().reads.size(); ++i) {
            // Chunk i is due at millisecond i, so moving the clock one step per read hands over
            // the chunks one at a time instead of merged.
            clock.AdvanceTo(static_cast<std::int64_t>(i));
            conveyor.ReadComPort(buffer, sizeof buffer);
        }
    };
    if (GetParam().raises)
        EXPECT_THROW(read_all(), ENoCarrier);
    else
        EXPECT_NO_THROW(read_all());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CarrierWatchAcrossReads,
    ::testing::Values(CarrierCase{"Whole", {"NO CARRIER\r\n"}, true},
                      CarrierCase{"Split", {"NO CAR", "RIER", "\r", "\n"}, true},
                      CarrierCase{"ByteByByte",
                                  {"N", "O", " ", "C", "A", "R", "R", "I", "E", "R", "\r", "\n"},
                                  true},
                      CarrierCase{"AfterOtherText", {"OK\r\nNNO CARRIER\r\n"}, true},
                      CarrierCase{"WithoutCrLf", {"NO CARRIER"}, false},
                      CarrierCase{"OnlyLf", {"NO CARRIER\n"}, false},
                      CarrierCase{"Interrupted", {"NO CAR", "x", "RIER\r\n"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The 30000 ms timeout keeps the request from expiring first. The 7 bytes at 40 ms and 5 at 80 ms
// complete the line, giving 12 received bytes.
TEST_F(ConveyorTest, NoCarrierEndsTheExchange) {
    Enqueue(0x10, 30000);
    port.Line.DeliverAt(40, Text("NO CARR"));
    port.Line.DeliverAt(80, Text("IER\r\n"));
    EXPECT_THROW(conveyor.RunConveyor(1, 1), ENoCarrier);
    EXPECT_EQ(clock.MonotonicMs(), 80);
    EXPECT_EQ(counters.TotalReceived, 12);
}

TEST(CarrierWatch, PositionRestartsAfterRecognition) {
    CarrierWatch watch;
    const std::string text = "NO CARRIER\r\nNO";
    EXPECT_THROW(watch.Feed(reinterpret_cast<const std::uint8_t*>(text.data()), 12), ENoCarrier);
    // Position counts from 1, so 1 means nothing is matched yet; the two bytes of the next NO then
    // move it to 3.
    EXPECT_EQ(watch.Position(), 1);
    watch.Feed(reinterpret_cast<const std::uint8_t*>(text.data()) + 12, 2);
    EXPECT_EQ(watch.Position(), 3);
}

}  // namespace
}  // namespace zentyl::testing
