#pragma once
// Binary formats spoken with concentrators and gates, their two checksums and the frame image
// written into the run log. Nothing here allocates, depends on Qt or on the Conveyor, so the
// simulator links these helpers alone (library zentyl_frames).
//
// All multi-byte fields are little-endian.
//
// Frame (concentrator frame), on the wire L + 9 bytes:
//   0..2  CRC-24 of bytes 3..7, low byte first
//   3..4  sender (the program is 0xFFFF)
//   5..6  receiver
//   7     L, payload length 0..255
//   8..   payload; payload byte 0 is the command code
//   8+L   checksum: (0xFF + sum of the payload bytes) mod 256
//
// Envelope (gate channels only), on the wire N + 9 bytes:
//   0..2  CRC-24 of bytes 3..7
//   3..4  sequence number
//   5..6  N, number of carried bytes (a whole sealed Frame, or a gate command)
//   7     gate port: 0 SYSTEM, 1 RS-485, 2 CAN
//   8..   carried bytes
//   8+N   checksum over the carried bytes
// An Envelope answer with N = 0 arrives as its 8 header bytes alone (no checksum byte).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zentyl {

inline constexpr int HeaderLength = 8;
inline constexpr int kMaxPayload = 255;
inline constexpr int FrameRecordSize = 265;     // 8 header + 256 payload + 1 checksum
inline constexpr int EnvelopeRecordSize = 274;  // 8 header + a whole Frame record + 1 checksum
inline constexpr int FrameAreaSize = 274;
// The largest N an Envelope can honestly announce: it carries at most one Frame record.
inline constexpr int MaxCarried = 265;
inline constexpr std::uint16_t kOwnAddress = 0xFFFF;

enum GatePort : std::uint8_t { GatePortSystem = 0, GatePortRs485 = 1, GatePortCan = 2 };
// Names of the gate ports for log lines, indexed by port number.
inline constexpr std::array<const char*, 3> GatePortNames = {"SYSTEM", "RS-485", "CAN"};

// The area in which requests and answers are kept: the Frame always starts at offset 8.
// Outside gate mode bytes 0..7 are zero; in gate mode the Envelope starts at offset 0.
using FrameArea = std::array<std::uint8_t, FrameAreaSize>;
inline constexpr int kFrameOffsetInArea = 8;

inline std::uint16_t ReadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void WriteLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

struct Frame {
    std::array<std::uint8_t, FrameRecordSize> bytes{};

    std::uint16_t Sender() const { return ReadLe16(&bytes[3]); }
    std::uint16_t Receiver() const { return ReadLe16(&bytes[5]); }
    int Length() const { return bytes[7]; }
    std::uint8_t Command() const { return bytes[8]; }
    std::uint8_t* Payload() { return &bytes[8]; }
    const std::uint8_t* Payload() const { return &bytes[8]; }
    // Size on the wire once sealed.
    int WireSize() const { return Length() + 9; }
};

struct Envelope {
    std::array<std::uint8_t, EnvelopeRecordSize> bytes{};

    std::uint16_t SequenceNumber() const { return ReadLe16(&bytes[3]); }
    int CarriedCount() const { return ReadLe16(&bytes[5]); }
    std::uint8_t Port() const { return bytes[7]; }
    std::uint8_t* Carried() { return &bytes[8]; }
    // Size on the wire once sealed (N + 9).
    int WireSize() const { return CarriedCount() + 9; }
};

// OpenPGP CRC-24 (init 0xB704CE, polynomial 0x1864CFB, no reflection, no final xor).
std::uint32_t Crc24(const std::uint8_t* data, std::size_t count);
// 8-bit accumulator starting at 0xFF; an empty run gives 0xFF.
std::uint8_t AdditiveSum(const std::uint8_t* data, std::size_t count);

// Header CRC of any 8-byte header (Frame or Envelope): CRC-24 of bytes 3..7 into bytes 0..2.
void StoreHeaderCrc(std::uint8_t* header);
bool CheckHeaderCrc(const std::uint8_t* header);

// sender -> 3..4, receiver -> 5..6, length -> 7, command -> 8.
void WriteFrameHeader(Frame& frame, std::uint16_t sender, std::uint16_t receiver,
                      std::uint8_t command, std::uint8_t length);
// Checksum at 8+L, then the header CRC.
void SealFrame(Frame& frame);
// sequence -> 3..4, carried count -> 5..6, port -> 7. count is at most MaxCarried.
void WriteEnvelopeHeader(Envelope& envelope, std::uint16_t sequence, std::uint16_t count,
                         std::uint8_t port);
// Checksum at 8+N (N clamped to MaxCarried so a bad N cannot write outside), then the CRC.
void SealEnvelope(Envelope& envelope);
// Wraps a sealed Frame into a sealed Envelope for the given gate port.
Envelope WrapFrame(const Frame& frame, std::uint16_t sequence, std::uint8_t port);

// Log image of a Frame starting at frame[0]: "CRC-HEADER-PAYLOAD-SUM", two upper-case hex
// digits per byte; an empty payload leaves an empty group ("08EC20-FFFF010000--FF").
std::string FrameImage(const std::uint8_t* frame);
inline std::string FrameImage(const Frame& frame) {
    return FrameImage(frame.bytes.data());
}
// The image kept in a request record is cut to this many characters.
inline constexpr std::size_t MaxFrameImageLength = 255;

}  // namespace zentyl
