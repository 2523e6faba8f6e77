#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zentyl {

// Windows-1251 <-> UTF-8 at the boundary of every file the operator shares with other tools.
// Each byte 0x00-0xFF maps to its own code point (0x98, which the code page leaves undefined,
// to U+0098), so a read-then-write gives back the same bytes.
std::string Cp1251ToUtf8(std::string_view bytes);

// Code points the code page cannot hold become '?'; malformed UTF-8 bytes likewise.
std::string Utf8ToCp1251(std::string_view text);

// The length of the leading run of bytes from `lowest` (at most 0x80) up to 0x7F. With the
// default, text that reads the same in Windows-1251 and in UTF-8. Eight bytes at a time, since
// the task reader and writer ask it for every byte of a file: a byte of 0x80 or more has its
// high bit set, and a byte below `lowest` borrows into its own.
inline std::size_t AsciiPrefix(std::string_view s, unsigned char lowest = 0) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const std::uint64_t low = 0x0101010101010101ull * lowest;
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (((w - low) | w) & kHighBits) break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) >= lowest &&
           static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

// Appending forms for hot loops (no temporary string per call).
void AppendCp1251AsUtf8(std::string& out, std::string_view bytes);
void AppendUtf8AsCp1251(std::string& out, std::string_view text);

}  // namespace zentyl
