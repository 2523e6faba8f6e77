/*
 * Converts between bytes and hexadecimal text. DigitValue is the one place that judges a
 * character, so HexToInt and HexToBytes reject bad input with the same exception. HexToBytes
 * strips blanks first and feeds digit pairs to HexToInt, which itself accepts no blank.
 */
#include "core/exchange/hex.h"

#include <stdexcept>

namespace zentyl {
namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::invalid_argument("");
}

}  // namespace

std::int64_t HexToInt(std::string_view text) {
    std::uint64_t value = 0;  // unsigned: long texts wrap instead of overflowing
    for (char c : text)
        value = value * 16 + static_cast<std::uint64_t>(DigitValue(c));
    return static_cast<std::int64_t>(value);
}

std::string BytesToHex(const std::uint8_t* bytes, int count, std::string_view separator) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    if (count <= 0) return text;
    text.reserve(static_cast<std::size_t>(count) * (2 + separator.size()));
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += separator;
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

int HexToBytes(std::string_view text, std::uint8_t* destination, int max_count) {
    std::string digits;
    digits.reserve(text.size() + 1);
    for (char c : text)
        if (c != ' ') digits += c;
    if (digits.size() % 2 != 0) digits += '0';
    const int available = static_cast<int>(digits.size() / 2);
    // Digits beyond max_count pairs are not parsed, so a bad character there does not throw.
    const int count = max_count < available ? max_count : available;
    // Bytes written before a bad pair stay in destination when HexToInt throws.
    for (int i = 0; i < count; ++i)
        destination[i] = static_cast<std::uint8_t>(
            HexToInt(std::string_view(digits).substr(static_cast<std::size_t>(i) * 2, 2)));
    // A negative max_count skips the loop and is reported as 0.
    return count < 0 ? 0 : count;
}

}  // namespace zentyl
