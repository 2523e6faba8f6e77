#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "core/table/cell_number.h"

namespace zentyl {
namespace {

// "%.*f" rounded half away from zero on the value's 18 significant digits, worked out on the
// digits as text: what every cell has always shown.
std::string HalfUpOnDigits(double value, int precision) {
    char sci[64];
    std::snprintf(sci, sizeof sci, "%.17e", value);
    const bool negative = sci[0] == '-';
    std::string digits;
    const char* p = sci + (negative ? 1 : 0);
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits += *p;
    }
    const int exponent = std::atoi(p + 1);
    // The places from 10^max(exponent, 0) down to 10^-precision, and the next one for rounding.
    std::string places;
    const int top = std::max(exponent, 0);
    for (int place = top; place >= -precision - 1; --place) {
        const int index = exponent - place;
        places += index >= 0 && index < static_cast<int>(digits.size()) ? digits[index] : '0';
    }
    const bool up = places.back() >= '5';
    places.pop_back();
    for (int k = static_cast<int>(places.size()) - 1; up && k >= -1; --k) {
        if (k < 0) {
            places.insert(places.begin(), '1');
            break;
        }
        if (places[k] != '9') {
            ++places[k];
            break;
        }
        places[k] = '0';
    }
    if (precision > 0) places.insert(places.size() - precision, ".");
    const bool nonzero = places.find_first_of("123456789") != std::string::npos;
    return (negative && nonzero ? "-" : "") + places;
}

// Formatting takes a shortcut for values whose rounding is clear; it must give what the digits
// give for every value, near halves and at every precision of a PREC key.
TEST(CellNumbers, FormatAgreesWithRoundingTheDigits) {
    std::mt19937_64 random(20);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> magnitude(-8, 16), precision(0, 17);
    for (int i = 0; i < 100000; ++i) {
        const int p = precision(random);
        double v = unit(random) * std::pow(10.0, magnitude(random));
        // Every fourth value sits on or next to a half of its last place.
        if (i % 4 == 0) {
            v = (std::round(v * std::pow(10.0, p)) + 0.5) / std::pow(10.0, p);
            if (i % 8 == 0) v = std::nextafter(v, i % 16 == 0 ? 0.0 : 1e300);
        }
        ASSERT_EQ(FormatPrecision(v, p), HalfUpOnDigits(v, p)) << v << " " << p;
    }
    for (const double v : {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, 0.125, 1e15, 999999999999999.5}) {
        for (int p = 0; p <= 4; ++p)
            EXPECT_EQ(FormatPrecision(v, p), HalfUpOnDigits(v, p)) << v << " " << p;
    }
}

// Plain decimals take a shortcut too; it must read them as the general reader does.
TEST(CellNumbers, PlainDecimalsReadAsTheGeneralReaderReadsThem) {
    std::mt19937_64 random(21);
    std::uniform_int_distribution<int> length(1, 17), point(0, 18), digit(0, 9), coin(0, 1);
    for (int i = 0; i < 100000; ++i) {
        std::string text = coin(random) ? "-" : "";
        const int n = length(random), at = point(random);
        for (int k = 0; k < n; ++k) {
            if (k == at && k > 0) text += '.';
            text += static_cast<char>('0' + digit(random));
        }
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const auto v = ParseCellNumber(text);
        ASSERT_TRUE(v.has_value()) << text;
        ASSERT_EQ(std::signbit(*v), std::signbit(expected)) << text;
        ASSERT_EQ(*v, expected) << text;
    }
    for (const char* text : {"1.", "-", "-.5", "1.2.3", "--1", "1-"}) {
        double expected = 0;
        const auto [end, ec] = std::from_chars(text, text + std::strlen(text), expected);
        const bool whole = ec == std::errc() && *end == '\0';
        const auto v = ParseCellNumber(text);
        EXPECT_EQ(v.has_value(), whole) << text;
        if (v && whole) {
            EXPECT_EQ(*v, expected) << text;
        }
    }
}

// A recalculation takes the number a formatted result reads back as without reading the text; it
// must be exactly what reading the text gives, the sign of a zero included.
TEST(CellNumbers, FormattedResultsReadBackAsTheirText) {
    std::mt19937_64 random(22);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> magnitude(-20, 20), precision(-1, 20);
    const auto check = [](double v, int p) {
        std::string text = "stale";
        const double read_back = FormatPrecisionReadBack(text, v, p);
        const double expected = ParseCellNumber(text).value_or(0.0);
        ASSERT_EQ(text, FormatPrecision(v, p)) << v << " " << p;
        ASSERT_EQ(read_back, expected) << v << " " << p << " " << text;
        ASSERT_EQ(std::signbit(read_back), std::signbit(expected)) << v << " " << p << " " << text;
    };
    for (int i = 0; i < 100000; ++i) {
        const int p = precision(random);
        double v = unit(random) * std::pow(10.0, magnitude(random));
        if (i % 4 == 0) v = (std::round(v * std::pow(10.0, p)) + 0.5) / std::pow(10.0, p);
        check(v, p);
    }
    for (const double v : {0.0, -0.0, -1e-30, 1e-30, 0.5, -0.5, 1e15, -999999999999999.5, 1e300,
                           -1e300, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        for (const int p : {-1, 0, 1, 2, 6, 15, 16, 17, 50, 1000})
            check(v, p);
    }
}

// A recalculation formats into cells that mostly show the same text already: whatever a cell
// held before, it must come out as a fresh format of the value.
TEST(CellNumbers, FormattedIntoAnyEarlierText) {
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> magnitude(-8, 14), precision(-1, 16);
    for (int i = 0; i < 20000; ++i) {
        const int p = precision(random);
        const double v = unit(random) * std::pow(10.0, magnitude(random));
        const std::string fresh = FormatPrecision(v, p);
        const std::string earlier[] = {fresh,
                                       fresh + "0",
                                       fresh.substr(0, fresh.size() - 1),
                                       FormatPrecision(-v, p),
                                       FormatPrecision(v * 10, p),
                                       "01.03 00:00 (0)\t" + fresh,
                                       std::string(100, '7'),
                                       ""};
        for (const std::string& before : earlier) {
            std::string text = before;
            FormatPrecisionInto(text, v, p);
            ASSERT_EQ(text, fresh) << v << " " << p << " after '" << before << "'";
            text = before;
            const double read_back = FormatPrecisionReadBack(text, v, p);
            ASSERT_EQ(text, fresh) << v << " " << p << " after '" << before << "'";
            ASSERT_EQ(read_back, ParseCellNumber(fresh).value_or(0.0)) << v << " " << p;
        }
    }
}

}  // namespace
}  // namespace zentyl
