#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <vector>

#include "tests/support/virtual_clock.h"

namespace zentyl::testing {

using Bytes = std::vector<std::uint8_t>;

// An in-memory byte line on the virtual clock: the test schedules what the device sends
// (Deliver / DeliverAt, or a Responder reacting to every write), reads return one delivered
// chunk at a time, and waiting advances the virtual clock to the next delivery. With FailAfter
// the device vanishes once that many bytes have moved in either direction.
class ScriptedChannel {
  public:
    explicit ScriptedChannel(VirtualClock& clock) : clock_(clock) {}

    // Device side.
    void DeliverAt(std::int64_t at_ms, Bytes bytes);
    void Deliver(Bytes bytes) { DeliverAt(clock_.MonotonicMs(), std::move(bytes)); }
    // Called with the bytes of every write (after they are recorded in Written).
    std::function<void(const Bytes& written)> Responder;
    void FailAfter(std::int64_t bytes) { fail_after_ = bytes; }

    // What the program wrote, in order, one entry per write call.
    std::vector<Bytes> Writes;
    bool Failed() const { return failed_; }

    // Program side; these model the SerialPort/TcpClient contracts.
    int Write(const std::uint8_t* bytes, int count);
    int Read(std::uint8_t* destination, int max);
    bool WaitForReadable(int ms);
    void DiscardDue();
    bool Readable() const;
    void Reset();

  private:
    struct Delivery {
        std::int64_t at_ms;
        Bytes bytes;
    };
    int Allowed(int count);

    VirtualClock& clock_;
    std::deque<Delivery> deliveries_;  // sorted by time
    std::int64_t moved_ = 0;
    std::int64_t fail_after_ = std::numeric_limits<std::int64_t>::max();
    bool failed_ = false;
};

}  // namespace zentyl::testing
