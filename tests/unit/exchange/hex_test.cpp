/*
 * Checks the conversions between hex text and numbers or bytes, with the stress on unusual input:
 * empty text, odd length, too many digits, size limits and characters that are no digits. Valid
 * numbers run as one parameterized test per text, while the other tests loop over small tables or
 * call the functions directly.
 */
#include "core/exchange/hex.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentyl {
namespace {

struct HexCase {
    const char* text;
    std::int64_t value;
};

// GoogleTest finds this by argument lookup and shows the text in its messages instead of the raw
// bytes of the struct. It has to stay in the namespace of HexCase.
void PrintTo(const HexCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class HexToIntValues : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexToIntValues, Reads) {
    EXPECT_EQ(HexToInt(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HexToIntValues,
    ::testing::Values(HexCase{"", 0}, HexCase{"0", 0}, HexCase{"2FFF", 0x2FFF},
                      HexCase{"3fff", 0x3FFF}, HexCase{"aBcD", 0xABCD},
                      HexCase{"00000000DEADBEEF", 0xDEADBEEFLL}, HexCase{"FFFFFFFFFFFFFFFF", -1},
                      // more than 16 digits keep the low 64 bits instead of overflowing
                      HexCase{"1FFFFFFFFFFFFFFFF", -1},
                      HexCase{"123456789ABCDEF01", 0x23456789ABCDEF01}),
    [](const auto& info) {
        const std::string text = info.param.text;
        // GoogleTest accepts only letters, digits and underscores in these names and wants them
        // unique. A new text with a space or a sign would need another naming rule.
        return text.empty() ? std::string("Empty") : "Text" + text;
    });

TEST(HexToInt, RejectsAnythingButDigitsWithAnEmptyMessage) {
    for (const char* text : {" 1", "1 ", "0x10", "G", "-1", "1.0"}) {
        try {
            HexToInt(text);
            // Reached only if HexToInt returned without throwing.
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "") << text;
        }
    }
}

TEST(BytesToHex, JoinsWithTheSeparator) {
    const std::uint8_t bytes[] = {0x00, 0x0A, 0xFF};
    EXPECT_EQ(BytesToHex(bytes, 3, ""), "000AFF");
    EXPECT_EQ(BytesToHex(bytes, 3, "-"), "00-0A-FF");
    EXPECT_EQ(BytesToHex(bytes, 1, "-"), "00");
    EXPECT_EQ(BytesToHex(bytes, 0, "-"), "");
    // A negative count gives an empty text, just as zero does.
    EXPECT_EQ(BytesToHex(bytes, -5, "-"), "");
}

// Spaces are skipped, and a last single digit becomes the high half of its byte: ABC gives AB C0.
// The limit counts bytes, so 0102030405 with a limit of 3 stops after 03.
TEST(HexToBytes, SpacesOddLengthAndLimit) {
    struct Case {
        const char* text;
        int max;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"AB CD", 8, {0xAB, 0xCD}},
        {"ABC", 8, {0xAB, 0xC0}},
        {"0102030405", 3, {1, 2, 3}},
        {"", 8, {}},
        {"  ", 8, {}},
        {"ff", 0, {}},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 8> out{};
        // The return value is the number of bytes written. A limit in the table must not exceed
        // the eight bytes of out.
        const int n = HexToBytes(c.text, out.data(), c.max);
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + n), c.expected) << c.text;
    }
}

TEST(HexToBytes, InvalidDigitThrows) {
    std::array<std::uint8_t, 4> out{};
    EXPECT_THROW(HexToBytes("12ZZ", out.data(), 4), std::invalid_argument);
    // Unlike a space, a hyphen is not skipped, so text joined by BytesToHex with hyphens cannot be
    // read back directly.
    EXPECT_THROW(HexToBytes("1-2", out.data(), 4), std::invalid_argument);
}

}  // namespace
}  // namespace zentyl
