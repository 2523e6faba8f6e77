#include "core/model/codepage.h"

#include <gtest/gtest.h>

namespace zentyl {
namespace {

TEST(Codepage, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Codepage, CyrillicAndTypography) {
    EXPECT_EQ(Cp1251ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
    EXPECT_EQ(Cp1251ToUtf8("\xA8\xB8\xB9"), "Ёё№");
    EXPECT_EQ(Utf8ToCp1251("Счётчик"), "\xD1\xF7\xB8\xF2\xF7\xE8\xEA");
}

TEST(Codepage, UnmappableAndMalformedBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD"
                           "b"),
              "a?b");                        // a CJK letter
    EXPECT_EQ(Utf8ToCp1251("a\xC3"), "a?");  // truncated sequence
    EXPECT_EQ(Utf8ToCp1251("\x80x"), "?x");  // stray continuation byte
}

// The prefix is found eight bytes at a time: a byte of 0x80 or more is found at every place of
// the words and of the tail after them, and a text without one is ASCII to its end.
TEST(Codepage, AsciiPrefixEndsAtTheFirstHighByteWhereverItStands) {
    EXPECT_EQ(AsciiPrefix(""), 0u);
    for (std::size_t size = 1; size <= 19; ++size) {
        const std::string plain(size, 'A');
        EXPECT_EQ(AsciiPrefix(plain), size) << size;
        for (std::size_t at = 0; at < size; ++at) {
            for (const char high : {'\x80', '\xC0', '\xFF'}) {
                std::string text = plain;
                text[at] = high;
                EXPECT_EQ(AsciiPrefix(text), at) << "size " << size << ", high byte at " << at;
            }
        }
    }
    EXPECT_EQ(AsciiPrefix(std::string_view("\x7F\x00\x01\x7F\x7F\x7F\x7F\x7F\x7F", 9)), 9u);
}

// From a lowest byte on: a control byte stops the run wherever it stands, as a high byte does,
// and the bytes from the lowest one up to 0x7F do not.
TEST(Codepage, AsciiPrefixFromALowestByteStopsAtABelowOne) {
    for (std::size_t size = 1; size <= 19; ++size) {
        const std::string plain(size, ' ');
        EXPECT_EQ(AsciiPrefix(plain, 0x20), size) << size;
        EXPECT_EQ(AsciiPrefix(std::string(size, '\x7F'), 0x20), size) << size;
        for (std::size_t at = 0; at < size; ++at) {
            for (const char stop : {'\x00', '\t', '\r', '\n', '\x1F', '\x80', '\xFF'}) {
                std::string text = plain;
                text[at] = stop;
                EXPECT_EQ(AsciiPrefix(text, 0x20), at) << "size " << size << ", stop at " << at;
            }
        }
    }
}

}  // namespace
}  // namespace zentyl
