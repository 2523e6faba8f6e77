#pragma once
#include <array>
#include <cstdint>

namespace zentyl {

// The coded addend of a meter record is a systematic linear (16,8) code word with minimum
// distance 5: the data byte low, its check byte high. Words within two bit errors of a code word
// decode to its data byte.

// The code word of a data byte.
std::uint16_t EncodeAddend(std::uint8_t data);

// kAddendUndecodable marks words more than two bit errors away from every code word.
inline constexpr std::uint16_t kAddendUndecodable = 0x8000;
// All 65,536 words, built once from the rule.
const std::array<std::uint16_t, 65536>& AddendDecodeTable();

// The data byte of a received word (byte 3 = low, byte 4 = high), 0 when undecodable.
int DecodeAddend(std::uint8_t low, std::uint8_t high);

}  // namespace zentyl
