/*
 * Simulates a line with a time-sorted queue of deliveries and one byte budget shared by reads and
 * writes. Write calls the Responder before it returns, so an answer can already be queued when the
 * caller waits; WaitForReadable then moves the clock instead of sleeping. Once failed_ is set,
 * reads and writes return -1 until Reset.
 */
#include "tests/support/scripted_channel.h"

#include <algorithm>

namespace zentyl::testing {

void ScriptedChannel::DeliverAt(std::int64_t at_ms, Bytes bytes) {
    if (bytes.empty()) return;
    // upper_bound places a delivery behind others of the same time, so they are read in the order
    // they were scheduled.
    auto it = std::upper_bound(deliveries_.begin(), deliveries_.end(), at_ms,
                               [](std::int64_t t, const Delivery& d) { return t < d.at_ms; });
    deliveries_.insert(it, Delivery{at_ms, std::move(bytes)});
}

int ScriptedChannel::Allowed(int count) {
    const std::int64_t left = fail_after_ - moved_;
    return static_cast<int>(std::min<std::int64_t>(count, std::max<std::int64_t>(left, 0)));
}

int ScriptedChannel::Write(const std::uint8_t* bytes, int count) {
    if (failed_) return -1;
    const int n = Allowed(count);
    moved_ += n;
    // With FailAfter(10) and 8 bytes moved, a write of 5 uses up the last 2, is not recorded and
    // returns -1.
    if (n < count || (n == 0 && count > 0)) {
        failed_ = true;
        return -1;
    }
    Writes.emplace_back(bytes, bytes + n);
    if (Responder) Responder(Writes.back());
    return n;
}

bool ScriptedChannel::Readable() const {
    return !deliveries_.empty() && deliveries_.front().at_ms <= clock_.MonotonicMs();
}

int ScriptedChannel::Read(std::uint8_t* destination, int max) {
    if (failed_) return -1;
    // A spent budget shows only when data is due; until then a read returns 0 as on a quiet line.
    if (moved_ >= fail_after_ && Readable()) {
        failed_ = true;
        return -1;
    }
    if (!Readable() || max <= 0) return 0;
    Delivery& front = deliveries_.front();
    const int n = Allowed(std::min<int>(max, static_cast<int>(front.bytes.size())));
    std::copy_n(front.bytes.begin(), n, destination);
    front.bytes.erase(front.bytes.begin(), front.bytes.begin() + n);
    if (front.bytes.empty()) deliveries_.pop_front();
    moved_ += n;
    return n;
}

bool ScriptedChannel::WaitForReadable(int ms) {
    if (Readable()) return true;
    const std::int64_t until = clock_.MonotonicMs() + std::max(ms, 0);
    if (!deliveries_.empty() && deliveries_.front().at_ms <= until) {
        clock_.AdvanceTo(deliveries_.front().at_ms);
        return true;
    }
    clock_.AdvanceTo(until);
    return false;
}

void ScriptedChannel::DiscardDue() {
    while (Readable())
        deliveries_.pop_front();
}

void ScriptedChannel::Reset() {
    deliveries_.clear();
    Writes.clear();
    moved_ = 0;
    fail_after_ = std::numeric_limits<std::int64_t>::max();
    failed_ = false;
}

}  // namespace zentyl::testing
