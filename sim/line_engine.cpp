/*
 * Turns bytes written by the client into answer bytes with a due time. Receive passes a write to
 * the ports set to the client's speed, Hear cuts it into frames and works out when each one was
 * complete, and Serve lets the device answer and queues the result in tx_. TakeDue drains that
 * queue as the caller's time advances. Each port has its own receive buffer and receive timing,
 * but all ports share one transmit queue, so two answers never overlap on the line.
 */
#include "sim/line_engine.h"

#include <algorithm>

#include "core/exchange/frame_cutter.h"
#include "sim/plc1_codes.h"

namespace zentyl::sim {

std::string TraceImage(const Frame& request) {
    std::string image = FrameImage(request);
    if (request.Command() != kSetPassword && request.Command() != kSetPtEnable) return image;
    // Groups: CRC-HEADER-PAYLOAD-SUM; keep the command byte of the payload.
    const std::size_t start = image.find('-', image.find('-') + 1) + 1;
    const std::size_t end = image.rfind('-');
    // Skipping two characters keeps the command byte readable, and stopping at the last dash
    // leaves the sum as it is.
    for (std::size_t i = start + 2; i < end; ++i)
        image[i] = '*';
    return image;
}

LineEngine::Port::Port(const ConcentratorConfig& c, DateTime started)
    : faults(c.faults, c.maxidle_ms) {
    if (c.generation == Generation::PlcII) {
        device = std::make_unique<Plc2Concentrator>(c, started);
    } else {
        device = std::make_unique<Concentrator>(c, started);
    }
}

// Ten bits at 9600 take 10,000,000,000 / 9600 = 1,041,666 ns, rounded down. A speed of zero or
// less gives 0, so bytes then take no time and nothing is divided by zero.
std::int64_t ByteTimeNs(int speed) {
    return speed > 0 ? 10'000'000'000LL / speed : 0;
}

LineEngine::LineEngine(std::string name, const std::vector<ConcentratorConfig>& concentrators,
                       DateTime started, WallClock wall, TraceSink trace)
    : name_(std::move(name)), wall_(std::move(wall)), trace_(std::move(trace)) {
    // The configured order becomes the port index, which FirstOfKind depends on.
    for (const ConcentratorConfig& c : concentrators) {
        ports_.push_back(std::make_unique<Port>(c, started));
    }
}

bool LineEngine::GeneralOwned(std::uint16_t general) const {
    return std::any_of(ports_.begin(), ports_.end(),
                       [&](const auto& p) { return p->device->Address() == general; });
}

// Of several ports with the same general address, only the one with the lowest index gets true:
// general addresses A, B, A give true, true, false.
bool LineEngine::FirstOfKind(std::size_t index) const {
    const std::uint16_t general = ports_[index]->device->GeneralAddress();
    for (std::size_t i = 0; i < index; ++i) {
        if (ports_[i]->device->GeneralAddress() == general) return false;
    }
    return true;
}

void LineEngine::Receive(std::int64_t now_ns, const std::uint8_t* data, int count,
                         int client_speed) {
    if (count <= 0) return;
    counters_.bytes_received += count;
    bool heard = false;
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        // A UART set to another speed makes nothing of these bytes.
        if (ports_[i]->device->Speed() != client_speed) continue;
        heard = true;
        Hear(i, now_ns, data, count);
    }
    // Counted once per write, and only if no port at all was set to the client's speed.
    if (!heard) counters_.bytes_unheard += count;
}

void LineEngine::Hear(std::size_t index, std::int64_t now_ns, const std::uint8_t* data, int count) {
    Port& port = *ports_[index];
    const std::int64_t byte_ns = ByteTimeNs(port.device->Speed());
    // A write that comes while earlier bytes are still on the wire queues behind them. At 9600,
    // ten bytes at 0 ms end at about 10.4 ms, so ten more written at 1 ms end at about 20.8 ms.
    const std::int64_t start = std::max(now_ns, port.rx_free_ns);
    const std::int64_t end = start + count * byte_ns;
    port.rx_free_ns = end;
    FrameArea cut{};
    int offset = 0;
    while (offset < count) {
        // The buffer may take only part of the write, so frames are cut out between appends to
        // make room for the rest.
        offset += port.rx.Append(data + offset, count - offset);
        while (CutFrame(port.rx, false, cut)) {
            // The bytes still buffered arrived after this frame's last one.
            const int later = std::min(port.rx.Count() + (count - offset), count);
            if (!CheckPayloadSum(cut, false)) continue;  // a damaged request is not understood
            Frame request;
            std::copy_n(cut.begin() + kFrameOffsetInArea, FrameRecordSize, request.bytes.begin());
            // If 30 bytes were written and the frame ended with the 12th, later is 18 and the
            // request was complete 18 byte times before the end of the write.
            Serve(index, request, end - later * byte_ns);
        }
        // With a full buffer and no frame to cut, Append could take nothing more and the loop
        // would not end; dropping a byte keeps it moving.
        if (port.rx.Room() == 0) port.rx.DropFront(1);  // cannot happen with a real cutter
    }
}

void LineEngine::Serve(std::size_t index, const Frame& request, std::int64_t complete_ns) {
    Port& port = *ports_[index];
    SimDevice& device = *port.device;
    const std::uint16_t receiver = request.Receiver();
    const DateTime now = wall_ ? wall_() : DateTime();
    if (device.ServesMeter(receiver)) {
        device.HandleMeterFrame(request, now);
        if (trace_) trace_(name_ + " <- " + TraceImage(request) + " (to a meter, no answer)");
        return;
    }
    if (!device.Takes(receiver, FirstOfKind(index), GeneralOwned(device.GeneralAddress()))) {
        return;
    }
    // Address and speed are read before Handle, so a request that changes them is still answered
    // with the old ones.
    const std::uint16_t sender = device.Address();
    const std::int64_t byte_ns = ByteTimeNs(device.Speed());  // a new speed applies afterwards
    auto payload = device.Handle(request, now);
    std::optional<Delivery> delivery;
    // The fault plan is consulted only when the device has an answer; either step can leave
    // delivery empty, which is traced but not counted as answered.
    if (payload) delivery = port.faults.Apply(request.Command(), std::move(*payload), sender);
    if (trace_) {
        trace_(name_ + " <- " + TraceImage(request) +
               (delivery ? " -> " + std::to_string(delivery->bytes.size()) + " bytes"
                         : std::string(" -> no answer")));
    }
    if (!delivery) return;
    ++counters_.frames_answered;
    const std::int64_t latency_ns =
        static_cast<std::int64_t>(device.Config().latency_ms) * 1'000'000 +
        delivery->extra_delay_ns;
    // The answer starts after the latency or when the previous answer has left the wire, whichever
    // is later. This also keeps tx_ sorted by time, which TakeDue and NextDue need because they
    // look only at the front.
    const std::int64_t start = std::max(complete_ns + latency_ns, tx_free_ns_);
    const auto& bytes = delivery->bytes;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // With vanish_after 3, bytes 0 to 2 are queued and the marker falls due together with byte
        // 2, right behind it.
        if (delivery->vanish_after == static_cast<int>(k)) {
            tx_.push_back({start + static_cast<std::int64_t>(k) * byte_ns, 0, true, false});
            break;
        }
        tx_.push_back({start + static_cast<std::int64_t>(k + 1) * byte_ns, bytes[k], false,
                       k + 1 == bytes.size()});
    }
    // Answers leave one after the other: one queued late holds back those behind it.
    tx_free_ns_ = start + static_cast<std::int64_t>(bytes.size()) * byte_ns;
}

bool LineEngine::TakeDue(std::int64_t now_ns, std::vector<std::uint8_t>& out) {
    while (!tx_.empty() && tx_.front().at_ns <= now_ns) {
        const Scheduled s = tx_.front();
        tx_.pop_front();
        if (s.vanish) {
            // Everything still queued goes with the line, including answers to later requests.
            tx_.clear();
            return true;
        }
        out.push_back(s.byte);
        ++counters_.bytes_sent;
        // Only the final byte counts: due at 5.0 ms and collected at 5.4 ms, it adds 400,000 ns.
        // An answer cut short by a vanish has no such byte and adds nothing.
        if (s.last) counters_.answer_lateness_ns += now_ns - s.at_ns;
    }
    return false;
}

std::optional<std::int64_t> LineEngine::NextDue() const {
    if (tx_.empty()) return std::nullopt;
    return tx_.front().at_ns;
}

std::vector<ConcentratorState> LineEngine::States() const {
    std::vector<ConcentratorState> states;
    for (const auto& p : ports_) {
        // Ports with another kind of device are skipped, so a position in the result need not be
        // the port's index.
        if (const auto* c = dynamic_cast<const Concentrator*>(p->device.get())) {
            states.push_back(c->State());
        }
    }
    return states;
}

std::vector<Plc2State> LineEngine::Plc2States() const {
    std::vector<Plc2State> states;
    for (const auto& p : ports_) {
        if (const auto* c = dynamic_cast<const Plc2Concentrator*>(p->device.get())) {
            states.push_back(c->State());
        }
    }
    return states;
}

}  // namespace zentyl::sim
