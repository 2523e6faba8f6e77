#pragma once
// Small helpers shared by the simulator's unit tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/exchange/frame.h"
#include "core/exchange/hex.h"

namespace zentyl::sim::test {

inline std::vector<std::uint8_t> Bytes(std::string_view hex) {
    std::vector<std::uint8_t> out(hex.size() / 2 + 1);
    out.resize(static_cast<std::size_t>(HexToBytes(hex, out.data(), static_cast<int>(out.size()))));
    return out;
}

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    return BytesToHex(bytes.data(), static_cast<int>(bytes.size()), "");
}

// A sealed request from the program to `receiver` with the given payload (command first).
inline Frame Request(std::uint16_t receiver, const std::vector<std::uint8_t>& payload) {
    Frame f;
    WriteFrameHeader(f, kOwnAddress, receiver, payload.empty() ? 0 : payload[0],
                     static_cast<std::uint8_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), f.Payload());
    SealFrame(f);
    return f;
}

inline std::vector<std::uint8_t> Wire(const Frame& f) {
    return {f.bytes.begin(), f.bytes.begin() + f.WireSize()};
}

// The sealed answer frame a concentrator at `sender` sends with this payload.
inline std::vector<std::uint8_t> AnswerWire(std::uint16_t sender,
                                            const std::vector<std::uint8_t>& payload) {
    Frame f;
    WriteFrameHeader(f, sender, kOwnAddress, payload[0], static_cast<std::uint8_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), f.Payload());
    SealFrame(f);
    return Wire(f);
}

}  // namespace zentyl::sim::test
