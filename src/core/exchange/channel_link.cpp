#include "core/exchange/channel_link.h"

namespace zentyl {

ByteLink* ChannelLink::InUse() {
    if (in_use_ != nullptr && in_use_->IsOpen()) return in_use_;
    // The one place that tells the lines apart. A channel session opens only its own line, so
    // at most one is open when an exchange starts; should both be, the serial port wins.
    if (port_.IsOpen())
        in_use_ = &serial_link_;
    else if (tcp_.IsOpen())
        in_use_ = &tcp_link_;
    else
        in_use_ = nullptr;
    return in_use_;
}

}  // namespace zentyl
