/*
 * Simulates a dial-up modem in virtual time, switching between a command interpreter and a
 * transparent call. Receive either collects command lines or feeds the connected device; command
 * replies are queued with a due time, and TakeDue releases them. Dialling sets call_ at once, but
 * online_ follows only when the CONNECT text goes out, so bytes before that are still read as
 * commands. Gate traffic passes through two paced queues that model the call's speed, while a
 * transparent modem's bytes skip them because its line engine is given the speed itself. EndCall
 * is the common way out for hang-ups and drops.
 */
#include "sim/gsm_modem.h"

#include <algorithm>
#include <cctype>

namespace zentyl::sim {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kAnswerDelay = 40 * kMs;     // a command's reply
constexpr std::int64_t kConnectDelay = 800 * kMs;   // from ATD to CONNECT
constexpr std::int64_t kBusyDelay = 400 * kMs;      // from ATD to BUSY
constexpr std::int64_t kNoAnswerDelay = 800 * kMs;  // from ATD to NO ANSWER
constexpr std::int64_t kGuardTime = 1000 * kMs;     // silence after "+++"
constexpr std::size_t kMaxTyped = 256;              // a longer command line is cut

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

GsmModem::GsmModem(const GsmTerminalConfig& config, DateTime started, WallClock wall,
                   TraceSink trace)
    : config_(config) {
    for (const GsmRemoteConfig& r : config_.remotes) {
        Remote remote;
        remote.config = r;
        if (r.gate) {
            auto gate =
                std::make_unique<GateDevice>(r.concentrators, started, wall, GateOptions{}, trace);
            // Points to the object on the heap, so it survives moving the Remote into the vector.
            // call_ in turn relies on remotes_ not growing after the constructor.
            remote.gate = gate.get();
            remote.device = std::move(gate);
        } else {
            remote.device =
                std::make_unique<TransparentModem>(r.concentrators, started, wall, trace);
        }
        remotes_.push_back(std::move(remote));
    }
}

int GsmModem::LineSpeed() const {
    if (call_ == nullptr) return 9600;
    // A gate is reached at the call's speed, a transparent modem at that of its first
    // concentrator.
    if (call_->gate != nullptr || call_->config.concentrators.empty())
        return call_->config.call_speed;
    return call_->config.concentrators.front().speed;
}

// Queues the bytes one after the other at the call's speed, from now or from the end of the
// bytes before them.
void GsmModem::Pace(std::deque<Reply>& queue, std::int64_t& free_ns, std::int64_t now_ns,
                    const std::uint8_t* data, std::size_t count) {
    if (count == 0) return;
    // A chunk is due when its last byte has passed. Two chunks of 10 bytes queued together fall
    // due after 10 and 20 byte times; after a pause, timing starts again from now.
    free_ns =
        std::max(free_ns, now_ns) + ByteTimeNs(LineSpeed()) * static_cast<std::int64_t>(count);
    queue.push_back(Reply{free_ns, std::string(data, data + count), false});
}

void GsmModem::Say(std::int64_t at_ns, std::string text, bool connect) {
    // Replies leave in the order they were queued: TakeDue looks only at the front, so a reply due
    // sooner waits behind a later one.
    replies_.push_back(Reply{at_ns, std::move(text), connect});
}

void GsmModem::EndCall() {
    call_ = nullptr;
    // Bytes still on the wire are lost with the call, but queued replies stay and are still sent.
    to_device_.clear();
    to_program_.clear();
    online_ = false;
    pluses_ = 0;
    escape_at_ = -1;
    state_.in_call = false;
}

void GsmModem::Receive(std::int64_t now_ns, const std::uint8_t* data, int count) {
    bytes_received_ += count;
    if (online_ && call_ != nullptr) {
        // The count runs across calls of Receive, so "+" typed singly adds up. Another byte resets
        // it.
        for (int i = 0; i < count; ++i)
            pluses_ = data[i] == '+' ? pluses_ + 1 : 0;
        // Exactly three: a fourth "+" or any other byte cancels the pending escape. The pluses
        // themselves are still passed to the device.
        escape_at_ = pluses_ == 3 ? now_ns + kGuardTime : -1;
        if (call_->gate != nullptr)
            Pace(to_device_, rx_free_ns_, now_ns, data, static_cast<std::size_t>(count));
        else
            call_->device->Receive(now_ns, data, count);
        call_->carried += count;
        // carried adds up over all calls to this number, and dropped stays set, so the limit ends
        // one call only. With a limit of 100, a chunk that takes the total from 90 to 110 triggers
        // it.
        if (call_->config.drop_after >= 0 && !call_->dropped &&
            call_->carried >= call_->config.drop_after) {
            call_->dropped = true;
            ++state_.drops;
            EndCall();
            Say(now_ns + kAnswerDelay, "\r\nNO CARRIER\r\n");
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\r') {
            // The buffer is cleared after the move so that the next line starts empty.
            Command(now_ns, std::move(typed_));
            typed_.clear();
        } else if (c != '\n' && typed_.size() < kMaxTyped) {
            typed_ += c;
        }
    }
}

void GsmModem::Command(std::int64_t now_ns, std::string line) {
    // Whatever came before "AT" (an escape sequence written just before) is not a command.
    const std::string upper = Upper(line);
    const std::size_t at = upper.find("AT");
    if (at == std::string::npos) return;
    const std::string command = upper.substr(at);
    const std::int64_t due = now_ns + kAnswerDelay;
    if (command == "AT+CREG?") {
        Say(due, "\r\n+CREG: 0," + std::to_string(config_.creg) + "\r\n\r\nOK\r\n");
    } else if (command == "AT+CSQ") {
        Say(due, "\r\n+CSQ: " + std::to_string(config_.csq) + ",0\r\n\r\nOK\r\n");
    } else if (command.rfind("ATD", 0) == 0) {
        // Upper keeps every character in place, so the position found there also fits the original
        // line.
        Dial(now_ns, line.substr(at + 3));
    } else if (command == "ATH" || command == "ATH0") {
        if (call_ != nullptr) {
            ++state_.hangups;
            EndCall();
        }
        Say(due, "\r\nOK\r\n");
    } else if (command == "ATO" && call_ != nullptr) {
        // Returns to a call left with "+++". in_call is still true then, so TakeDue doesn't count
        // another connect.
        Say(due, "\r\nCONNECT " + std::to_string(LineSpeed()) + "\r\n", true);
    } else {
        Say(due, "\r\nOK\r\n");  // ATZ, AT, ATE0, AT&F and other set-up lines
    }
}

void GsmModem::Dial(std::int64_t now_ns, const std::string& number) {
    ++state_.dials;
    std::string digits;
    for (char c : number) {
        // Drops separators and the tone or pulse letter: "T0551 2;" becomes "05512".
        if (c != ';' && c != ' ' && c != 'T' && c != 'P' && c != 't' && c != 'p') digits += c;
    }
    Remote* remote = nullptr;
    for (Remote& r : remotes_) {
        if (r.config.number == digits) remote = &r;
    }
    if (remote == nullptr) {
        Say(now_ns + kNoAnswerDelay, "\r\nNO CARRIER\r\n");
        return;
    }
    const std::vector<std::string>& results = remote->config.dial;
    // Each call to a number takes the next result and the last one repeats: with BUSY, CONNECT the
    // first call is busy and all later ones connect.
    const std::string& result =
        results[std::min<std::size_t>(static_cast<std::size_t>(remote->calls), results.size() - 1)];
    ++remote->calls;
    if (result == "CONNECT") {
        // Set before Say because LineSpeed reads call_ for the CONNECT text.
        call_ = remote;
        // Clears what an earlier call left in the device, so that an old answer can't turn up in
        // this one.
        remote->device->Restart();
        Say(now_ns + kConnectDelay, "\r\nCONNECT " + std::to_string(LineSpeed()) + "\r\n", true);
    } else if (result == "BUSY") {
        Say(now_ns + kBusyDelay, "\r\nBUSY\r\n");
    } else {
        Say(now_ns + kNoAnswerDelay, "\r\nNO ANSWER\r\n");
    }
}

void GsmModem::DropDtr(std::int64_t now_ns) {
    // Covers a call still being set up too, as call_ is set from dialling on.
    if (call_ == nullptr) return;
    ++state_.hangups;
    EndCall();
    Say(now_ns + kAnswerDelay, "\r\nNO CARRIER\r\n");
}

void GsmModem::TakeDue(std::int64_t now_ns, std::vector<std::uint8_t>& out) {
    const std::size_t before = out.size();
    // Comes before the replies are sent, so the OK queued here can leave in the same pass.
    if (online_ && escape_at_ >= 0 && now_ns >= escape_at_) {
        // Back to command mode; the call stays up until ATH.
        online_ = false;
        escape_at_ = -1;
        pluses_ = 0;
        Say(now_ns, "\r\nOK\r\n");
    }
    while (!replies_.empty() && replies_.front().at_ns <= now_ns) {
        const Reply reply = std::move(replies_.front());
        replies_.pop_front();
        out.insert(out.end(), reply.text.begin(), reply.text.end());
        // A CONNECT whose call has ended meanwhile is still printed but doesn't go online.
        if (reply.connect && call_ != nullptr) {
            online_ = true;
            pluses_ = 0;
            if (!state_.in_call) ++state_.connects;
            state_.in_call = true;
        }
    }
    while (!to_device_.empty() && to_device_.front().at_ns <= now_ns && call_ != nullptr) {
        const Reply chunk = std::move(to_device_.front());
        to_device_.pop_front();
        // Passes the chunk's own arrival time, not now_ns, so a late poll doesn't shift the time
        // at which the device gets its request.
        call_->device->Receive(chunk.at_ns,
                               reinterpret_cast<const std::uint8_t*>(chunk.text.data()),
                               static_cast<int>(chunk.text.size()));
    }
    for (Remote& r : remotes_) {
        std::vector<std::uint8_t> answer;
        // Every device is polled, connected or not, so answers nobody is waiting for are drawn off
        // instead of piling up.
        r.device->TakeDue(now_ns, answer);
        // Only the connected number's answers reach the line; a call ended drops the rest.
        if (&r != call_ || !online_) continue;
        if (r.gate != nullptr)
            Pace(to_program_, tx_free_ns_, now_ns, answer.data(), answer.size());
        else
            out.insert(out.end(), answer.begin(), answer.end());
    }
    // Runs after the devices were polled, so paced bytes that are already due leave in this pass.
    while (!to_program_.empty() && to_program_.front().at_ns <= now_ns) {
        const std::string& bytes = to_program_.front().text;
        out.insert(out.end(), bytes.begin(), bytes.end());
        to_program_.pop_front();
    }
    // out may already hold bytes from the caller; only those added here count.
    bytes_sent_ += static_cast<std::int64_t>(out.size() - before);
}

std::optional<std::int64_t> GsmModem::NextDue() const {
    std::optional<std::int64_t> next;
    const auto consider = [&next](std::int64_t at) { next = next ? std::min(*next, at) : at; };
    if (!replies_.empty()) consider(replies_.front().at_ns);
    if (online_ && escape_at_ >= 0) consider(escape_at_);
    if (!to_device_.empty()) consider(to_device_.front().at_ns);
    if (!to_program_.empty()) consider(to_program_.front().at_ns);
    // Includes numbers without a call, because TakeDue polls them as well.
    for (const Remote& r : remotes_) {
        if (const auto due = r.device->NextDue()) consider(*due);
    }
    return next;
}

std::vector<ConcentratorState> GsmModem::States() const {
    std::vector<ConcentratorState> all;
    for (const Remote& r : remotes_) {
        const auto states = r.device->States();
        all.insert(all.end(), states.begin(), states.end());
    }
    return all;
}

std::optional<GateCounters> GsmModem::Gate(const std::string& number) const {
    for (const Remote& r : remotes_) {
        if (r.config.number == number && r.gate != nullptr) return r.gate->Counters();
    }
    return std::nullopt;
}

LineCounters GsmModem::Counters() const {
    LineCounters total;
    total.bytes_received = bytes_received_;
    total.bytes_sent = bytes_sent_;
    return total;
}

}  // namespace zentyl::sim
