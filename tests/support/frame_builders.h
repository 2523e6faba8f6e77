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

}  // namespace zentyl::testing
