/*
 * Converts text between Windows-1251 and UTF-8, with one table of the upper 128 characters serving
 * both directions. Decoding indexes that table by byte, and encoding goes through a reverse index
 * built from it on first use. The two appending functions do the work and the others wrap them
 * with a fresh string. Both first measure the leading ASCII run, which is the same in either
 * encoding, and copy it whole; only the rest is converted character by character.
 */
#include "core/model/codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace zentyl {
namespace {

// Code points of the bytes 0x80-0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Writes the UTF-8 form of cp at p; returns the end.
char* PutUtf8(char* p, char32_t cp) {
    // Three bytes are the longest form written, enough for kHigh, whose largest entry is U+2122.
    // U+20AC becomes E2 82 AC.
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | (cp >> 6));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *p++ = static_cast<char>(0xE0 | (cp >> 12));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return p;
}

// Reverse table for the two-byte and three-byte forms, built once.
struct Reverse {
    // Indexed by the code point itself; 0 marks one without a byte, which cannot clash with the
    // stored values 0x80 to 0xFF.
    std::array<std::uint8_t, 0x500> low{};  // U+0080..U+047F
    Reverse() {
        for (int i = 0; i < 128; ++i) {
            // Entries from U+0500 up, such as U+20AC, do not fit the array and are left to the
            // scan in Lookup.
            if (kHigh[i] < 0x500) low[kHigh[i]] = static_cast<std::uint8_t>(0x80 + i);
        }
    }
    int Lookup(char32_t cp) const {
        // Nothing below U+0080 is filled in, so an ASCII character spelled in an overlong form (C1
        // 81 for "A") yields -1 and ends up as "?".
        if (cp < 0x500) return low[cp] ? low[cp] : -1;
        for (int i = 0; i < 128; ++i) {
            if (kHigh[i] == cp) return 0x80 + i;
        }
        return -1;
    }
};

const Reverse& ReverseTable() {
    // Built on the first call; the language makes that initialisation happen once even with
    // several threads.
    static const Reverse table;
    return table;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    AppendCp1251AsUtf8(out, bytes);
    return out;
}

void AppendCp1251AsUtf8(std::string& out, std::string_view bytes) {
    const std::size_t ascii = AsciiPrefix(bytes);
    if (ascii == bytes.size()) {
        out.append(bytes);
        return;
    }
    // Room for the longest form (three bytes a character), cut to what was written: no append
    // per character.
    const std::size_t start = out.size();
    // The resize may move the buffer, so bytes must not be a view into out.
    out.resize(start + ascii + (bytes.size() - ascii) * 3);
    char* p = out.data() + start;
    std::memcpy(p, bytes.data(), ascii);
    p += ascii;
    for (const unsigned char b : bytes.substr(ascii)) {
        if (b < 0x80) {
            *p++ = static_cast<char>(b);
        } else {
            p = PutUtf8(p, kHigh[b - 0x80]);
        }
    }
    // Bytes B9 35 reserve six bytes and fill four: E2 84 96 for U+2116, then 35.
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::string Utf8ToCp1251(std::string_view text) {
    std::string out;
    AppendUtf8AsCp1251(out, text);
    return out;
}

void AppendUtf8AsCp1251(std::string& out, std::string_view text) {
    const std::size_t ascii = AsciiPrefix(text);
    if (ascii == text.size()) {
        out.append(text);
        return;
    }
    const Reverse& rev = ReverseTable();
    // Never more bytes than the text has: room made once, cut to what was written.
    const std::size_t start = out.size();
    // Enough room because each pass of the loop writes one byte and consumes at least one. As
    // above, text must not point into out.
    out.resize(start + text.size());
    char* p = out.data() + start;
    std::memcpy(p, text.data(), ascii);
    p += ascii;
    const std::size_t n = text.size();
    for (std::size_t i = ascii; i < n;) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            *p++ = static_cast<char>(b);
            ++i;
            continue;
        }
        // The lead byte tells the length; 0 means a stray continuation byte or an invalid lead.
        int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        char32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut off by the end of the text is rejected before its missing bytes are read.
        bool ok = len != 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            ok = (c & 0xC0) == 0x80;
            // Each continuation byte adds six bits: D0 96 gives 0x10, then 0x416, which Lookup
            // turns into byte C6.
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            *p++ = '?';
            // Only the lead byte is skipped, so a valid character right after it survives: D0 41
            // becomes "?A".
            ++i;
            continue;
        }
        const int mapped = rev.Lookup(cp);
        *p++ = mapped < 0 ? '?' : static_cast<char>(mapped);
        // A well-formed character without a byte in the code page is consumed whole and leaves a
        // single "?", however long it was.
        i += len;
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

}  // namespace zentyl
