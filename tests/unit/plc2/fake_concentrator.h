#pragma once
// A PLC-II concentrator behind a fake serial line, for the session's phases on the virtual
// clock: mailboxes with stored answers, loaded requests, a node list and configurations. It
// answers every frame addressed to it after `latency` ms; `late` delays chosen answers.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "tests/support/fake_channels.h"

namespace zentyl::testing {

class FakePlcIIConcentrator {
  public:
    struct Segment {
        Bytes request;  // as loaded: type byte and meter request
        std::uint8_t status = 0;
        Bytes answer;  // the meter's answer; empty: none yet
    };

    FakePlcIIConcentrator(FakeSerialPort& port, VirtualClock& clock, std::uint16_t address);

    std::uint16_t address;
    int latency = 20;
    std::map<std::uint32_t, std::vector<Segment>> mailboxes;  // by node ID
    std::map<std::uint32_t, std::uint8_t> platforms;          // GET_MOD_CONFIG of listed nodes
    // How late (ms) the answer to the n-th frame (0-based) comes, beyond latency.
    std::map<int, int> late;
    // Frames (code + data) the concentrator received, in order.
    std::vector<Bytes> received;
    std::vector<std::int64_t> received_at;  // virtual time of each
    bool cleared = false;

    int CountReceived(std::uint8_t code) const;

  private:
    Bytes Answer(const Bytes& q);
    Bytes SegmentAnswer(const Bytes& q);

    FakeSerialPort& port_;
    VirtualClock& clock_;
};

}  // namespace zentyl::testing
