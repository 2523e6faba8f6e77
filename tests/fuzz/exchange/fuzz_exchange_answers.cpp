// Arbitrary bytes from a device, fed through the cutter alone and through a Conveyor with a few
// queued requests (plain and gate mode). The input is a script of chunks so that the fuzzer can
// also produce well-formed frames and envelopes that reach the match step and the handlers.
//
// Script: byte 0 = flags (bit 0 gate mode, bits 1-2 initial pool - 1, bit 3 chunk CRLF noise),
// then chunks of [kind, length, bytes...]; kind % 4: 0 raw bytes, 1 a sealed Frame built from
// the bytes, 2 the same Frame wrapped in a sealed Envelope whose sequence and port come from
// the first bytes, 3 the bytes with a valid header CRC stored over their bytes 3..7 (any
// length field, however large). Each chunk arrives 5 ms after the previous one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/exchange/frame_cutter.h"
#include "core/exchange/session_errors.h"
#include "tests/support/exchange_rig.h"
#include "tests/support/fake_channels.h"
#include "tests/support/frame_builders.h"

namespace zentyl::testing {
namespace {

Bytes MakeChunk(std::uint8_t kind, const std::uint8_t* data, std::size_t size) {
    if (kind % 4 == 3 && size >= HeaderLength) {
        Bytes chunk(data, data + size);
        StoreHeaderCrc(chunk.data());
        return chunk;
    }
    if (kind % 4 == 0 || kind % 4 == 3 || size < 3) return Bytes(data, data + size);
    const std::uint16_t sender = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const Bytes body(data + 3, data + size);
    const Frame frame = BuildFrame(sender, kOwnAddress, data[2], body);
    if (kind % 4 == 1) return WireBytes(frame);
    return WireBytes(WrapFrame(frame, static_cast<std::uint16_t>(data[0] % 8), data[1] % 3));
}

void CutAll(const Bytes& stream, bool gate) {
    ReceiveBuffer buffer;
    FrameArea cut{};
    std::size_t fed = 0;
    while (fed < stream.size() || buffer.Count() >= HeaderLength) {
        const int room = buffer.Room();
        const int n = static_cast<int>(std::min<std::size_t>(stream.size() - fed, 300));
        fed += static_cast<std::size_t>(buffer.Append(stream.data() + fed, std::min(n, room)));
        const int before = buffer.Count();
        if (!CutFrame(buffer, gate, cut)) {
            if (fed >= stream.size()) break;
            continue;
        }
        if (buffer.Count() >= before) __builtin_trap();  // a cut must consume bytes
        CheckPayloadSum(cut, gate);
    }
}

void RunExchange(const std::vector<Bytes>& chunks, bool gate, int pool) {
    ExchangeRig<VirtualClock, FakeSerialPort, FakeTcpClient> rig;
    rig.session.GateMode = gate;
    rig.session.MaxTime = 1000000;
    rig.session.MaxIdle = 1000000;
    rig.port.Open("ttyFUZZ", 38400);
    Conveyor& conveyor = rig.conveyor;
    conveyor.MaxErrors = 1000;

    std::int64_t at = 1;
    for (const Bytes& chunk : chunks)
        rig.port.Line.DeliverAt(at += 5, chunk);
    int follow_ups = 4;
    AnswerHandler handler = [&](RequestRecord& r) {
        ++conveyor.GoodAnswerCount;
        if (r.answer[kFrameOffsetInArea + 8] & 1 && follow_ups-- > 0)
            conveyor.EnqueueRequest(
                nullptr, handler, BuildFrame(kOwnAddress, 0x2FFF, r.answer[kFrameOffsetInArea + 8]),
                40, true);
    };
    for (std::uint8_t command = 0; command < 4; ++command)
        conveyor.EnqueueRequest(nullptr, handler,
                                BuildFrame(kOwnAddress, 0x2FFF, command, {command}),
                                40 + 20 * command, command != 3);
    try {
        conveyor.RunConveyor(pool, pool + 2);
    } catch (const SessionError&) {
        // ENoCarrier from the line, ETooManyErrors: both are orderly ends of an exchange
    }
}

}  // namespace
}  // namespace zentyl::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zentyl::testing;
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    std::vector<Bytes> chunks;
    Bytes stream;
    std::size_t i = 1;
    while (i + 2 <= size) {
        const std::uint8_t kind = data[i];
        const std::size_t length = std::min<std::size_t>(data[i + 1], size - i - 2);
        chunks.push_back(MakeChunk(kind, data + i + 2, length));
        if (flags & 8) chunks.back().insert(chunks.back().end(), {'\r', '\n'});
        stream.insert(stream.end(), chunks.back().begin(), chunks.back().end());
        i += 2 + length;
    }
    CutAll(stream, false);
    CutAll(stream, true);
    const bool gate = flags & 1;
    const int pool = ((flags >> 1) & 3) - 1;  // -1 .. 2
    RunExchange(chunks, gate, pool);
    return 0;
}
