#pragma once
#include <cstdint>
#include <vector>

#include "core/exchange/frame.h"

namespace zentyl::testing {

using Bytes = std::vector<std::uint8_t>;

// A sealed Frame from sender to receiver with the command code and its data bytes.
Frame BuildFrame(std::uint16_t sender, std::uint16_t receiver, std::uint8_t command,
                 const std::vector<std::uint8_t>& data = {});
// The bytes of a sealed Frame / Envelope as they go on the wire.
std::vector<std::uint8_t> WireBytes(const Frame& frame);
std::vector<std::uint8_t> WireBytes(const Envelope& envelope);

// A request from us to concentrator 2F01 and its answer, made of fuzz input: the first
// request_size bytes are the request's payload, the rest the answer's (each cut to kMaxPayload,
// its first byte the code; none gives code 0 and length 0), both sealed. A damaged answer has
// header byte damaged_byte (0..8) spoiled, so its header checksum fails.
struct FuzzedFrames {
    Frame request;
    Frame answer;
};
FuzzedFrames FramesFromFuzz(const std::uint8_t* data, std::size_t size, std::size_t request_size,
                            bool damaged, int damaged_byte);

}  // namespace zentyl::testing
