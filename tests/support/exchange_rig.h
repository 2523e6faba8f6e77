#pragma once
// One exchange wired as the program wires it, for unit tests on fakes, integration tests on the
// real Qt port and socket, the fuzz targets and the benchmarks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "core/exchange/channel_link.h"
#include "core/exchange/channel_pump.h"
#include "core/exchange/channel_session.h"
#include "core/exchange/conveyor.h"
#include "core/log/run_log.h"
#include "core/platform/clock.h"

namespace zentyl::testing {

// The machine's clock as a type a rig can hold.
class RealTimeClock final : public Clock {
  public:
    std::int64_t MonotonicMs() override { return SystemClock().MonotonicMs(); }
    DateTime Now() override { return SystemClock().Now(); }
    void Sleep(int ms) override { SystemClock().Sleep(ms); }
};

// The clock, the serial port, the TCP client, the byte counters, the run log, the channel
// session, the channel's link, the pump and the Conveyor. ClockType is VirtualClock (or a clock
// derived from it) for the fakes, RealTimeClock for the Qt port and client; a device that takes
// the clock in its constructor gets the rig's. A fixture derives from the rig, so tests name
// the pieces directly (port, conveyor, log, ...).
template <class ClockType, class PortType, class TcpType>
class ExchangeRig {
  private:
    // The clock, counters and log of a rig that stands alone; first, so the pieces below can
    // refer to them.
    struct Own {
        ClockType clock;
        ByteCounters counters;
        RunLog log{clock, counters};
    } own_;

  public:
    ExchangeRig() : ExchangeRig(own_.clock, own_.log, own_.counters) {}
    // The exchange of a program: it runs on the program's clock and logs into its run log and
    // byte counters, so the exchange's lines and the run's own lines make one protocol.
    ExchangeRig(ClockType& program_clock, RunLog& program_log, ByteCounters& program_counters)
        : clock(program_clock), counters(program_counters), log(program_log) {}
    ExchangeRig(const ExchangeRig&) = delete;
    ExchangeRig& operator=(const ExchangeRig&) = delete;

    ClockType& clock;
    ByteCounters& counters;
    RunLog& log;
    PortType port = MakeDevice<PortType>(clock);
    TcpType tcp = MakeDevice<TcpType>(clock);
    ChannelSession session;
    std::atomic<bool> stop{false};
    std::function<void()> on_pass;  // runs inside every wait of the pump
    ChannelLink link{port, tcp};
    ChannelPump pump{clock, link, stop, [this] {
                         if (on_pass) on_pass();
                     }};
    Conveyor conveyor{log, counters, clock, pump, link, session};

  private:
    template <class Device>
    static Device MakeDevice(ClockType& clock) {
        if constexpr (std::is_constructible_v<Device, ClockType&>)
            return Device(clock);
        else
            return Device();
    }
};

}  // namespace zentyl::testing
