#pragma once

namespace zentyl {

// The interruptible wait of the exchange. PumpWait(ms) waits up to ms but returns as soon as
// data is readable on the open channel, lets the host do its pending work, and then throws
// ECancelledByUser (core/exchange/session_errors.h) when a stop was requested. Every wait of
// the exchange that must react to Stop goes through it; plain sleeps use Clock::Sleep.
class Pump {
  public:
    virtual ~Pump() = default;
    virtual void PumpWait(int ms) = 0;
};

}  // namespace zentyl
