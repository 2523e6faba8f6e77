// Whatever a client writes to a simulated line, and whatever fault list a description holds,
// the simulated concentrators neither crash nor answer with a malformed frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <cstdlib>

#include "core/exchange/frame.h"
#include "core/exchange/frame_cutter.h"
#include "sim/line_engine.h"

using namespace zentyl;
using namespace zentyl::sim;

namespace {

const DateTime kNow = DateTime::FromCalendar({2011, 3, 6, 10, 20, 30, 0});
constexpr std::uint16_t kReceivers[] = {0x2F01, 0x2FFF, 0x1005, 0x1FFF,
                                        0x2F02, 0x1003, 0x3F01, 0x3FFF};
// Nodes of the PLC-II concentrator: an E-440, a silent E-410F, one not registered.
constexpr std::uint32_t kNodes[] = {0x0012A0B1, 0x0012A0B2, 0x0012A0B3};

struct Input {
    const std::uint8_t* p;
    std::size_t left;
    std::uint8_t Byte() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
};

// Without faults every answer byte belongs to a whole, sound frame.
void CheckAnswers(std::vector<std::uint8_t>& out, ReceiveBuffer& rx) {
    std::size_t done = 0;
    FrameArea cut{};
    while (done < out.size()) {
        done += static_cast<std::size_t>(
            rx.Append(out.data() + done, static_cast<int>(out.size() - done)));
        while (CutFrame(rx, false, cut)) {
            if (!CheckPayloadSum(cut, false)) std::abort();
        }
    }
    out.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    std::vector<ConcentratorConfig> devices(3);
    devices[0].address = 0x2F01;
    devices[0].meters = {3, 5};
    devices[1].address = 0x2F02;
    devices[1].meters = {5};
    ConcentratorConfig& plc2 = devices[2];
    plc2.generation = Generation::PlcII;
    plc2.address = 0x3F01;
    plc2.segments = 4;
    plc2.signal.tones = {{10000, 800}};
    plc2.signal.noise = 50;
    plc2.signal_wait = 1;
    for (const std::uint32_t id : kNodes) {
        NodeConfig n;
        n.id = id;
        n.protocol = id == kNodes[0] ? MeterProtocol::E440 : MeterProtocol::E410F;
        n.silent = id == kNodes[1];
        n.registered = id != kNodes[2];
        n.delay_ms = 1500;
        n.preload = {{0, 0x40, {0x05, 0x00, 0x06}, 0x60}, {1, 0x02, {0, 0, 0, 0}, 0x00}};
        plc2.nodes.push_back(n);
    }
    const std::uint8_t setup = in.Byte();
    if (setup & 1) devices[0].password = plc2.password = "pw";
    if (setup & 2) {
        std::string text;
        for (std::uint8_t c; (c = in.Byte()) != 0 && text.size() < 64;)
            text += static_cast<char>(c);
        try {
            devices[0].faults = plc2.faults = ParseFaultList(text);
        } catch (const ConfigError&) {
        }
    }
    std::int64_t now = 0;
    // The wall clock moves with the line's time, so mailbox segments age and run again.
    LineEngine line("line1", devices, kNow,
                    [&now] { return DateTime(kNow.Days() + static_cast<double>(now) / 86.4e12); });
    std::vector<std::uint8_t> out;
    ReceiveBuffer rx;
    const bool faultless = devices[0].faults.empty();
    while (in.left > 0) {
        const std::uint8_t op = in.Byte();
        const int count = in.Byte();
        std::vector<std::uint8_t> bytes;
        if (op & 1) {  // raw bytes
            for (int i = 0; i < count && in.left > 0; ++i)
                bytes.push_back(in.Byte());
        } else {  // a well-formed request with a fuzzed payload
            Frame f;
            std::vector<std::uint8_t> payload;
            for (int i = 0; i < count && in.left > 0; ++i)
                payload.push_back(in.Byte());
            // Now and then a request names one of the nodes, which random bytes rarely do.
            if ((op & 0x40) && payload.size() >= 5) {
                const std::uint32_t id = kNodes[payload[1] % 3];
                for (int k = 0; k < 4; ++k)
                    payload[1 + static_cast<std::size_t>(k)] =
                        static_cast<std::uint8_t>(id >> (8 * k));
            }
            WriteFrameHeader(f, kOwnAddress, kReceivers[(op >> 1) % 8],
                             payload.empty() ? 0 : payload[0],
                             static_cast<std::uint8_t>(payload.size()));
            std::copy(payload.begin(), payload.end(), f.Payload());
            SealFrame(f);
            bytes.assign(f.bytes.begin(), f.bytes.begin() + f.WireSize());
        }
        line.Receive(now, bytes.data(), static_cast<int>(bytes.size()), (op & 0x80) ? 9600 : 38400);
        now += 1'000'000'000;
        line.TakeDue(now + 10'000'000'000LL, out);
        if (faultless) CheckAnswers(out, rx);
        out.clear();
    }
    line.TakeDue(INT64_MAX, out);
    if (faultless) {
        CheckAnswers(out, rx);
        if (rx.Count() != 0) std::abort();  // a frame left half-sent
    }
    return 0;
}
