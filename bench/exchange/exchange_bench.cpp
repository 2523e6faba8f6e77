// Exchange speed: request/answer round trips through the real Qt serial port on a
// pseudo-terminal (and a loopback TCP socket) with an instant responder, pool 1.
// "overhead_us" is the wall time per exchange minus the responder's own time (building and
// writing its answer); the target is well under 1000 us, where a fixed 10 ms poll would cost
// 10-20 ms. Run: build/bench/exchange/bench_exchange
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>

#include "core/exchange/frame_cutter.h"
#include "platform_qt/qt_serial_port.h"
#include "platform_qt/qt_tcp_client.h"
#include "tests/support/exchange_rig.h"
#include "tests/support/frame_builders.h"
#include "tests/support/frame_responder.h"
#include "tests/support/pty_pair.h"
#include "tests/support/tcp_listener.h"

namespace zentyl::testing {
namespace {

using Rig = ExchangeRig<RealTimeClock, QtSerialPort, QtTcpClient>;

std::optional<Bytes> Instant(const Frame& request) {
    return FrameResponder::Echo(request);
}

// Runs one exchange per iteration: queue one request, RunConveyor(1, 1).
void RoundTrips(benchmark::State& state, Rig& rig, const FrameResponder& device) {
    const Frame request = BuildFrame(kOwnAddress, 0x2FFF, 0x86);
    int answered = 0;
    AnswerHandler handler = [&](RequestRecord&) { ++answered; };
    rig.conveyor.MaxErrors = 1000000;
    rig.conveyor.ResetConveyor();
    const std::int64_t responder_before = device.AnswerNanos();
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rig.conveyor.EnqueueRequest(nullptr, handler, request, 2000, true);
        rig.conveyor.RunConveyor(1, 1);
    }
    const double wall_ns = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   std::chrono::steady_clock::now() - started)
                                                   .count());
    const double n = static_cast<double>(state.iterations());
    const double responder_ns = static_cast<double>(device.AnswerNanos() - responder_before);
    state.counters["overhead_us"] = (wall_ns - responder_ns) / n / 1000.0;
    state.counters["responder_us"] = responder_ns / n / 1000.0;
    state.counters["errors"] = rig.conveyor.ErrorCount;
    if (answered != static_cast<int>(n)) state.SkipWithError("lost answers");
}

void BM_PtyRoundTrip(benchmark::State& state) {
    PtyPair pty;
    Rig rig;
    if (!pty.Ok() || !rig.port.Open(pty.SlavePath(), 38400)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    FrameResponder device(pty.MasterFd(), Instant);
    RoundTrips(state, rig, device);
}
BENCHMARK(BM_PtyRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_TcpRoundTrip(benchmark::State& state) {
    TcpListener listener;
    Rig rig;
    if (!listener.Ok() || !rig.tcp.Connect("127.0.0.1", listener.Port(), 5000)) {
        state.SkipWithError("no loopback");
        return;
    }
    FrameResponder device(listener.Accept(5000), Instant, FrameResponder::Owning());
    RoundTrips(state, rig, device);
}
BENCHMARK(BM_TcpRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Resynchronising over a full buffer of noise in front of one frame.
void BM_CutAfterNoise(benchmark::State& state) {
    const Bytes frame = WireBytes(BuildFrame(0x2FFF, kOwnAddress, 0x86, Bytes(40, 0x11)));
    const Bytes noise(ReceiveBuffer::Capacity - frame.size(), 0x00);
    FrameArea cut{};
    for (auto _ : state) {
        ReceiveBuffer buffer;
        buffer.Append(noise.data(), static_cast<int>(noise.size()));
        buffer.Append(frame.data(), static_cast<int>(frame.size()));
        benchmark::DoNotOptimize(CutFrame(buffer, false, cut));
    }
    state.SetBytesProcessed(state.iterations() * ReceiveBuffer::Capacity);
}
BENCHMARK(BM_CutAfterNoise);

}  // namespace
}  // namespace zentyl::testing

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
