// How closely the simulated line keeps to the wire time: a client reads every meter of a
// concentrator (GET_M_STACK, one request in flight) over a pseudo-terminal and the figures
// compare the wall time with the time the bytes need on a real line (10 bits per byte).
// Run: build/bench/sim/bench_sim_wire
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "core/exchange/frame.h"
#include "sim/sim_network.h"

namespace {

using namespace zentyl;
using namespace zentyl::sim;

int OpenPort(const std::string& path, int speed) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    const speed_t s = speed == 38400 ? B38400 : speed == 19200 ? B19200 : B9600;
    cfsetispeed(&tio, s);
    cfsetospeed(&tio, s);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

std::size_t Exchange(int fd, std::uint16_t receiver, std::initializer_list<std::uint8_t> payload) {
    Frame f;
    WriteFrameHeader(f, OwnAddress, receiver, *payload.begin(),
                     static_cast<std::uint8_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), f.Payload());
    SealFrame(f);
    if (write(fd, f.bytes.data(), static_cast<std::size_t>(f.WireSize())) != f.WireSize()) return 0;
    // Read the header, then the rest the header announces.
    std::uint8_t buf[300];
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
        for (int m = 1; m <= meters; ++m) {
            bytes +=
                Exchange(fd, 0x2F01,
                         {0x85, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(m >> 8)});
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        wire += static_cast<double>(bytes) * 10.0 / speed;
    }
    close(fd);
    const LineCounters counters = net->Counters("line1");
    // The simulator's own share: how late its answers' last bytes were, per answer.
    state.counters["sim_late_ms"] =
        static_cast<double>(counters.answer_lateness_ns) / 1e6 /
        static_cast<double>(std::max<std::int64_t>(1, counters.frames_answered));
    state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
    state.counters["wire_s"] = wire / static_cast<double>(state.iterations());
    state.counters["wall_over_wire"] = wall / wire;
}

BENCHMARK(BM_ReadMetersAgainstWireTime)
    ->Args({38400, 300})
    ->Args({19200, 30})
    ->Args({9600, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
