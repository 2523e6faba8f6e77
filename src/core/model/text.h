#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentyl {

// Removes leading and trailing characters of code 32 or below (tabs, blanks, control bytes).
// Inline: the reader and the writer call it for every property of a large task.
inline std::string_view TrimView(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}
inline std::string Trim(std::string_view s) {
    return std::string(TrimView(s));
}

// Splits at CR LF, LF or lone CR. An empty text gives no lines; a final line break adds no empty
// line; consecutive breaks give empty lines.
std::vector<std::string> SplitLines(std::string_view text);

// Case-insensitive equality for Latin and Cyrillic letters in UTF-8 (a fast fold, no locale).
bool EqualsNoCase(std::string_view a, std::string_view b);
// Three-way case-insensitive comparison with the same fold.
int CompareNoCase(std::string_view a, std::string_view b);
// Upper-case form with the same fold.
std::string ToUpperFold(std::string_view s);

// Whole decimal integer with an optional sign; nothing else allowed.
std::optional<long long> ParseDecimal(std::string_view s);
// Whole decimal 32-bit integer; nullopt when out of range.
std::optional<int> ParseInt32(std::string_view s);

// Locale-free number text: integers as plain decimal, doubles with '.'.
std::string IntToStr(long long v);
// Upper-case hexadecimal without prefix, of the value's low 32 bits (-1 gives FFFFFFFF).
std::string IntToHex32(std::int32_t v);
// Fixed-point text with the given number of decimals, always '.' (like "%.*f" in the C locale).
std::string FormatFixed(double v, int decimals);
// Zero-padded decimal of at least `width` digits (longer numbers in full), like "%0.Nd".
std::string PadDecimal(long long v, int width);

// Replaces every occurrence of `from` by `to`.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
bool StartsWith(std::string_view s, std::string_view prefix);

}  // namespace zentyl

#include <filesystem>
namespace zentyl {
// UTF-8 text <-> path, the same on every platform.
std::filesystem::path PathFromUtf8(std::string_view text);
std::string PathToUtf8(const std::filesystem::path& path);
// A path as the operator writes it in a task or settings file (FILE, INSERT_STRING, FOLDER):
// "\" and "/" both separate folders, on every platform; the result uses the native separator.
std::filesystem::path PathFromTaskText(std::string_view text);
}  // namespace zentyl
