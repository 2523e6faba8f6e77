// How closely the simulated line keeps to the wire time: a client reads every meter of a PLC-I
// concentrator (GET_M_STACK), or loads and then reads the mailboxes of a PLC-II concentrator
// (SET_SEG_REQ + SET_SEG_STATUS, then GET_SEG_ANS), one request in flight, over a
// pseudo-terminal, and the figures compare the wall time with the time the bytes need on a
// real line (10 bits per byte).
// Run: build/bench/sim/bench_sim_wire
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/exchange/frame.h"
#include "sim/sim_network.h"

namespace {

using namespace zentyl;
using namespace zentyl::sim;

// Raw mode matters here: without it the terminal layer would hold input until a line end and could
// alter bytes such as CR that belong to binary frames. O_NOCTTY keeps the port from becoming the
// controlling terminal of the benchmark.
int OpenPort(const std::string& path, int speed) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    // A speed other than 38400 or 19200 is set as 9600, so a new speed in the argument lists needs
    // its own case here.
    const speed_t s = speed == 38400 ? B38400 : speed == 19200 ? B19200 : B9600;
    cfsetispeed(&tio, s);
    cfsetospeed(&tio, s);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Sends one request, waits for its answer and returns the bytes that crossed the line in both
// directions, which the callers turn into wire time. The payload must not be empty, since its
// first byte is also the header's code. On a failed write, a failed read or 5 seconds of silence
// it returns 0; the time spent waiting then still counts as wall time while no bytes are added.
std::size_t Exchange(int fd, std::uint16_t receiver, const std::vector<std::uint8_t>& payload) {
    Frame f;
    WriteFrameHeader(f, kOwnAddress, receiver, payload.front(),
                     static_cast<std::uint8_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), f.Payload());
    SealFrame(f);
    if (write(fd, f.bytes.data(), static_cast<std::size_t>(f.WireSize())) != f.WireSize()) return 0;
    // Read the header, then the rest the header announces.
    std::uint8_t buf[300];
    // The first reads stop at the 8 header bytes, so byte 7, the payload length, is known before
    // more is asked for. The whole frame is 9 bytes plus that length: a payload of 3 makes 12. The
    // longest, 9 + 255 = 264, fits the buffer.
    std::size_t got = 0, want = 8;
    while (got < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return 0;
        const ssize_t n = read(fd, buf + got, want - got);
        if (n <= 0) return 0;
        got += static_cast<std::size_t>(n);
        if (got == 8) want = 9u + buf[7];
    }
    return static_cast<std::size_t>(f.WireSize()) + got;
}

// One iteration is an opening request and then one request per meter, each sent after the previous
// answer has ended, so 300 meters make 301 exchanges.
void BM_ReadMetersAgainstWireTime(benchmark::State& state) {
    const int speed = static_cast<int>(state.range(0));
    const int meters = static_cast<int>(state.range(1));
    auto net = SimNetwork::StartFromTaskText(
        "OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; SIM_SPEED=" + std::to_string(speed) +
        "; SIM_METERS=1-" + std::to_string(meters) + "\r\n");
    const int fd = OpenPort(net->PtyPath("line1"), speed);
    double wall = 0, wire = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t bytes = Exchange(fd, 0x2F01, {0x86});
        // The meter number goes low byte first: meter 300 (0x012C) is sent as 2C 01.
        for (int m = 1; m <= meters; ++m) {
            bytes +=
                Exchange(fd, 0x2F01,
                         {0x85, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(m >> 8)});
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Ten bits per byte: 960 bytes at 9600 bit/s count as one second.
        wire += static_cast<double>(bytes) * 10.0 / speed;
    }
    close(fd);
    // The counters are read once, after the last exchange, and cover the whole run. The divisor is
    // at least 1, so a run without a single answer does not divide by zero.
    const LineCounters counters = net->Counters("line1");
    // The simulator's own share: how late its answers' last bytes were, per answer.
    state.counters["sim_late_ms"] =
        static_cast<double>(counters.answer_lateness_ns) / 1e6 /
        static_cast<double>(std::max<std::int64_t>(1, counters.frames_answered));
    state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
    state.counters["wire_s"] = wire / static_cast<double>(state.iterations());
    // Both totals cover the same iterations, so the ratio needs no division by their number.
    state.counters["wall_over_wire"] = wall / wire;
}

// Puts together the code, the node number in four bytes with the lowest first, the segment and
// whatever follows. Node 500 (0x1F4) becomes F4 01 00 00.
std::vector<std::uint8_t> MailboxRequest(std::uint8_t code, std::uint32_t node, int segment,
                                         std::vector<std::uint8_t> more = {}) {
    std::vector<std::uint8_t> p = {code,
                                   static_cast<std::uint8_t>(node),
                                   static_cast<std::uint8_t>(node >> 8),
                                   static_cast<std::uint8_t>(node >> 16),
                                   static_cast<std::uint8_t>(node >> 24),
                                   static_cast<std::uint8_t>(segment)};
    for (const std::uint8_t b : more)
        p.push_back(b);
    return p;
}

// Loads all the mailboxes first and reads them afterwards, with separate totals for the two
// phases. The SIM_SEGMENTS value in the task text and the number of request rows must stay equal
// to kSegments.
void BM_Plc2MailboxesAgainstWireTime(benchmark::State& state) {
    const int speed = static_cast<int>(state.range(0));
    const int mailboxes = static_cast<int>(state.range(1));
    constexpr int kSegments = 4;
    char nodes[64];
    // The upper end of the node range is printed in hexadecimal, 500 as 000001F4, and the loops
    // below run over the same nodes, 1 to mailboxes.
    std::snprintf(nodes, sizeof nodes, "00000001-%08X:E-440", mailboxes);
    auto net = SimNetwork::StartFromTaskText(
        "OBJECTS\r\n\tTYPE=PLC_II_CONCENTRATOR; ADDR=3F01; SIM_SPEED=" + std::to_string(speed) +
        "; SIM_SEGMENTS=4; SIM_NODES=" + nodes + "\r\n");
    const int fd = OpenPort(net->PtyPath("line1"), speed);
    // E-440: energy of T1..T4, the sum at the start of the day, the power and the clock.
    const std::vector<std::uint8_t> requests[kSegments] = {
        {0x05, 0x00, 0x06}, {0x05, 0xC0, 0x00}, {0x08, 0x11, 0x00}, {0x04, 0x00}};
    double load_wall = 0, load_wire = 0, read_wall = 0, read_wire = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::size_t bytes = Exchange(fd, 0x3F01, {0x86}) + Exchange(fd, 0x3F01, {0x1D});
        for (std::uint32_t node = 1; node <= static_cast<std::uint32_t>(mailboxes); ++node) {
            for (int s = 0; s < kSegments; ++s) {
                // Each segment takes two exchanges, the request itself and then its status, so 500
                // mailboxes of 4 segments need 4000 exchanges in this loop.
                std::vector<std::uint8_t> load{0x40};
                load.insert(load.end(), requests[s].begin(), requests[s].end());
                bytes += Exchange(fd, 0x3F01, MailboxRequest(0x1B, node, s, load));
                bytes += Exchange(fd, 0x3F01, MailboxRequest(0x1A, node, s, {0x60}));
            }
        }
        load_wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        load_wire += static_cast<double>(bytes) * 10.0 / speed;

        // Clock and byte count start again here, otherwise the load would be counted in the read
        // figures too.
        t0 = std::chrono::steady_clock::now();
        bytes = 0;
        for (std::uint32_t node = 1; node <= static_cast<std::uint32_t>(mailboxes); ++node) {
            for (int s = 0; s < kSegments; ++s)
                bytes += Exchange(fd, 0x3F01, MailboxRequest(0x9C, node, s));
        }
        read_wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        read_wire += static_cast<double>(bytes) * 10.0 / speed;
    }
    close(fd);
    const LineCounters counters = net->Counters("line1");
    const auto n = static_cast<double>(state.iterations());
    // This lateness is an average over the answers of both phases, as the counters are taken only
    // once at the end.
    state.counters["sim_late_ms"] =
        static_cast<double>(counters.answer_lateness_ns) / 1e6 /
        static_cast<double>(std::max<std::int64_t>(1, counters.frames_answered));
    state.counters["load_wall_s"] = load_wall / n;
    state.counters["load_wire_s"] = load_wire / n;
    state.counters["load_wall_over_wire"] = load_wall / load_wire;
    state.counters["read_wall_s"] = read_wall / n;
    state.counters["read_wire_s"] = read_wire / n;
    state.counters["read_wall_over_wire"] = read_wall / read_wire;
}

// The arguments are line speed and number of meters; slower lines get fewer meters to keep the run
// short. The single iteration is fixed because the library would otherwise choose the count
// itself, and one pass already lasts as long as its bytes take.
BENCHMARK(BM_ReadMetersAgainstWireTime)
    ->Args({38400, 300})
    ->Args({19200, 30})
    ->Args({9600, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The arguments are line speed and number of mailboxes. At 500 mailboxes one pass makes 4002
// exchanges to load and 2000 to read.
BENCHMARK(BM_Plc2MailboxesAgainstWireTime)
    ->Args({38400, 500})
    ->Args({9600, 20})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
