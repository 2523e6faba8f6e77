#include "core/table/cell_number.h"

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
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 17);
    if (ec != std::errc()) return "----";
    const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const bool negative = sci[0] == '-';
    std::string digits;
    std::size_t i = negative ? 1 : 0;
    for (; i < sci.size() && sci[i] != 'e'; ++i) {
        if (sci[i] != '.') digits += sci[i];
    }
    int exponent = 0;
    std::from_chars(sci.data() + i + 1 + (sci[i + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    // digits[0] is the 10^exponent place; keep the places down to 10^-precision.
    const int keep = exponent + 1 + precision;
    if (keep < 0) {
        digits.clear();
    } else if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        int k = keep - 1;
        for (; up && k >= 0; --k) {
            if (digits[static_cast<std::size_t>(k)] != '9') {
                ++digits[static_cast<std::size_t>(k)];
                break;
            }
            digits[static_cast<std::size_t>(k)] = '0';
        }
        if (up && k < 0) {
            digits.insert(digits.begin(), '1');
            ++exponent;
        }
    }
    // Integer places first (exponent + 1 of them), then the fraction.
    std::string integer, fraction;
    for (int place = std::max(exponent, 0); place >= -precision; --place) {
        const int index = exponent - place;
        const char d = index >= 0 && index < static_cast<int>(digits.size())
                           ? digits[static_cast<std::size_t>(index)]
                           : '0';
        (place >= 0 ? integer : fraction) += d;
    }
    const bool zero = integer.find_first_not_of('0') == std::string::npos &&
                      fraction.find_first_not_of('0') == std::string::npos;
    std::string text = (negative && !zero) ? "-" : "";
    text += integer;
    if (precision > 0) text += "." + fraction;
    return text;
}

}  // namespace zentyl
