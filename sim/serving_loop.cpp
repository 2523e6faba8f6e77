/*
 * Runs a poll loop on a thread of its own. Each round gathers descriptors and the next due time
 * under the mutex, sleeps without it, and takes it again to serve, so the owner can get in while
 * the thread waits.
 */
#include "sim/serving_loop.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "sim/sim_network.h"

namespace zentyl::sim {

void ServingLoop::Start(Watch watch, Serve serve, bool exact_timers) {
    if (pipe(wake_) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    thread_ = std::thread([this, watch = std::move(watch), serve = std::move(serve), exact_timers] {
        Run(watch, serve, exact_timers);
    });
}

bool ServingLoop::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        stopping_ = true;
    }
    // The lock is already released here because Run() needs the mutex to see the flag; a caller
    // holding it would deadlock in join().
    if (wake_[1] >= 0) {
        const char c = 'x';
        [[maybe_unused]] const auto n = write(wake_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int& fd : wake_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    return true;
}

void ServingLoop::Run(const Watch& watch, const Serve& serve, bool exact_timers) {
    if (exact_timers) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign(1, pollfd{wake_[0], POLLIN, 0});
        std::int64_t next_due = -1;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            next_due = watch(fds);
        }
        timespec wait{};
        timespec* timeout = nullptr;
        if (next_due >= 0) {
            // A due time already past gives a wait of 0. With 1,500,000,000 ns left, the wait is 1
            // s and 500,000,000 ns.
            const std::int64_t ns = std::max<std::int64_t>(0, next_due - MonotonicNs());
            wait.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeout = &wait;
        }
        const int ready = ppoll(fds.data(), fds.size(), timeout, nullptr);
        if (ready < 0 && errno != EINTR) return;
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // Slot 0 is the wake pipe and is kept from Serve.
        serve(std::span<const pollfd>(fds).subspan(1));
    }
}

}  // namespace zentyl::sim
