/*
 * Pins the byte layout of frames and envelopes and the two checksums that protect them: a CRC-24
 * over the header and an additive sum over the payload. Records are built the way a sender does
 * it, with payload, header and seal, and compared with literal wire bytes, so a change in field
 * order or byte order shows up at once. The checksums are also tested alone, against known values
 * and a second calculation.
 */
#include "core/exchange/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentyl {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes WireBytes(const std::uint8_t* record, int size) {
    return Bytes(record, record + size);
}

// Payload byte 0 belongs to the command, which WriteFrameHeader stores, so the data starts at
// index 1 and the count is one higher than its size. The count is a single byte, which limits data
// to 254 bytes. Sealing comes last because the sum covers the finished payload.
Frame MakeFrame(std::uint16_t receiver, std::uint8_t command, const Bytes& data) {
    Frame frame;
    std::copy(data.begin(), data.end(), frame.Payload() + 1);
    WriteFrameHeader(frame, kOwnAddress, receiver, command,
                     static_cast<std::uint8_t>(data.size() + 1));
    SealFrame(frame);
    return frame;
}

TEST(Crc24, CheckValueOfTheDigitsOneToNine) {
    const std::string digits = "123456789";
    EXPECT_EQ(Crc24(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()),
              0x21CF02u);
    // With no input the result is the register's start value.
    EXPECT_EQ(Crc24(nullptr, 0), 0xB704CEu);
}

// Compares Crc24 with a plain shift register that handles one bit at a time.
TEST(Crc24, TableMatchesTheBitwiseRegister) {
    auto bitwise = [](const Bytes& data) {
        std::uint32_t crc = 0xB704CE;
        for (std::uint8_t b : data) {
            crc ^= static_cast<std::uint32_t>(b) << 16;
            for (int i = 0; i < 8; ++i) {
                crc <<= 1;
                // Bit 24 is the one just shifted out. The polynomial has that bit set too, so the
                // XOR clears it and the register stays within 24 bits.
                if (crc & 0x1000000) crc ^= 0x1864CFB;
            }
        }
        return crc & 0xFFFFFF;
    };
    // A fixed seed repeats the same data on each run, so a failing round can be reproduced. The
    // lengths run from 0 to 22 bytes.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 500; ++round) {
        Bytes data(static_cast<std::size_t>(round % 23));
        for (std::uint8_t& b : data)
            b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        EXPECT_EQ(Crc24(data.data(), data.size()), bitwise(data)) << round;
    }
}

TEST(AdditiveSum, StartsAtFFAndWraps) {
    const Bytes none;
    const Bytes one = {0x86};
    const Bytes wrap = {0x01, 0xFF, 0x80};
    EXPECT_EQ(AdditiveSum(none.data(), 0), 0xFF);
    EXPECT_EQ(AdditiveSum(one.data(), one.size()), 0x85);
    // FF + 01 + FF + 80 = 27F, of which 7F remains.
    EXPECT_EQ(AdditiveSum(wrap.data(), wrap.size()), (0xFF + 0x01 + 0xFF + 0x80) & 0xFF);
}

TEST(Frame, RequestWithOnePayloadByte) {
    const Frame frame = MakeFrame(0x0001, 0x86, {});
    EXPECT_EQ(WireBytes(frame.bytes.data(), frame.WireSize()),
              (Bytes{0xF3, 0xA0, 0xA6, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x86, 0x85}));
    EXPECT_EQ(FrameImage(frame), "F3A0A6-FFFF010001-86-85");
    EXPECT_TRUE(CheckHeaderCrc(frame.bytes.data()));
    EXPECT_EQ(frame.Sender(), 0xFFFF);
    EXPECT_EQ(frame.Receiver(), 0x0001);
    EXPECT_EQ(frame.Command(), 0x86);
}

// A count of 0 leaves no room for the command byte, so it is absent from the wire. The sum is its
// start value FF, and the image shows two hyphens in a row.
TEST(Frame, EmptyPayloadLeavesAnEmptyImageGroup) {
    Frame frame;
    WriteFrameHeader(frame, kOwnAddress, 0x0001, 0x00, 0);
    SealFrame(frame);
    EXPECT_EQ(WireBytes(frame.bytes.data(), frame.WireSize()),
              (Bytes{0x08, 0xEC, 0x20, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(FrameImage(frame), "08EC20-FFFF010000--FF");
}

TEST(Frame, LongestPayloadFitsTheRecord) {
    Frame frame;
    for (int i = 0; i < kMaxPayload; ++i)
        frame.Payload()[i] = static_cast<std::uint8_t>(i);
    WriteFrameHeader(frame, kOwnAddress, 0x3FFF, 0x00, kMaxPayload);
    SealFrame(frame);
    // Eight header bytes, 255 payload bytes and the sum.
    EXPECT_EQ(frame.WireSize(), 264);
    EXPECT_EQ(frame.bytes[8 + kMaxPayload], AdditiveSum(frame.Payload(), kMaxPayload));
    // The groups are CRC, rest of the header, payload and sum, at two digits a byte with three
    // hyphens between them.
    EXPECT_EQ(FrameImage(frame).size(), 6 + 1 + 10 + 1 + 510 + 1 + 2u);
}

TEST(Envelope, WrapsAFrameForGatePortOne) {
    const Envelope envelope = WrapFrame(MakeFrame(0x0001, 0x86, {}), 0x1234, GatePortRs485);
    // The last byte sums the whole carried frame, including that frame's own checksum: FF plus the
    // ten bytes is 643, which leaves 43.
    EXPECT_EQ(WireBytes(envelope.bytes.data(), envelope.WireSize()),
              (Bytes{0x9C, 0x39, 0x39, 0x34, 0x12, 0x0A, 0x00, 0x01, 0xF3, 0xA0, 0xA6, 0xFF, 0xFF,
                     0x01, 0x00, 0x01, 0x86, 0x85, 0x43}));
    EXPECT_EQ(envelope.SequenceNumber(), 0x1234);
    EXPECT_EQ(envelope.CarriedCount(), 10);
    EXPECT_EQ(envelope.Port(), GatePortRs485);
    EXPECT_STREQ(GatePortNames[envelope.Port()], "RS-485");
}

TEST(Envelope, GateQueryOnTheSystemPort) {
    Envelope envelope;
    envelope.Carried()[0] = 0x80;
    WriteEnvelopeHeader(envelope, 0x0100, 1, GatePortSystem);
    SealEnvelope(envelope);
    // Sequence 0100 goes out as 00 01, low byte first, and the sum is FF + 80 = 17F, cut to 7F.
    EXPECT_EQ(WireBytes(envelope.bytes.data(), envelope.WireSize()),
              (Bytes{0x7F, 0xBB, 0x16, 0x00, 0x01, 0x01, 0x00, 0x00, 0x80, 0x7F}));
}

TEST(Envelope, OversizedCountIsClampedInsideTheRecord) {
    Envelope envelope;
    // The header must hold the clamped count, since readers take the record's length from it; the
    // CRC is then valid for the clamped value.
    WriteEnvelopeHeader(envelope, 1, 0xFFFF, GatePortCan);
    SealEnvelope(envelope);
    EXPECT_EQ(envelope.CarriedCount(), MaxCarried);
    EXPECT_TRUE(CheckHeaderCrc(envelope.bytes.data()));
}

TEST(CheckHeaderCrc, AnyFlippedHeaderByteIsDetected) {
    const Frame good = MakeFrame(0x2FFF, 0x10, {1, 2, 3});
    for (int byte = 0; byte < HeaderLength; ++byte) {
        // A fresh copy each time, so that one flipped bit is tested alone. The loop includes the
        // three CRC bytes themselves.
        Frame bad = good;
        bad.bytes[static_cast<std::size_t>(byte)] ^= 0x01;
        EXPECT_FALSE(CheckHeaderCrc(bad.bytes.data())) << "byte " << byte;
    }
}

}  // namespace
}  // namespace zentyl
