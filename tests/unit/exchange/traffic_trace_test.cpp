// The trace file's lines and the masking of password bytes, on a virtual clock.
#include "core/exchange/traffic_trace.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/exchange/frame.h"
#include "tests/support/virtual_clock.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl {
namespace {

// The predicate in Traced names this command code as the one whose data must be hidden.
constexpr std::uint8_t kPasswordCode = 0x0A;

// Builds the bytes of a whole valid frame: code as the first payload byte, rest behind it, then
// the seal, which needs the payload complete. The tracer recognizes a command only behind a valid
// header, so handwritten bytes would not do.
std::vector<std::uint8_t> WireFrame(std::uint8_t code, std::vector<std::uint8_t> rest) {
    Frame f;
    WriteFrameHeader(f, kOwnAddress, 0x2FFF, code, static_cast<std::uint8_t>(rest.size() + 1));
    for (std::size_t i = 0; i < rest.size(); ++i)
        f.Payload()[1 + i] = rest[i];
    SealFrame(f);
    return {f.bytes.begin(), f.bytes.begin() + f.WireSize()};
}

class TrafficTraceTest : public testing::TempDirTest {
  protected:
    // Records each piece with its own call, 5 ms apart, and returns the file's text. Every call
    // uses a new TrafficTrace, so no half-read frame is carried over, but clock_ runs on between
    // calls. Close comes before the file is read back.
    std::string Traced(const std::vector<std::vector<std::uint8_t>>& pieces, bool sent) {
        TrafficTrace trace(clock_, [](std::uint8_t c) { return c == kPasswordCode; });
        std::string error;
        EXPECT_TRUE(trace.Open(dir_ / "t.trace", "run", error)) << error;
        for (const auto& p : pieces) {
            clock_.Advance(5);
            trace.Record("COM1", sent, p.data(), static_cast<int>(p.size()));
        }
        trace.Close();
        return Get("t.trace");
    }
    testing::VirtualClock clock_;
};

// The two pieces fall 5 and 10 ms after opening, which shows both in the stamp and in the column
// of elapsed milliseconds.
TEST_F(TrafficTraceTest, LinesCarryStampChannelDirectionAndBytes) {
    const std::string text = Traced({{0x01, 0xAB}, {0xFF}}, true);
    EXPECT_EQ(text,
              "# run\r\n"
              "15.01.2026 09:05:07.005\t5\tCOM1\t>\t01 AB\r\n"
              "15.01.2026 09:05:07.010\t10\tCOM1\t>\tFF\r\n");
}

TEST_F(TrafficTraceTest, PasswordBytesAreHiddenAlsoWhenTheFrameComesInPieces) {
    const auto frame = WireFrame(kPasswordCode, {0x31, 0x32, 0x33, 0x34});
    // Cut inside the header, right after the command byte and inside the password.
    const std::vector<std::vector<std::uint8_t>> pieces = {{frame.begin(), frame.begin() + 5},
                                                           {frame.begin() + 5, frame.begin() + 9},
                                                           {frame.begin() + 9, frame.begin() + 11},
                                                           {frame.begin() + 11, frame.end()}};
    for (bool sent : {true, false}) {
        const std::string text = Traced(pieces, sent);
        // This searches the whole text, so the stamps and header bytes must not contain 31 either;
        // keep that in mind when changing the clock's start or the pieces.
        EXPECT_EQ(text.find("31"), std::string::npos) << text;
        EXPECT_NE(text.find(" 0A\r\n"), std::string::npos) << "the command stays readable";
        EXPECT_NE(text.find("\t** **\r\n"), std::string::npos) << text;
        // The last piece holds two password bytes and the checksum, which is masked as well
        // because it is calculated from them.
        EXPECT_NE(text.find("\t** ** **\r\n"), std::string::npos) << "password and checksum";
    }
}

TEST_F(TrafficTraceTest, OtherFramesAndLookalikesAreShownWhole) {
    const auto plain = WireFrame(0x85, {0x31, 0x32});
    // 0A after eight bytes that are no valid header is no command byte.
    const std::vector<std::uint8_t> lookalike = {1, 2, 3, 4, 5, 6, 7, 3, 0x0A, 0x31, 0x32};
    // The eighth byte of the lookalike, 3, even matches the three bytes behind it, so only the
    // header CRC tells it from a password frame.
    const std::string text = Traced({plain, lookalike}, false);
    EXPECT_EQ(text.find("**"), std::string::npos) << text;
    EXPECT_NE(text.find("85 31 32"), std::string::npos);
    EXPECT_NE(text.find("0A 31 32"), std::string::npos);
}

}  // namespace
}  // namespace zentyl
