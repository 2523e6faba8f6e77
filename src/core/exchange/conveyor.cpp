#include "core/exchange/conveyor.h"

#include <algorithm>

#include "core/exchange/frame_cutter.h"
#include "core/exchange/session_errors.h"

namespace zentyl {

void Conveyor::EnqueueRequest(TNode* node, AnswerHandler handler, const Frame& frame,
                              std::int64_t timeout_ms, bool expect_answer) {
    RequestRecord request;
    if (session_.GateMode) {
        const Envelope envelope =
            WrapFrame(frame, session_.Sequence, static_cast<std::uint8_t>(session_.GatePort));
        std::copy(envelope.bytes.begin(), envelope.bytes.end(), request.frame.begin());
        request.Match = MatchEnvelope;
    } else {
        std::copy(frame.bytes.begin(), frame.bytes.end(),
                  request.frame.begin() + kFrameOffsetInArea);
        request.Match = MatchFrame;
    }
    request.Attempts = 2;
    request.Timeout = timeout_ms;
    request.ExpectAnswer = expect_answer;
    request.Node = node;
    request.Handler = std::move(handler);
    request.FrameImage = FrameImage(frame).substr(0, MaxFrameImageLength);
    pending_.Add(std::move(request));
    ++session_.Sequence;
}

void Conveyor::ResetConveyor() {
    pending_.Clear();
    active_.Clear();
    answers_.Clear();
    ErrorCount = 0;
    GoodAnswerCount = 0;
    buffer_.Clear();
    SerialPort& port = link_.ComPort();
    if (port.IsOpen()) port.PurgeInput();
}

void Conveyor::RunConveyor(int initial_pool, int later_pool) {
    current_pool_ = std::min(initial_pool, pending_.Count());
    in_use_ = link_.InUse();
    do {
        // Wait for the line only when nothing can be sent right away; a request that can be
        // admitted goes out at once instead of after a fixed poll period.
        pump_.PumpWait(CanAdmit() ? 0 : 10);
        Admit();
        SendNew();
        Receive();
        CutAnswers();
        MatchAnswers();  // answers that arrived just before the line went are still handled
        CheckChannel();
        answers_.Clear();  // answers nobody claimed are lost
        ExpireRequests();
        CheckSessionLimits();
        if (GoodAnswerCount > initial_pool) current_pool_ = later_pool;
        // A pool below 1 after the first pass could never admit anything again and the loop
        // would spin until Stop; let at least one request through.
        current_pool_ = std::max(current_pool_, 1);
        if (ErrorCount >= MaxErrors) throw ETooManyErrors();
    } while (!pending_.Empty() || !active_.Empty());
}

bool Conveyor::CanAdmit() const {
    return active_.Count() < current_pool_ && !pending_.Empty();
}

void Conveyor::Admit() {
    RequestRecord request;
    while (active_.Count() < current_pool_ && pending_.Get(0, request)) {
        pending_.Delete(0);
        request.SentAt.reset();
        active_.Add(std::move(request));
    }
}

void Conveyor::SendNew() {
    for (int i = 0; i < active_.Count(); ++i) {
        RequestRecord& request = active_.At(i);
        if (request.SentAt) continue;
        WriteToChannel(request);
        request.SentAt = clock_.MonotonicMs();  // also when nothing could be written
    }
}

void Conveyor::WriteToChannel(const RequestRecord& request) {
    const std::uint8_t* bytes;
    int count;
    if (session_.GateMode) {
        bytes = request.frame.data();
        count = std::min<int>(ReadLe16(&request.frame[5]), MaxCarried) + 9;
    } else {
        bytes = request.frame.data() + kFrameOffsetInArea;
        count = request.frame[kFrameOffsetInArea + 7] + 9;
    }
    if (in_use_ == nullptr) return;
    const int written = in_use_->Write(bytes, count);
    if (written < 0 && in_use_->Lost()) ChannelLost(in_use_->ErrorText());
    if (written > 0) counters_.TotalSent += written;
}

int Conveyor::ReadComPort(std::uint8_t* destination, int max) {
    return ReadLink(link_.SerialLine(), destination, max);
}

int Conveyor::WriteComPort(const std::uint8_t* bytes, int count) {
    const int written = link_.SerialLine().Write(bytes, count);
    if (written > 0) counters_.TotalSent += written;
    return written;
}

int Conveyor::ReadLink(ByteLink& link, std::uint8_t* destination, int max) {
    const int count = link.Read(destination, max);
    if (count < 0) {
        if (link.Lost()) ChannelLost(link.ErrorText());
        return 0;
    }
    counters_.TotalReceived += count;
    if (link_.MayCarryModemText(link)) carrier_watch_.Feed(destination, count);
    return count;
}

void Conveyor::Receive() {
    const int room = buffer_.Room();
    if (room == 0 || in_use_ == nullptr) return;
    const int count = ReadLink(*in_use_, scratch_.data(), room);
    if (count > 0) {
        session_.LastReceive = clock_.MonotonicMs();
        buffer_.Append(scratch_.data(), count);
    }
}

// The link the run began on went away under us (a wait or a read saw the device or the peer
// vanish).
void Conveyor::CheckChannel() {
    if (in_use_ != nullptr && in_use_->Lost()) ChannelLost(in_use_->ErrorText());
}

void Conveyor::CutAnswers() {
    while (CutFrame(buffer_, session_.GateMode, cut_)) {
        if (!CheckPayloadSum(cut_, session_.GateMode)) break;  // dropped; its request times out
        answers_.Add(AnswerRecord{cut_});
    }
}

void Conveyor::MatchAnswers() {
    while (MatchOne()) {
    }
}

// Finds the first answer, in queue order, that some active request claims (requests tried in
// queue order), removes both and runs the handler. Returns false when nothing matched.
bool Conveyor::MatchOne() {
    for (int a = 0; a < answers_.Count(); ++a) {
        for (int r = 0; r < active_.Count(); ++r) {
            RequestRecord& candidate = active_.At(r);
            candidate.answer = answers_[a].frame;
            if (!candidate.Match || !candidate.Match(candidate)) continue;
            RequestRecord request = std::move(candidate);
            answers_.Delete(a);
            active_.Delete(r);
            if (request.Handler) request.Handler(request);
            return true;
        }
    }
    return false;
}

void Conveyor::ExpireRequests() {
    const std::int64_t now = clock_.MonotonicMs();
    for (int i = active_.Count() - 1; i >= 0; --i) {
        RequestRecord& request = active_.At(i);
        if (!request.SentAt || now - *request.SentAt <= request.Timeout) continue;
        --request.Attempts;
        if (!request.ExpectAnswer) {
            log_.LogMessage("Запрос типа 'NoAnswer' '" + request.FrameImage + "', нет ответа, OK.",
                            LogInfo);
        } else {
            log_.LogMessage("Время ожидания ответа истекло.", LogError);
            ++ErrorCount;
            if (request.Attempts > 0)
                pending_.Add(request);
            else
                log_.LogMessage("Запрос удалён из очереди.", LogError);
        }
        active_.Delete(i);
    }
}

void Conveyor::CheckSessionLimits() {
    if (!session_.GateMode) return;
    const std::int64_t now = clock_.MonotonicMs();
    if (now - session_.SessionStart > session_.MaxTime) throw ECancelledByGlobalTimeout();
    if (now - session_.LastReceive > session_.MaxIdle) throw ECancelledByLocalTimeout();
}

void Conveyor::ChannelLost(const std::string& what) {
    in_use_ = nullptr;
    std::string text = "Связь с устройством потеряна, обмен прерван.";
    if (!what.empty()) text += " (" + what + ")";
    log_.LogMessage(text, LogError);
    throw ETooManyErrors();
}

}  // namespace zentyl
