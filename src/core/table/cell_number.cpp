#include "core/table/cell_number.h"

#include <charconv>
#include <cmath>
#include <vector>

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
    std::vector<char> buf(static_cast<std::size_t>(precision) + 400);
    const auto [p, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                       std::chars_format::fixed, precision);
    if (ec != std::errc()) return "----";
    return std::string(buf.data(), p);
}

}  // namespace zentyl
