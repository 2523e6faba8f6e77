#pragma once
#include <atomic>
#include <functional>

#include "core/exchange/channel_link.h"
#include "core/platform/clock.h"
#include "core/platform/pump.h"

namespace zentyl {

// The Pump of an exchange: waits on the channel's link in use (with no line open, a plain
// sleep), runs the optional host hook, then throws ECancelledByUser when stop_requested is set.
class ChannelPump : public Pump {
  public:
    ChannelPump(Clock& clock, ChannelLink& link, const std::atomic<bool>& stop_requested,
                std::function<void()> host_hook = {})
        : clock_(clock),
          link_(link),
          stop_requested_(stop_requested),
          host_hook_(std::move(host_hook)) {}

    void PumpWait(int ms) override;

  private:
    Clock& clock_;
    ChannelLink& link_;
    const std::atomic<bool>& stop_requested_;
    std::function<void()> host_hook_;
};

}  // namespace zentyl
