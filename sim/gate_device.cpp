/*
 * Simulates a remote gate that carries one request at a time to its ports, and a modem without
 * framing of its own. Received bytes are cut into Envelopes: those for the system port are
 * answered at once, the others wait in a queue. StartNext hands the next one to its port's line
 * engine and sets a deadline; Advance collects the engine's bytes until a frame is complete or
 * time runs out. Answer wraps either outcome and queues it for TakeDue. Nothing moves by itself:
 * Receive and TakeDue drive all progress with the caller's clock.
 */
#include "sim/gate_device.h"

#include <algorithm>

#include "core/exchange/frame_cutter.h"

namespace zentyl::sim {
namespace {

constexpr std::uint8_t kQuery = 0x80;
constexpr std::uint8_t kSettingAnswer = 0x81;
// A device whose answer began but never completed is given up this long after its deadline.
constexpr std::int64_t kUnfinishedAnswerNs = 1'000'000'000;

// Indexed by the low four bits of a setting's format byte. An entry of 0 leaves the port's speed
// as it was.
constexpr int kSpeeds[16] = {0,     300,   600,   1200,  2400,   4800, 9600, 14400,
                             19200, 28800, 38400, 57600, 115200, 0,    0,    0};

std::vector<ConcentratorConfig> OnPort(const std::vector<ConcentratorConfig>& all, bool can) {
    std::vector<ConcentratorConfig> on;
    for (const ConcentratorConfig& c : all)
        if ((c.line == "port2") == can) on.push_back(c);
    return on;
}

}  // namespace

GateDevice::GateDevice(const std::vector<ConcentratorConfig>& concentrators, DateTime started,
                       WallClock wall, GateOptions options, TraceSink trace)
    : options_(options) {
    for (std::uint8_t number : {GatePortRs485, GatePortCan}) {
        PortLine line;
        line.number = number;
        const auto on = OnPort(concentrators, number == GatePortCan);
        // The first concentrator on a port decides its speed; a port without any keeps the default
        // but still gets an engine, so requests to it end in an empty answer.
        if (!on.empty()) line.speed = on.front().speed;
        line.engine = std::make_unique<LineEngine>(GatePortNames[number], on, started, wall, trace);
        ports_.push_back(std::move(line));
    }
}

// The pointer stays valid because ports_ grows only in the constructor. Null means the gate has no
// such port.
GateDevice::PortLine* GateDevice::FindPort(std::uint8_t port) {
    for (PortLine& line : ports_)
        if (line.number == port) return &line;
    return nullptr;
}

// Drops requests and answers in transit. Port speeds, answer-start times and counters outlive the
// connection.
void GateDevice::Restart() {
    rx_.Clear();
    waiting_.clear();
    current_.reset();
    answer_rx_.Clear();
    out_.clear();
    held_.clear();
}

void GateDevice::Receive(std::int64_t now_ns, const std::uint8_t* data, int count) {
    // Settles a request that has already finished or timed out before the new bytes are looked at.
    Advance(now_ns);
    while (count > 0) {
        const int taken = rx_.Append(data, count);
        data += taken;
        count -= taken;
        FrameArea cut{};
        // One append can complete several Envelopes, so cut until none is left; a partial one
        // stays in rx_ for the next call.
        while (CutFrame(rx_, true, cut)) {
            if (CheckPayloadSum(cut, true))
                HandleEnvelope(now_ns, cut);
            else
                ++counters_.bad_envelopes;
        }
        // A buffer full of bytes that never make an Envelope is garbage.
        if (taken == 0) rx_.Clear();
    }
    StartNext(now_ns);
}

void GateDevice::HandleEnvelope(std::int64_t now_ns, const FrameArea& envelope) {
    // Header fields used here: sequence at offset 3, carried count at 5, port at 7; the carried
    // bytes start at 8.
    const std::uint16_t sequence = ReadLe16(&envelope[3]);
    const int count = ReadLe16(&envelope[5]);
    const std::uint8_t port = envelope[7];
    const std::uint8_t* carried = &envelope[8];
    if (port == GatePortSystem) {
        // Tested before the length, so four carried bytes that begin with 80 are a query, not a
        // setting.
        if (count >= 1 && carried[0] == kQuery) {
            ++counters_.queries;
            const std::uint8_t answer[4] = {kQuery, options_.firmware, options_.signal,
                                            options_.bit_errors};
            Answer(now_ns, sequence, GatePortSystem, answer, 4);
        } else if (count == 4) {
            ++counters_.settings;
            counters_.last_setting.assign(carried, carried + 4);
            if (PortLine* line = FindPort(carried[0])) {
                const int speed = kSpeeds[carried[1] & 0x0F];
                if (speed > 0) line->speed = speed;
                // The low four bits are the value, the next two a power of ten: 0x23 gives 3 * 10
                // * 10 = 300 ms.
                std::int64_t start_ms = carried[2] & 0x0F;
                for (int e = 0; e < ((carried[2] >> 4) & 0x03); ++e)
                    start_ms *= 10;
                line->start_ns = start_ms * 1'000'000;
            }
            // Sent even when FindPort knew no such port; then nothing was changed.
            const std::uint8_t answer[4] = {kSettingAnswer, carried[1], carried[2], carried[3]};
            Answer(now_ns, sequence, GatePortSystem, answer, 4);
        } else {
            Answer(now_ns, sequence, GatePortSystem, carried, 0);
        }
        return;
    }
    Forward forward{sequence, port, Frame{}};
    // The count comes from the sender, so the copy is capped at the size of a frame record.
    std::copy_n(carried, std::min(count, FrameRecordSize), forward.frame.bytes.begin());
    waiting_.push_back(forward);
}

void GateDevice::StartNext(std::int64_t now_ns) {
    // Runs only while no request is in progress. An unknown port is answered empty and the loop
    // goes on, so it can't block the requests behind it.
    while (!current_ && !waiting_.empty()) {
        Forward next = waiting_.front();
        waiting_.pop_front();
        PortLine* line = FindPort(next.port);
        if (line == nullptr) {
            Answer(now_ns, next.sequence, next.port, nullptr, 0);
            continue;
        }
        ++counters_.forwarded;
        const int size = std::min(next.frame.WireSize(), FrameRecordSize);
        line->engine->Receive(now_ns, next.frame.bytes.data(), size, line->speed);
        // The answer-start time counts from the moment the last request byte has left at the
        // port's speed, not from the Envelope's arrival.
        deadline_ns_ = now_ns + ByteTimeNs(line->speed) * size + line->start_ns;
        answer_rx_.Clear();
        current_ = next;
    }
    if (!current_ && waiting_.empty() && !held_.empty()) {
        // Nothing else to answer: the held answer goes alone.
        out_.emplace_back(now_ns, std::move(held_));
        held_.clear();
    }
}

void GateDevice::Advance(std::int64_t now_ns) {
    while (current_) {
        // Needs no null check: StartNext makes a request current only after finding its port.
        PortLine* line = FindPort(current_->port);
        std::vector<std::uint8_t> bytes;
        line->engine->TakeDue(now_ns, bytes);
        answer_rx_.Append(bytes.data(), static_cast<int>(bytes.size()));
        FrameArea cut{};
        const bool complete = CutFrame(answer_rx_, false, cut) && CheckPayloadSum(cut, false);
        if (complete) {
            // Byte 7 of the frame holds its payload length; nine more bytes surround the payload.
            const int size = cut[kFrameOffsetInArea + 7] + 9;
            // Three outcomes: a complete frame is passed on, silence at the deadline or an answer
            // still unfinished a second later becomes an empty answer, and otherwise the request
            // stays current.
            Answer(now_ns, current_->sequence, current_->port, &cut[kFrameOffsetInArea], size);
        } else if ((answer_rx_.Count() == 0 && now_ns >= deadline_ns_) ||
                   now_ns >= deadline_ns_ + kUnfinishedAnswerNs) {
            ++counters_.empty_answers;
            Answer(now_ns, current_->sequence, current_->port, nullptr, 0);
        } else {
            return;
        }
        // Must come before StartNext, which does nothing while a request is current.
        current_.reset();
        StartNext(now_ns);
    }
}

void GateDevice::Answer(std::int64_t at_ns, std::uint16_t sequence, std::uint8_t port,
                        const std::uint8_t* carried, int count) {
    Envelope envelope;
    if (count > 0) std::copy_n(carried, count, envelope.Carried());
    WriteEnvelopeHeader(envelope, sequence, static_cast<std::uint16_t>(count), port);
    SealEnvelope(envelope);
    // An empty answer is its header alone.
    const int size = count == 0 ? HeaderLength : envelope.WireSize();
    std::vector<std::uint8_t> bytes(envelope.bytes.begin(), envelope.bytes.begin() + size);
    // With out_of_order, answers A and B leave as B, A. System answers bypass the pairing.
    if (!options_.out_of_order || port == GatePortSystem) {
        out_.emplace_back(at_ns, std::move(bytes));
    } else if (held_.empty()) {
        held_ = std::move(bytes);
    } else {
        out_.emplace_back(at_ns, std::move(bytes));
        out_.emplace_back(at_ns, std::move(held_));
        // An empty held_ marks the next answer as the first of a new pair.
        held_.clear();
    }
}

void GateDevice::TakeDue(std::int64_t now_ns, std::vector<std::uint8_t>& out) {
    Advance(now_ns);
    StartNext(now_ns);
    // Looking at the front is enough: answers are queued with the current time, so due times rise
    // as long as the caller's clock does.
    while (!out_.empty() && out_.front().first <= now_ns) {
        out.insert(out.end(), out_.front().second.begin(), out_.front().second.end());
        out_.pop_front();
    }
}

std::optional<std::int64_t> GateDevice::NextDue() const {
    std::optional<std::int64_t> due;
    const auto take = [&due](std::int64_t t) { due = due ? std::min(*due, t) : t; };
    if (!out_.empty()) take(out_.front().first);
    if (current_) {
        for (const PortLine& line : ports_) {
            if (line.number != current_->port) continue;
            if (const auto d = line.engine->NextDue()) take(*d);
        }
        // Reports the time limit too, so that a caller sleeping until NextDue wakes up for a
        // silent device. Once a byte has arrived the longer limit applies, as in Advance.
        take(answer_rx_.Count() == 0 ? deadline_ns_ : deadline_ns_ + kUnfinishedAnswerNs);
    }
    return due;
}

std::vector<ConcentratorState> GateDevice::States() const {
    std::vector<ConcentratorState> all;
    for (const PortLine& line : ports_) {
        auto states = line.engine->States();
        all.insert(all.end(), states.begin(), states.end());
    }
    return all;
}

TransparentModem::TransparentModem(const std::vector<ConcentratorConfig>& concentrators,
                                   DateTime started, WallClock wall, TraceSink trace)
    : engine_(std::make_unique<LineEngine>("modem", concentrators, started, wall, trace)) {
    // All bytes use the first concentrator's speed; without concentrators the default stays.
    if (!concentrators.empty()) speed_ = concentrators.front().speed;
}

void TransparentModem::Receive(std::int64_t now_ns, const std::uint8_t* data, int count) {
    engine_->Receive(now_ns, data, count, speed_);
}

void TransparentModem::TakeDue(std::int64_t now_ns, std::vector<std::uint8_t>& out) {
    engine_->TakeDue(now_ns, out);
}

}  // namespace zentyl::sim
