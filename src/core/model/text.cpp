/*
 * Converts and compares text without consulting a locale. Case-insensitive work rests on one fold,
 * NextFolded, which CompareNoCase and ToUpperFold share, so equality, order and upper-casing agree
 * on which letters match. Number parsing reports bad input as nullopt, and number formatting goes
 * through std::to_chars on local buffers. The path helpers at the end carry UTF-8 in and out of
 * std::filesystem. No state is kept between calls.
 */
#include "core/model/text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zentyl {

// Each break closes the line that began at `start`, so "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF counts as one break; without this skip the LF would add an empty line.
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text that ends in a break leaves `start` equal to n, and no empty last line is added.
    if (start < n) lines.emplace_back(text.substr(start));
    return lines;
}

namespace {

// Decodes one code point at s[i] (advancing i); malformed bytes come back as themselves.
char32_t NextFolded(std::string_view s, std::size_t& i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return (b >= 'a' && b <= 'z') ? b - 32 : b;
    }
    // Only two-byte sequences are decoded, since the Cyrillic letters folded here lie there.
    // Longer sequences fall through and come back byte by byte.
    if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
        char32_t cp = ((b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
        i += 2;
        if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;           // а..я
        if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;           // ѐ..џ
        if (cp >= 0x490 && cp <= 0x4FF && (cp & 1)) return cp - 1;  // ґ and the like
        return cp;
    }
    ++i;
    // The offset lies above the last Unicode code point, 0x10FFFF, so a raw byte can never equal a
    // decoded character.
    return 0x110000 + b;  // other bytes compare as themselves
}

}  // namespace

// The order is that of the upper-case code points, not an alphabet: ё folds to U+0401 and so sorts
// before А, U+0410. When one text is a prefix of the other, the shorter comes first.
int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // ASCII fast path.
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[j]);
        // This fold must stay the same as the ASCII branch of NextFolded, because a pair with one
        // non-ASCII side takes the slower path.
        if (ca < 0x80 && cb < 0x80) {
            const int fa = (ca >= 'a' && ca <= 'z') ? ca - 32 : ca;
            const int fb = (cb >= 'a' && cb <= 'z') ? cb - 32 : cb;
            if (fa != fb) return fa < fb ? -1 : 1;
            ++i, ++j;
            continue;
        }
        // The two indices advance separately, as the characters may differ in byte length.
        const char32_t x = NextFolded(a, i), y = NextFolded(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return CompareNoCase(a, b) == 0;
}

std::string ToUpperFold(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const char32_t cp = NextFolded(s, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800 && i - start == 2) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Bytes that were not decoded are copied from the source, because their folded value
            // is only a comparison key.
            out.append(s.substr(start, i - start));
        }
    }
    return out;
}

std::optional<long long> ParseDecimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t pos = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        pos = 1;
    }
    if (pos == s.size()) return std::nullopt;
    unsigned long long v = 0;
    // The sign is already consumed and from_chars accepts no minus for an unsigned type, so "--5"
    // fails. The end check rejects trailing characters, as in "12a".
    auto [p, ec] = std::from_chars(s.data() + pos, s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (!negative && v > kMax) return std::nullopt;
    // The negative range reaches one further: "-9223372036854775808" passes, while the same digits
    // without the sign are refused.
    if (negative && v > kMax + 1) return std::nullopt;
    // Negating in unsigned arithmetic avoids signed overflow for the smallest value.
    return negative ? static_cast<long long>(0 - v) : static_cast<long long>(v);
}

std::optional<int> ParseInt32(std::string_view s) {
    const auto v = ParseDecimal(s);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*v);
}

std::string IntToStr(long long v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

std::string IntToHex32(std::int32_t v) {
    char buf[16];
    // The unsigned cast yields the two's complement digits instead of a minus sign; leading zeros
    // are not added, so 10 gives "A".
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(v), 16);
    std::string s(buf, p);
    for (char& c : s) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
    }
    return s;
}

std::string FormatFixed(double v, int decimals) {
    if (!std::isfinite(v)) return std::isnan(v) ? "NAN" : (v > 0 ? "INF" : "-INF");
    char buf[512];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // A result that does not fit the buffer comes back as dashes, not as cut-off digits.
    if (ec != std::errc()) return "----";
    return std::string(buf, p);
}

std::string PadDecimal(long long v, int width) {
    // Taking the magnitude as unsigned also works for the smallest long long, whose positive
    // counterpart does not exist. The sign is added after padding and does not count towards the
    // width: -5 with width 3 gives "-005".
    const unsigned long long magnitude =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, magnitude);
    std::string digits(buf, p);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return v < 0 ? "-" + digits : digits;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    // An empty pattern would match at the same position forever.
    if (from.empty()) return std::string(s);
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = s.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        // The search resumes behind the match, so inserted text is not searched again and matches
        // do not overlap: "aaa" with "aa" to "b" gives "ba".
        pos = hit + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    // substr clamps to the length of s, so a text shorter than the prefix simply compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace zentyl

namespace zentyl {

std::filesystem::path PathFromUtf8(std::string_view text) {
    // The char8_t string makes the path read the bytes as UTF-8; a plain char string would be
    // taken in the platform's narrow encoding, which on Windows need not be UTF-8.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::filesystem::path PathFromTaskText(std::string_view text) {
    // Backslashes must become "/" first, since on POSIX systems a backslash is an ordinary file
    // name character; make_preferred then turns "/" into the native separator.
    std::filesystem::path path = PathFromUtf8(ReplaceAll(text, "\\", "/"));
    return path.make_preferred();
}

}  // namespace zentyl
