#pragma once
// Hexadecimal text helpers used for stored byte strings (BINDATA, ANS, REQ, ...) and addresses.
#include <cstdint>
#include <string>
#include <string_view>

namespace zentyl {

// Reads hexadecimal digits (0-9, A-F, a-f) left to right into a 64-bit value; more than 16
// digits keep the low 64 bits (no signed overflow). The empty text gives 0. Any other
// character, a space included, throws std::invalid_argument with an empty message.
std::int64_t HexToInt(std::string_view text);

// Each byte as two upper-case digits, separator between two bytes, none after the last.
// A count of 0 or less gives the empty text.
std::string BytesToHex(const std::uint8_t* bytes, int count, std::string_view separator);

// Drops every space, pads an odd length with "0" ("ABC" -> AB C0), writes
// min(length / 2, max_count) bytes and returns how many were written. A non-hex character
// throws like HexToInt.
int HexToBytes(std::string_view text, std::uint8_t* destination, int max_count);

}  // namespace zentyl
