#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "core/exchange/frame.h"

namespace zentyl::testing {

// A scripted device on a file descriptor (pty master or socket), on its own thread: it cuts the
// request frames it receives and writes back whatever the answer routine returns for each.
// As a gate (Options::gate) it cuts Envelopes, hands the carried Frame to the routine and
// wraps the answer in an Envelope with the request's sequence number and port.
// After close_after answered frames the next request makes the device vanish: the descriptor
// is closed when the responder owns it, otherwise vanish is called (PtyPair::CloseMaster).
// AnswerNanos sums the time spent building and writing answers.
class FrameResponder {
  public:
    using AnswerRoutine = std::function<std::optional<std::vector<std::uint8_t>>(const Frame&)>;

    struct Options {
        bool owns_fd = false;
        int close_after = -1;
        std::function<void()> vanish;
        bool gate = false;
        bool vanish_right_after_answer = false;  // instead of at the next request
    };
    // Options for a descriptor the responder owns and closes (an accepted socket).
    static Options Owning(int close_after = -1) {
        Options options;
        options.owns_fd = true;
        options.close_after = close_after;
        return options;
    }

    FrameResponder(int fd, AnswerRoutine answer, Options options);
    FrameResponder(int fd, AnswerRoutine answer)
        : FrameResponder(fd, std::move(answer), Options{}) {}
    ~FrameResponder();
    FrameResponder(const FrameResponder&) = delete;
    FrameResponder& operator=(const FrameResponder&) = delete;

    void Stop();
    int Answered() const { return answered_.load(); }
    std::int64_t AnswerNanos() const { return answer_nanos_.load(); }

    // The usual answer: a Frame from the request's receiver back to 0xFFFF with the same
    // command code and the given data.
    static std::vector<std::uint8_t> Echo(const Frame& request,
                                          const std::vector<std::uint8_t>& data = {});

  private:
    void Run();
    void Vanish();

    int fd_;
    AnswerRoutine answer_;
    Options options_;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::atomic<std::int64_t> answer_nanos_{0};
    std::thread thread_;
};

}  // namespace zentyl::testing
