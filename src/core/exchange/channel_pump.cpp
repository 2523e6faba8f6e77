#include "core/exchange/channel_pump.h"

#include "core/exchange/session_errors.h"

namespace zentyl {

void ChannelPump::PumpWait(int ms) {
    if (port_.IsOpen())
        port_.WaitForReadable(ms);
    else if (tcp_.IsOpen())
        tcp_.WaitForReadable(ms);
    else
        clock_.Sleep(ms);
    if (host_hook_) host_hook_();
    if (stop_requested_.load()) throw ECancelledByUser();
}

}  // namespace zentyl
