/*
 * Checks how CutFrame finds complete records in a ReceiveBuffer and takes them out one at a time,
 * for bare frames and for gate envelopes. The tests append bytes, call CutFrame with the gate
 * flag, then look at the FrameArea, the result of CheckPayloadSum and the bytes left over. A cut
 * also consumes the garbage in front of it, so successive calls on one buffer depend on each
 * other. A bare frame lands at offset 8 and an envelope at offset 0, which puts the frame at
 * offset 8 either way.
 */
#include "core/exchange/frame_cutter.h"

#include <gtest/gtest.h>

#include <vector>

namespace zentyl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Three CRC bytes, sender FFFF, receiver 0001 and payload count 1, then the payload and its sum;
// two-byte fields have the low byte first. The sum starts at FF: FF + 86 = 185, of which 85 is
// kept.
const Bytes kRequest = {0xF3, 0xA0, 0xA6, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x86, 0x85};
// The eight header bytes hold a CRC, sequence 1234, count 000A and port 01. With the ten bytes of
// kRequest and the envelope's own sum 43 that makes 19 bytes.
const Bytes kEnvelope = {0x9C, 0x39, 0x39, 0x34, 0x12, 0x0A, 0x00, 0x01, 0xF3, 0xA0,
                         0xA6, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x86, 0x85, 0x43};

// Returns the header alone, without a checksum byte, because an answer that carries nothing ends
// with its header on the wire.
Bytes EmptyGateAnswer(std::uint16_t sequence) {
    Envelope envelope;
    WriteEnvelopeHeader(envelope, sequence, 0, GatePortRs485);
    SealEnvelope(envelope);
    return Bytes(envelope.bytes.begin(), envelope.bytes.begin() + HeaderLength);
}

// A failed ASSERT_EQ leaves only this helper: the calling test is marked as failed but goes on
// with a partly filled buffer.
void Feed(ReceiveBuffer& buffer, const Bytes& bytes) {
    ASSERT_EQ(buffer.Append(bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
}

Bytes Slice(const FrameArea& area, int offset, int count) {
    return Bytes(area.begin() + offset, area.begin() + offset + count);
}

TEST(CutFrame, FrameBehindGarbageIsCutIntact) {
    ReceiveBuffer buffer;
    Feed(buffer, {0x00, 0x13, 0x37, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03});
    Feed(buffer, kRequest);
    Feed(buffer, {0x55});
    FrameArea cut;
    // The filler shows that CutFrame itself writes the zeros checked below, in the unused envelope
    // header and behind the frame.
    cut.fill(0xEE);
    ASSERT_TRUE(CutFrame(buffer, false, cut));
    EXPECT_EQ(Slice(cut, 0, 8), Bytes(8, 0));
    EXPECT_EQ(Slice(cut, 8, 10), kRequest);
    EXPECT_EQ(cut[18], 0);
    EXPECT_TRUE(CheckPayloadSum(cut, false));
    EXPECT_EQ(buffer.Count(), 1);  // the byte after the frame waits for the next cut
    EXPECT_FALSE(CutFrame(buffer, false, cut));
}

// A header takes eight bytes, so with seven nothing can be judged yet and all of them must stay
// for the next call.
TEST(CutFrame, SevenBytesAreNeverCut) {
    ReceiveBuffer buffer;
    Feed(buffer, Bytes(kRequest.begin(), kRequest.begin() + 7));
    FrameArea cut{};
    EXPECT_FALSE(CutFrame(buffer, false, cut));
    EXPECT_FALSE(CutFrame(buffer, true, cut));
    EXPECT_EQ(buffer.Count(), 7);
}

TEST(CutFrame, SplitFrameIsCutOnceItsLastByteArrives) {
    for (bool gate : {false, true}) {
        const Bytes& whole = gate ? kEnvelope : kRequest;
        // Covers each place a read can end, in the header as well as in the payload. From split 8
        // on the header is already valid, and the cutter must wait for the count it announces
        // without consuming anything.
        for (std::size_t split = 1; split < whole.size(); ++split) {
            ReceiveBuffer buffer;
            Feed(buffer, Bytes(whole.begin(), whole.begin() + static_cast<long>(split)));
            FrameArea cut{};
            EXPECT_FALSE(CutFrame(buffer, gate, cut)) << split;
            Feed(buffer, Bytes(whole.begin() + static_cast<long>(split), whole.end()));
            ASSERT_TRUE(CutFrame(buffer, gate, cut)) << split;
            EXPECT_EQ(Slice(cut, gate ? 0 : 8, static_cast<int>(whole.size())), whole);
            EXPECT_EQ(buffer.Count(), 0);
        }
    }
}

TEST(CutFrame, BadChecksumIsCutButFailsTheSum) {
    Bytes damaged = kRequest;
    // Only the sum is damaged (85 becomes C5). The header still gives the right length, so the
    // whole frame is consumed and the next cut starts exactly at the good one.
    damaged.back() ^= 0x40;
    ReceiveBuffer buffer;
    Feed(buffer, damaged);
    Feed(buffer, kRequest);
    FrameArea cut{};
    ASSERT_TRUE(CutFrame(buffer, false, cut));
    EXPECT_FALSE(CheckPayloadSum(cut, false));
    ASSERT_TRUE(CutFrame(buffer, false, cut));
    EXPECT_TRUE(CheckPayloadSum(cut, false));
}

TEST(CutFrame, GateEnvelopeLandsAtOffsetZero) {
    ReceiveBuffer buffer;
    Feed(buffer, kEnvelope);
    FrameArea cut{};
    ASSERT_TRUE(CutFrame(buffer, true, cut));
    EXPECT_EQ(Slice(cut, 0, 19), kEnvelope);
    EXPECT_EQ(Slice(cut, 8, 10), kRequest);  // the carried Frame again at offset 8
    EXPECT_TRUE(CheckPayloadSum(cut, true));
    Bytes damaged = kEnvelope;
    damaged.back() ^= 1;
    Feed(buffer, damaged);
    ASSERT_TRUE(CutFrame(buffer, true, cut));
    EXPECT_FALSE(CheckPayloadSum(cut, true));
}

TEST(CutFrame, EmptyGateAnswerIsCutAtOnceWithChecksumFF) {
    ReceiveBuffer buffer;
    const Bytes empty = EmptyGateAnswer(7);
    Feed(buffer, empty);
    Feed(buffer, {0xAA});
    FrameArea cut{};
    ASSERT_TRUE(CutFrame(buffer, true, cut));
    EXPECT_EQ(Slice(cut, 0, 8), empty);
    // The cutter supplies the sum of zero bytes, FF, so that CheckPayloadSum works here too. The
    // AA behind the header is not taken for a checksum.
    EXPECT_EQ(cut[8], 0xFF);
    EXPECT_TRUE(CheckPayloadSum(cut, true));
    EXPECT_EQ(buffer.Count(), 1);
    EXPECT_EQ(buffer[0], 0xAA);
}

TEST(CutFrame, EmptyGateAnswerInAFullBufferStaysInside) {
    ReceiveBuffer buffer;
    const Bytes empty = EmptyGateAnswer(1);
    // Fills the buffer to its last byte, which works out because the capacity is a multiple of
    // eight. The last answer then ends at the buffer's end, with no ninth byte behind it.
    while (buffer.Room() >= static_cast<int>(empty.size()))
        Feed(buffer, empty);
    ASSERT_EQ(buffer.Room(), 0);
    FrameArea cut{};
    int cuts = 0;
    while (CutFrame(buffer, true, cut))
        ++cuts;
    EXPECT_EQ(cuts, ReceiveBuffer::Capacity / HeaderLength);
    EXPECT_EQ(buffer.Count(), 0);
}

TEST(CutFrame, EnvelopeAnnouncingTooManyBytesIsSkippedLikeABadHeader) {
    Envelope liar;
    WriteLe16(&liar.bytes[3], 5);
    WriteLe16(&liar.bytes[5], 0xFFFF);  // bypass the clamping writer
    liar.bytes[7] = GatePortRs485;
    // The CRC is stored after the fields it covers, so the header passes the check and only its
    // count FFFF is wrong. A cutter that believed it would wait for 65535 more bytes and hold back
    // the good envelope behind it.
    StoreHeaderCrc(liar.bytes.data());
    ASSERT_TRUE(CheckHeaderCrc(liar.bytes.data()));
    ReceiveBuffer buffer;
    Feed(buffer, Bytes(liar.bytes.begin(), liar.bytes.begin() + 8));
    Feed(buffer, kEnvelope);
    FrameArea cut{};
    ASSERT_TRUE(CutFrame(buffer, true, cut));
    EXPECT_EQ(Slice(cut, 0, 19), kEnvelope);
    EXPECT_EQ(buffer.Count(), 0);
}

TEST(CutFrame, LongGarbageRunIsSkippedAndTheBufferRefills) {
    ReceiveBuffer buffer;
    const Bytes garbage(ReceiveBuffer::Capacity - 5, 0x00);
    Feed(buffer, garbage);
    FrameArea cut{};
    EXPECT_FALSE(CutFrame(buffer, false, cut));
    // The last seven bytes could still be the start of a header, so they are kept while everything
    // before them is dropped.
    EXPECT_EQ(buffer.Count(), 7);
    Feed(buffer, kRequest);  // needs the room at the end: moves the kept bytes to the front
    ASSERT_TRUE(CutFrame(buffer, false, cut));
    EXPECT_EQ(Slice(cut, 8, 10), kRequest);
}

TEST(ReceiveBuffer, AppendStopsAtCapacity) {
    ReceiveBuffer buffer;
    const Bytes big(ReceiveBuffer::Capacity + 100, 0x11);
    EXPECT_EQ(buffer.Append(big.data(), static_cast<int>(big.size())), ReceiveBuffer::Capacity);
    EXPECT_EQ(buffer.Append(big.data(), 1), 0);
    buffer.DropFront(10);
    // Append takes what fits and returns that number: ten bytes were dropped, so ten of the
    // hundred go in.
    EXPECT_EQ(buffer.Append(big.data(), 100), 10);
    buffer.Clear();
    EXPECT_EQ(buffer.Count(), 0);
    EXPECT_EQ(buffer.Room(), ReceiveBuffer::Capacity);
}

}  // namespace
}  // namespace zentyl
