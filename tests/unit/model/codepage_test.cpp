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

}  // namespace
}  // namespace zentyl
