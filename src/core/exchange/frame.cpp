/*
 * Builds, seals and checks the two nested byte layouts. Header fields are written first, then
 * sealing adds the payload sum and the header CRC. Wrapping copies an already sealed Frame whole,
 * so each layer keeps its own checksums.
 */
#include "core/exchange/frame.h"

#include <algorithm>

#include "core/exchange/hex.h"

namespace zentyl {

namespace {

// Byte-at-a-time table of the CRC-24 register update; the resynchronisation of the cutter
// computes one header CRC per skipped byte, so this is on the hot path for noisy lines.
constexpr std::array<std::uint32_t, 256> MakeCrc24Table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            // Bit 24 has just left the 24-bit register, and the polynomial's own top bit clears
            // it. Byte 1 reaches 0x1000000 on the eighth shift and yields 0x864CFB.
            if (crc & 0x1000000) crc ^= 0x1864CFB;
        }
        table[byte] = crc & 0xFFFFFF;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrc24Table = MakeCrc24Table();

}  // namespace

std::uint32_t Crc24(const std::uint8_t* data, std::size_t count) {
    std::uint32_t crc = 0xB704CE;
    for (std::size_t i = 0; i < count; ++i)
        crc = ((crc << 8) ^ kCrc24Table[((crc >> 16) ^ data[i]) & 0xFF]) & 0xFFFFFF;
    return crc;
}

std::uint8_t AdditiveSum(const std::uint8_t* data, std::size_t count) {
    // For payload bytes 01 02 the sum is 0xFF + 3 = 0x102, stored as 0x02.
    std::uint8_t sum = 0xFF;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<std::uint8_t>(sum + data[i]);
    return sum;
}

void StoreHeaderCrc(std::uint8_t* header) {
    const std::uint32_t crc = Crc24(header + 3, 5);
    header[0] = static_cast<std::uint8_t>(crc & 0xFF);
    header[1] = static_cast<std::uint8_t>((crc >> 8) & 0xFF);
    header[2] = static_cast<std::uint8_t>((crc >> 16) & 0xFF);
}

bool CheckHeaderCrc(const std::uint8_t* header) {
    const std::uint32_t crc = Crc24(header + 3, 5);
    return header[0] == (crc & 0xFF) && header[1] == ((crc >> 8) & 0xFF) &&
           header[2] == ((crc >> 16) & 0xFF);
}

void WriteFrameHeader(Frame& frame, std::uint16_t sender, std::uint16_t receiver,
                      std::uint8_t command, std::uint8_t length) {
    WriteLe16(&frame.bytes[3], sender);
    WriteLe16(&frame.bytes[5], receiver);
    frame.bytes[7] = length;
    frame.bytes[8] = command;
}

// Length must be final, since it locates the checksum. With length 0 the checksum 0xFF lands on
// byte 8, replacing the command.
void SealFrame(Frame& frame) {
    const int length = frame.Length();
    frame.bytes[8 + length] = AdditiveSum(&frame.bytes[8], static_cast<std::size_t>(length));
    StoreHeaderCrc(frame.bytes.data());
}

void WriteEnvelopeHeader(Envelope& envelope, std::uint16_t sequence, std::uint16_t count,
                         std::uint8_t port) {
    WriteLe16(&envelope.bytes[3], sequence);
    WriteLe16(&envelope.bytes[5], std::min<std::uint16_t>(count, MaxCarried));
    envelope.bytes[7] = port;
}

void SealEnvelope(Envelope& envelope) {
    // At the limit of 265 the checksum goes to index 273, the last byte of the record.
    const int count = std::min(envelope.CarriedCount(), MaxCarried);
    envelope.bytes[8 + count] = AdditiveSum(&envelope.bytes[8], static_cast<std::size_t>(count));
    StoreHeaderCrc(envelope.bytes.data());
}

Envelope WrapFrame(const Frame& frame, std::uint16_t sequence, std::uint8_t port) {
    Envelope envelope;
    const int size = frame.WireSize();
    // Copied before sealing, which sums these bytes. A payload of 2 makes an 11-byte Frame at
    // 8..18, with the outer checksum at 19.
    std::copy_n(frame.bytes.begin(), size, envelope.bytes.begin() + 8);
    WriteEnvelopeHeader(envelope, sequence, static_cast<std::uint16_t>(size), port);
    SealEnvelope(envelope);
    return envelope;
}

// The length byte decides how far to read, so the buffer must hold length + 9 bytes, at most 264.
std::string FrameImage(const std::uint8_t* frame) {
    const int length = frame[7];
    std::string image = BytesToHex(frame, 3, "");
    image += '-';
    image += BytesToHex(frame + 3, 5, "");
    image += '-';
    image += BytesToHex(frame + 8, length, "");
    image += '-';
    image += BytesToHex(frame + 8 + length, 1, "");
    return image;
}

}  // namespace zentyl
