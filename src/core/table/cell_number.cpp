#include "core/table/cell_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace zentyl {

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Up to 15 digits are below 2^53: exact in a double.
constexpr int kExactDigits = 15;

// Plain decimals ("-123.45"), the usual cell, without the general reader: up to 15 digits make
// an exact integer, and one division by an exact power of ten rounds as the reader does. False
// for anything else.
bool ParsePlainDecimal(std::string_view text, double& value) {
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative) ++i;
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (++digits > kExactDigits) return false;
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            if (point) ++fraction;
        } else if (c == '.' && !point && digits > 0) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || (point && fraction == 0)) return false;
    value = static_cast<double>(mantissa);
    if (fraction > 0) value /= kPowersOfTen[fraction];
    if (negative) value = -value;
    return true;
}

}  // namespace

std::optional<double> ParseCellNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    if (double plain = 0; ParsePlainDecimal(text, plain)) return plain;
    // Only digits, sign, point and exponent: from_chars would also take "inf" and "nan".
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
            return std::nullopt;
        }
    }
    double v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {

// The common case without the 18 digits below: when value x 10^precision is well inside 2^53
// and its fraction clearly off one half, rounding that product to the nearest integer gives the
// same places as rounding the 18 significant digits half up (the product's error and the 18
// digits' are both below 2e-16 of it). False, with the text untouched, where that cannot be
// told. `read_back`, when given, is set to what the text reads as: the rounded integer (below
// 2^53) over an exact power of ten, one correctly rounded division as the reader does it.
bool FormatWithinExactRange(std::string& text, double value, int precision, double* read_back) {
    if (precision > kExactDigits) return false;
    const double scaled = std::fabs(value * kPowersOfTen[precision]);
    if (!(scaled < 1e15)) return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;  // exact below 2^53
    if (std::fabs(fraction - 0.5) <= (scaled + 1.0) * 1e-14) return false;
    std::uint64_t n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    if (read_back) {
        *read_back = static_cast<double>(n) / kPowersOfTen[precision];
        if (std::signbit(value) && n != 0) *read_back = -*read_back;
    }
    // Digits from the last place up, two at a time, at least one before the point.
    char digits[24];
    int count = 0;
    while (n >= 100) {
        const char* pair = kDigitPairs + 2 * (n % 100);
        digits[count++] = pair[1];
        digits[count++] = pair[0];
        n /= 100;
    }
    if (n >= 10) {
        digits[count++] = kDigitPairs[2 * n + 1];
        digits[count++] = kDigitPairs[2 * n];
    } else {
        digits[count++] = static_cast<char>('0' + n);
    }
    const bool nonzero = count > 1 || digits[0] != '0';
    while (count < precision + 1)
        digits[count++] = '0';
    char out[40];
    char* p = out;
    if (std::signbit(value) && nonzero) *p++ = '-';
    for (int i = count - 1; i >= 0; --i) {
        if (i == precision - 1) *p++ = '.';
        *p++ = digits[i];
    }
    // A plain copy into the kept storage (assign allows for overlapping texts, at a cost here).
    text.clear();
    text.append(out, p);
    return true;
}

// The general case of FormatPrecisionInto (text cleared, value finite, precision 0..50).
void FormatFromDigits(std::string& text, double value, int precision) {
    // The value to 18 significant digits, then rounded half away from zero in decimal: an exact
    // half such as 0.125 shows as 0.13, as operators' tables always showed it.
    char sci[40];
    const auto [end, ec] =
        std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 17);
    if (ec != std::errc()) {
        text = "----";
        return;
    }
    const bool negative = sci[0] == '-';
    // digits[1..18] hold the significant digits; digits[0] takes a carry out of the first.
    char digits[19];
    int count = 1;
    const char* p = sci + (negative ? 1 : 0);
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.') digits[count++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    digits[0] = '0';
    // digits[1] is the 10^exponent place; keep the places down to 10^-precision.
    const int keep = exponent + 1 + precision;
    int first = 1;
    if (keep < 0) {
        count = 1;
    } else if (keep + 1 < count) {
        const bool up = digits[keep + 1] >= '5';
        count = keep + 1;
        for (int k = count - 1; up; --k) {
            if (digits[k] != '9') {
                ++digits[k];
                break;
            }
            digits[k] = '0';
        }
        if (digits[0] != '0') {
            first = 0;
            ++exponent;
        }
    }
    // Places from the highest integer place (at least the units) down to 10^-precision.
    text.reserve(static_cast<std::size_t>(std::max(exponent, 0) + precision + 3));
    bool nonzero = false;
    for (int place = std::max(exponent, 0); place >= -precision; --place) {
        const int index = first + (exponent - place);
        const char d = index >= first && index < count ? digits[index] : '0';
        nonzero = nonzero || d != '0';
        if (place == -1) text += '.';
        text += d;
    }
    if (negative && nonzero) text.insert(text.begin(), '-');
}

// FormatPrecisionInto; true, with `read_back` set (when given), where the text was written with
// a known reading.
bool FormatPrecisionKnown(std::string& text, double value, int precision, double* read_back) {
    if (precision < 0) precision = 6;
    // Beyond this the digits say nothing, and a wild PREC must not make a huge text.
    if (precision > 50) precision = 50;
    if (!std::isfinite(value)) {
        text = "----";
        if (read_back) *read_back = 0;
        return true;
    }
    if (FormatWithinExactRange(text, value, precision, read_back)) return true;
    text.clear();
    FormatFromDigits(text, value, precision);
    return false;
}

}  // namespace

void FormatPrecisionInto(std::string& text, double value, int precision) {
    FormatPrecisionKnown(text, value, precision, nullptr);
}

double FormatPrecisionReadBack(std::string& text, double value, int precision) {
    double read_back = 0;
    if (FormatPrecisionKnown(text, value, precision, &read_back)) return read_back;
    return ParseCellNumber(text).value_or(0.0);
}

std::string FormatPrecision(double value, int precision) {
    std::string text;
    FormatPrecisionInto(text, value, precision);
    return text;
}

}  // namespace zentyl
