#include "core/table/cell_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zentyl {

std::optional<double> ParseCellNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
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

std::string FormatPrecision(double value, int precision) {
    if (precision < 0) precision = 6;
    // Beyond this the digits say nothing, and a wild PREC must not make a huge text.
    if (precision > 50) precision = 50;
    if (!std::isfinite(value)) return "----";
    // The value to 18 significant digits, then rounded half away from zero in decimal: an exact
    // half such as 0.125 shows as 0.13, as operators' tables always showed it.
    char sci[40];
    const auto [end, ec] =
        std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 17);
    if (ec != std::errc()) return "----";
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
    std::string text;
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
    return text;
}

}  // namespace zentyl
