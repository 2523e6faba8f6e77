/*
 * Keeps the unread bytes contiguous, so Data() can be read as one block; Append may shift them, so
 * a pointer from Data() must not be kept across it.
 */
#include "core/exchange/receive_buffer.h"

#include <algorithm>
#include <cstring>

namespace zentyl {

int ReceiveBuffer::Append(const std::uint8_t* bytes, int count) {
    const int n = std::clamp(count, 0, Room());
    if (n == 0) return 0;
    // With start 4000 and count 50, adding 100 would end at 4150, past 4096.
    if (start_ + count_ + n > Capacity) {
        std::memmove(storage_.data(), storage_.data() + start_, static_cast<std::size_t>(count_));
        start_ = 0;
    }
    std::memcpy(storage_.data() + start_ + count_, bytes, static_cast<std::size_t>(n));
    count_ += n;
    return n;
}

void ReceiveBuffer::DropFront(int count) {
    const int n = std::clamp(count, 0, count_);
    start_ += n;
    count_ -= n;
    if (count_ == 0) start_ = 0;
}

void ReceiveBuffer::Clear() {
    storage_.fill(0);
    start_ = 0;
    count_ = 0;
}

}  // namespace zentyl
