#pragma once
#include <string>
#include <string_view>

namespace zentyl {

// Windows-1251 <-> UTF-8 at the boundary of every file the operator shares with other tools.
// Each byte 0x00-0xFF maps to its own code point (0x98, which the code page leaves undefined,
// to U+0098), so a read-then-write gives back the same bytes.
std::string Cp1251ToUtf8(std::string_view bytes);

// Code points the code page cannot hold become '?'; malformed UTF-8 bytes likewise.
std::string Utf8ToCp1251(std::string_view text);

// Appending forms for hot loops (no temporary string per call).
void AppendCp1251AsUtf8(std::string& out, std::string_view bytes);
void AppendUtf8AsCp1251(std::string& out, std::string_view text);

}  // namespace zentyl
