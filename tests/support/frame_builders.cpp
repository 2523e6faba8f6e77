/*
 * Builds sealed Frames from loose bytes and gives back the bytes of a Frame or Envelope that
 * travel. Both builders place payload and header first and seal last, since a seal made earlier
 * would not match the final content; damage for fuzzing comes after the seal for the same reason.
 */
#include "tests/support/frame_builders.h"

#include <algorithm>

namespace zentyl::testing {

Frame BuildFrame(std::uint16_t sender, std::uint16_t receiver, std::uint8_t command,
                 const std::vector<std::uint8_t>& data) {
    Frame frame;
    // The command code takes the first payload byte, so three data bytes give a length of 4, and
    // longer data is cut silently.
    const std::size_t n = std::min<std::size_t>(data.size(), kMaxPayload - 1);
    std::copy_n(data.begin(), n, frame.Payload() + 1);
    WriteFrameHeader(frame, sender, receiver, command, static_cast<std::uint8_t>(n + 1));
    SealFrame(frame);
    return frame;
}

namespace {

void FillFrame(Frame& frame, std::uint16_t sender, std::uint16_t receiver, const std::uint8_t* data,
               std::size_t size) {
    const std::size_t n = size > kMaxPayload ? kMaxPayload : size;
    WriteFrameHeader(frame, sender, receiver, n == 0 ? 0 : data[0], static_cast<std::uint8_t>(n));
    // Starts at 1 because data[0] is already passed on as the command code.
    for (std::size_t i = 1; i < n; ++i)
        frame.bytes[8 + i] = data[i];
    SealFrame(frame);
}

}  // namespace

FuzzedFrames FramesFromFuzz(const std::uint8_t* data, std::size_t size, std::size_t request_size,
                            bool damaged, int damaged_byte) {
    if (request_size > size) request_size = size;
    FuzzedFrames frames;
    FillFrame(frames.request, kOwnAddress, 0x2F01, data, request_size);
    FillFrame(frames.answer, 0x2F01, kOwnAddress, data + request_size, size - request_size);
    if (damaged) frames.answer.bytes[static_cast<std::size_t>(damaged_byte)] ^= 0x5A;
    return frames;
}

std::vector<std::uint8_t> WireBytes(const Frame& frame) {
    return {frame.bytes.begin(), frame.bytes.begin() + frame.WireSize()};
}

std::vector<std::uint8_t> WireBytes(const Envelope& envelope) {
    // Nine bytes surround the carried ones, so one carried byte makes 10 on the wire.
    const int size = std::min(envelope.CarriedCount(), MaxCarried) + 9;
    return {envelope.bytes.begin(), envelope.bytes.begin() + size};
}

}  // namespace zentyl::testing
