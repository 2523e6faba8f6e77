#pragma once
// Meter commands travel as raw frame images addressed to a meter address; these routines make
// the "TYPE=COMMAND; RUN=<image>[; ANSWER=YES]" texts the request builder then reads back.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentyl {

class TNode;

// A long command block holds at most 255 groups of four bytes: HEX data, padding, pad count
// and CRC-24 included.
inline constexpr int kMaxLongCommandData = 255 * 4 - 4;

// The raw-command text of one five-byte meter frame from the program to `receiver`.
std::string MeterFrameText(std::uint16_t receiver, const std::uint8_t (&payload)[5], bool answer);

// Header frame (0xD8) and data frames (0xD9) of a long command, header first. device -1
// addresses every meter. Throws std::invalid_argument when HEX is not hexadecimal or holds more
// than kMaxLongCommandData bytes.
std::vector<std::string> SplitLongCommand(int device, int type, std::string_view hex, bool answer);

// The bytes SplitLongCommand reads out of a HEX text (pairs of digits after spaces are
// removed; an odd count ends in a three-digit group of which the last two digits count).
std::vector<std::uint8_t> LongCommandData(std::string_view hex);

// Bit k (k < count) set when the decimal text of k occurs anywhere in the list: the month and
// day masks of a tariff schedule ("1,2,3" -> bits 1..3).
int DecimalListMask(std::string_view list, int count);

// The EM_LONG_COMMAND text (TYPE_HEX=10) that carries the tariff schedule of an EM_SET_TT
// command: its T1..T4 switching points, the month mask from M and the day mask from D.
std::string SetTtCommandText(const TNode& command);

}  // namespace zentyl
