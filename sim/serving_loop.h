#pragma once
// The serving thread of simulated devices: it waits on their descriptors until one is readable
// or the earliest answer falls due, serves what is ready and goes round again, until Stop()
// wakes it through a pipe and joins it. The owner's mutex guards the devices and the stop flag
// alike, so the owner's queries never meet a serving pass halfway.
#include <poll.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace zentyl::sim {

class ServingLoop {
  public:
    // Appends the descriptors to watch to `fds`; returns the earliest due time on the clock of
    // MonotonicNs(), or -1 for none. Called with the owner's mutex held.
    using Watch = std::function<std::int64_t(std::vector<pollfd>& fds)>;
    // Serves one pass: the descriptors Watch appended, in its order, with their events. Called
    // with the owner's mutex held.
    using Serve = std::function<void(std::span<const pollfd> fds)>;

    explicit ServingLoop(std::mutex& mutex) : mutex_(mutex) {}
    ~ServingLoop() { Stop(); }
    ServingLoop(const ServingLoop&) = delete;
    ServingLoop& operator=(const ServingLoop&) = delete;

    // Starts the thread; throws std::system_error when the wake pipe cannot be made.
    // exact_timers: wake as close to each due time as the kernel allows (a byte's wire time).
    void Start(Watch watch, Serve serve, bool exact_timers = false);
    // Stops and joins the thread. True the first time only, so the owner's own shutdown that
    // follows runs once.
    bool Stop();

  private:
    void Run(const Watch& watch, const Serve& serve, bool exact_timers);

    std::mutex& mutex_;
    int wake_[2] = {-1, -1};
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zentyl::sim
