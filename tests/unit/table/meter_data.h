/*
 * Turns readable field values into the hex text that the table tests put into BINDATA. BinData
 * joins the code, two fixed bytes and the 11 bytes of each record, in the order given. Nothing is
 * range-checked: a value too wide for its field loses its high bits.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/table/addend_code.h"

namespace zentyl::testing {

// One 11-byte meter record, described by its fields.
struct Rec {
    int type;
    int base = 0;    // bytes 1-2 (counter types)
    int addend = 0;  // encoded into bytes 3-4
    int day = 1, month = 3, year = 11, hour = 0, minute = 0, number = 0;
    // When not empty this needs at least four entries, since Bytes reads raw[0] to raw[3] without
    // looking at the size.
    std::vector<int> raw{};  // bytes 1..4 verbatim instead of base and addend
};

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (auto b : bytes) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

inline std::vector<std::uint8_t> Bytes(const Rec& r) {
    std::vector<std::uint8_t> b(11);
    b[0] = static_cast<std::uint8_t>(r.type);
    if (r.raw.empty()) {
        const std::uint16_t word = EncodeAddend(static_cast<std::uint8_t>(r.addend));
        // Low byte first: base 1234 is 0x04D2 and gives D2 04.
        b[1] = r.base & 0xFF, b[2] = (r.base >> 8) & 0xFF;
        b[3] = word & 0xFF, b[4] = word >> 8;
    } else {
        for (int i = 0; i < 4; ++i)
            b[1 + i] = static_cast<std::uint8_t>(r.raw[i]);
    }
    b[5] = static_cast<std::uint8_t>(r.number);
    b[6] = static_cast<std::uint8_t>(r.minute);
    b[7] = static_cast<std::uint8_t>(r.hour);
    // Day and month are stored from zero, so 1 March gives 00 02.
    b[8] = static_cast<std::uint8_t>(r.day - 1);
    b[9] = static_cast<std::uint8_t>(r.month - 1);
    b[10] = static_cast<std::uint8_t>(r.year);
    return b;
}

inline std::string BinData(const std::vector<Rec>& records, const char* code = "82") {
    std::vector<std::uint8_t> all{0x34, 0x12};
    for (const auto& r : records) {
        const auto b = Bytes(r);
        all.insert(all.end(), b.begin(), b.end());
    }
    return code + Hex(all);
}

}  // namespace zentyl::testing
