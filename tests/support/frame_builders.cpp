#include "tests/support/frame_builders.h"

#include <algorithm>

namespace zentyl::testing {

Frame BuildFrame(std::uint16_t sender, std::uint16_t receiver, std::uint8_t command,
                 const std::vector<std::uint8_t>& data) {
    Frame frame;
    const std::size_t n = std::min<std::size_t>(data.size(), MaxPayload - 1);
    std::copy_n(data.begin(), n, frame.Payload() + 1);
    WriteFrameHeader(frame, sender, receiver, command, static_cast<std::uint8_t>(n + 1));
    SealFrame(frame);
    return frame;
}

std::vector<std::uint8_t> WireBytes(const Frame& frame) {
    return {frame.bytes.begin(), frame.bytes.begin() + frame.WireSize()};
}

std::vector<std::uint8_t> WireBytes(const Envelope& envelope) {
    const int size = std::min(envelope.CarriedCount(), MaxCarried) + 9;
    return {envelope.bytes.begin(), envelope.bytes.begin() + size};
}

}  // namespace zentyl::testing
