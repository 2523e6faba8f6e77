/*
 * Plays the device end of a descriptor from a thread started in the constructor. Run gathers
 * bytes, cuts requests out of them, passes each to the answer routine and writes the result, until
 * Stop, end of input or Vanish ends it. The thread must be joined before the destructor closes the
 * descriptor, and the counters are atomic so that they can be read while it runs.
 */
#include "tests/support/frame_responder.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "core/exchange/frame_cutter.h"
#include "tests/support/frame_builders.h"

namespace zentyl::testing {
namespace {

void WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        // A non-blocking descriptor may take part of the bytes or none, so the rest is retried
        // after a wait of up to 10 ms; other errors drop it.
        const ssize_t n = ::write(fd, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            return;
        }
    }
}

}  // namespace

FrameResponder::FrameResponder(int fd, AnswerRoutine answer, Options options)
    : fd_(fd), answer_(std::move(answer)), options_(std::move(options)) {
    thread_ = std::thread([this] { Run(); });
}

FrameResponder::~FrameResponder() {
    Stop();
    if (options_.owns_fd && fd_ >= 0) ::close(fd_);
}

void FrameResponder::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<std::uint8_t> FrameResponder::Echo(const Frame& request,
                                               const std::vector<std::uint8_t>& data) {
    return WireBytes(BuildFrame(request.Receiver(), request.Sender(), request.Command(), data));
}

void FrameResponder::Vanish() {
    if (options_.owns_fd) {
        ::close(fd_);
        // Keeps the destructor from closing the same number again, which could by then belong to
        // another descriptor.
        fd_ = -1;
    } else if (options_.vanish) {
        options_.vanish();
    }
}

void FrameResponder::Run() {
    ReceiveBuffer buffer;
    FrameArea cut{};
    std::uint8_t chunk[512];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The short timeout lets the loop notice stop_ within about 5 ms on a quiet line.
        if (::poll(&p, 1, 5) <= 0) continue;
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            return;  // the program closed its side
        }
        buffer.Append(chunk, static_cast<int>(n));
        while (CutFrame(buffer, options_.gate, cut)) {
            // With close_after 2 the third request gets no answer; the default -1 never matches,
            // as the count starts at 0.
            if (answered_ == options_.close_after) return Vanish();
            const auto started = std::chrono::steady_clock::now();
            Frame request;
            std::copy_n(cut.begin() + kFrameOffsetInArea, FrameRecordSize, request.bytes.begin());
            if (auto answer = answer_(request)) {
                if (options_.gate) {
                    Frame inner;
                    std::copy_n(answer->begin(),
                                std::min<std::size_t>(answer->size(), FrameRecordSize),
                                inner.bytes.begin());
                    *answer = WireBytes(WrapFrame(inner, ReadLe16(&cut[3]), cut[7]));
                }
                WriteAll(fd_, answer->data(), answer->size());
            }
            answer_nanos_ += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count();
            // Counts requests the routine left unanswered too.
            ++answered_;
            if (options_.vanish_right_after_answer && answered_ == options_.close_after)
                return Vanish();
        }
    }
}

}  // namespace zentyl::testing
