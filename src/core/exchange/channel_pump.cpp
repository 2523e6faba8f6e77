/*
 * Waits on the open link or the clock, checking for stop last so the hook's request counts
 * immediately.
 */
#include "core/exchange/channel_pump.h"

#include "core/exchange/session_errors.h"

namespace zentyl {

void ChannelPump::PumpWait(int ms) {
    if (ByteLink* link = link_.InUse())
        link->WaitForReadable(ms);
    else
        clock_.Sleep(ms);
    if (host_hook_) host_hook_();
    if (stop_requested_.load()) throw ECancelledByUser();
}

}  // namespace zentyl
