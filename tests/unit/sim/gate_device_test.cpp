/*
 * Checks two carrier devices that stand between the program and simulated concentrators. The gate
 * takes Envelopes, hands the Frame inside to the port named in the header and wraps the answer
 * under the same sequence number, while the transparent modem passes bare Frames both ways. Tests
 * put bytes in with Send and collect what has become due with Drain, on a time axis in nanoseconds
 * that is separate from the fixed device clock.
 */
#include "sim/gate_device.h"

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace zentyl::sim {
namespace {

using test::Request;
using test::Wire;

const DateTime kNow = DateTime::FromCalendar({2011, 3, 6, 10, 20, 30, 0});
constexpr std::int64_t kMs = 1'000'000;

ConcentratorConfig Device(std::uint16_t address, const char* port = "port1") {
    ConcentratorConfig c;
    c.address = address;
    c.line = port;
    c.meters = {5};
    return c;
}

// The carried bytes and the header go in before sealing, because the seal is computed from what
// the Envelope holds at that moment.
std::vector<std::uint8_t> EnvelopeWire(const std::vector<std::uint8_t>& carried,
                                       std::uint16_t sequence, std::uint8_t port) {
    Envelope e;
    std::copy(carried.begin(), carried.end(), e.Carried());
    WriteEnvelopeHeader(e, sequence, static_cast<std::uint16_t>(carried.size()), port);
    SealEnvelope(e);
    return {e.bytes.begin(), e.bytes.begin() + e.WireSize()};
}

// The Envelopes a gate sent, as (sequence, port, N, first carried byte or 0).
struct Seen {
    std::uint16_t sequence;
    int port;
    int count;
    int first;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> Drain(CarrierDevice& gate, std::int64_t until) {
    std::vector<std::uint8_t> out;
    // step through the due times as a carrier would
    for (std::int64_t t = 0; t <= until; t += kMs)
        gate.TakeDue(t, out);
    std::vector<Seen> seen;
    std::size_t i = 0;
    while (i + 8 <= out.size()) {
        const int n = ReadLe16(&out[i + 5]);
        seen.push_back({ReadLe16(&out[i + 3]), out[i + 7], n, n > 0 ? out[i + 8] : 0});
        // An empty Envelope is just its 8 header bytes. One with content has a further byte after
        // the carried ones, so n = 4 takes 13 bytes.
        i += n == 0 ? 8 : static_cast<std::size_t>(n) + 9;
    }
    return seen;
}

void Send(CarrierDevice& gate, std::int64_t at, const std::vector<std::uint8_t>& bytes) {
    gate.Receive(at, bytes.data(), static_cast<int>(bytes.size()));
}

// Port 0 is the gate itself, so no concentrator takes part. The counters keep the whole setting,
// with its leading command byte.
TEST(GateDevice, AnswersTheQueryAndTheSettingOnPortZero) {
    GateDevice gate({Device(0x2F01)}, kNow, [] { return kNow; });
    Send(gate, 0, EnvelopeWire({0x80}, 0x0100, GatePortSystem));
    Send(gate, 0, EnvelopeWire({0x01, 0x16, 0x22, 0x04}, 0x0101, GatePortSystem));
    EXPECT_EQ(Drain(gate, 1 * kMs),
              (std::vector<Seen>{{0x0100, 0, 4, 0x80}, {0x0101, 0, 4, 0x81}}));
    EXPECT_EQ(gate.Counters().last_setting, (std::vector<std::uint8_t>{0x01, 0x16, 0x22, 0x04}));
}

TEST(GateDevice, PassesFramesToItsConcentratorAndWrapsTheAnswer) {
    GateDevice gate({Device(0x2F01)}, kNow, [] { return kNow; });
    Send(gate, 0, EnvelopeWire(Wire(Request(0x2F01, {0x86, 0x01})), 0x0200, GatePortRs485));
    const auto seen = Drain(gate, 50 * kMs);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sequence, 0x0200);
    EXPECT_EQ(seen[0].port, GatePortRs485);
    // A Frame has 9 bytes around its payload, so more than 9 means that a real answer was carried.
    EXPECT_GT(seen[0].count, 9);
}

// No concentrator has address 0x2F09 and nothing is connected to port 5. Both requests still get
// an Envelope with N = 0 under their own sequence number, so the program need not wait in vain,
// but the counter rises by one only.
TEST(GateDevice, SilentDeviceOrMissingPortGetsTheEmptyEnvelope) {
    GateDevice gate({Device(0x2F01)}, kNow, [] { return kNow; });
    Send(gate, 0, EnvelopeWire(Wire(Request(0x2F09, {0x86, 0x01})), 7, GatePortRs485));
    Send(gate, 0, EnvelopeWire(Wire(Request(0x2F01, {0x86, 0x01})), 8, 5));
    EXPECT_EQ(Drain(gate, 400 * kMs), (std::vector<Seen>{{7, 1, 0, 0}, {8, 5, 0, 0}}));
    EXPECT_EQ(gate.Counters().empty_answers, 1);
}

TEST(GateDevice, OutOfOrderSwapsAnswersInPairs) {
    GateOptions options;
    options.out_of_order = true;
    GateDevice gate(
        {Device(0x2F01), Device(0x2F02, "port2")}, kNow, [] { return kNow; }, options);
    Send(gate, 0, EnvelopeWire(Wire(Request(0x2F01, {0x86, 0x01})), 1, GatePortRs485));
    Send(gate, 0, EnvelopeWire(Wire(Request(0x2F02, {0x86, 0x01})), 2, GatePortCan));
    // Both answers must exist before the order means anything: the second request's answer leaves
    // first, and the first one follows it.
    const auto seen = Drain(gate, 100 * kMs);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].sequence, 2);
    EXPECT_EQ(seen[0].port, GatePortCan);
    EXPECT_EQ(seen[1].sequence, 1);
}

TEST(TransparentModem, PassesBytesStraightThrough) {
    TransparentModem modem({Device(0x2F01)}, kNow, [] { return kNow; });
    const auto request = Wire(Request(0x2F01, {0x86, 0x01}));
    modem.Receive(0, request.data(), static_cast<int>(request.size()));
    std::vector<std::uint8_t> out;
    modem.TakeDue(50 * kMs, out);
    // A Frame without payload is 9 bytes long, so this also makes the read at offset 5 valid.
    ASSERT_GE(out.size(), 9u);
    EXPECT_EQ(ReadLe16(&out[5]), 0xFFFF);  // a bare Frame to the program
}

}  // namespace
}  // namespace zentyl::sim
