/*
 * Encodes a data byte by adding a check byte, and decodes by looking the received word up among
 * all words near a code word. DecodeAddend first compares the check byte and turns to the large
 * table, built on first use, only when that fails.
 */
#include "core/table/addend_code.h"

namespace zentyl {

std::uint16_t EncodeAddend(std::uint8_t data) {
    unsigned check = 0;
    for (int k = 0; k < 8; ++k) {
        // Each set bit k adds 0xD4 rotated left by k within eight bits. Data 3 gives 0xD4 ^ 0xA9 =
        // 0x7D, so its word is 0x7D03.
        if (data & (1u << k)) check ^= ((0xD4u << k) | (0xD4u >> (8 - k))) & 0xFFu;
    }
    return static_cast<std::uint16_t>(data | (check << 8));
}

const std::array<std::uint16_t, 65536>& AddendDecodeTable() {
    static const std::array<std::uint16_t, 65536> table = [] {
        std::array<std::uint16_t, 65536> t;
        t.fill(kAddendUndecodable);
        // Each byte claims its code word, 16 single flips and 120 double flips. At distance 5
        // these sets cannot overlap, so the order of writing does not matter.
        for (unsigned d = 0; d < 256; ++d) {
            const unsigned word = EncodeAddend(static_cast<std::uint8_t>(d));
            t[word] = static_cast<std::uint16_t>(d);
            for (int i = 0; i < 16; ++i) {
                t[word ^ (1u << i)] = static_cast<std::uint16_t>(d);
                for (int j = i + 1; j < 16; ++j) {
                    t[word ^ (1u << i) ^ (1u << j)] = static_cast<std::uint16_t>(d);
                }
            }
        }
        return t;
    }();
    return table;
}

namespace {

// The check byte of each data byte: a word without a bit error is told without the large table.
const std::array<std::uint8_t, 256> kChecks = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned d = 0; d < 256; ++d)
        t[d] = static_cast<std::uint8_t>(EncodeAddend(static_cast<std::uint8_t>(d)) >> 8);
    return t;
}();

}  // namespace

int DecodeAddend(std::uint8_t low, std::uint8_t high) {
    if (kChecks[low] == high) return low;
    const std::uint16_t v = AddendDecodeTable()[low | (high << 8)];
    // A result of 0 can therefore mean data 0 or an undecodable word.
    return v == kAddendUndecodable ? 0 : v;
}

}  // namespace zentyl
