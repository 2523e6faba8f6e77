#pragma once
// The Conveyor: the one request pipeline. A protocol builds a sealed Frame and queues it with
// EnqueueRequest, naming its answer handler; a channel session then calls RunConveyor, which
// sends the requests over the open channel, cuts and checks the answers, pairs each with its
// request, calls the handlers, retries once on timeout and counts errors.
//
// Typical exchange with one concentrator on an open channel:
//     conveyor.ResetConveyor();
//     conveyor.MaxErrors = 3;
//     conveyor.EnqueueRequest(&node, handler, frame, 200, true);   // any number of these
//     conveyor.RunConveyor(1, 1);                                  // one request in flight
//
// Channel: each run goes over the link the channel's exchange is using (ChannelLink::InUse);
// with no line open nothing is written or read and the requests run into their timeouts.
#include <array>
#include <cstdint>
#include <string>

#include "core/exchange/carrier_watch.h"
#include "core/exchange/channel_link.h"
#include "core/exchange/channel_session.h"
#include "core/exchange/frame.h"
#include "core/exchange/receive_buffer.h"
#include "core/exchange/record_array.h"
#include "core/exchange/request_record.h"
#include "core/log/run_log.h"
#include "core/platform/clock.h"
#include "core/platform/pump.h"

namespace zentyl {

class Conveyor {
  public:
    // The pump should wait on the same ChannelLink.
    Conveyor(RunLog& log, ByteCounters& counters, Clock& clock, Pump& pump, ChannelLink& link,
             ChannelSession& session)
        : log_(log),
          counters_(counters),
          clock_(clock),
          pump_(pump),
          link_(link),
          session_(session) {}
    Conveyor(const Conveyor&) = delete;
    Conveyor& operator=(const Conveyor&) = delete;

    // Queues one request whose Frame is already sealed. In gate mode it is wrapped in an
    // Envelope with the session's Sequence and GatePort. The request gets two attempts; the
    // session's Sequence grows by one in either mode. timeout_ms counts from each send.
    void EnqueueRequest(TNode* node, AnswerHandler handler, const Frame& frame,
                        std::int64_t timeout_ms, bool expect_answer);

    // Appends a record the caller built itself, as it is, to PendingQueue: the gate's own
    // commands carry their Envelope in the frame area and choose Attempts, ExpectAnswer, Match
    // (MatchEnvelope) and the image themselves. The caller advances the session's Sequence.
    void AddRequest(RequestRecord request) { pending_.Add(std::move(request)); }

    // Drives the queues until PendingQueue and ActiveQueue are both empty (at least one pass).
    // At most initial_pool requests are in flight until more than initial_pool answers have
    // been accepted (GoodAnswerCount), then later_pool. A pool of -1 admits nothing in the
    // first pass. Throws ETooManyErrors (ErrorCount reached MaxErrors, or the channel the run
    // started on vanished: unplugged device, closed connection; an error line is logged
    // first), ECancelledByUser, ENoCarrier, and in gate mode ECancelledByGlobalTimeout /
    // ECancelledByLocalTimeout. Whatever is still queued stays queued.
    void RunConveyor(int initial_pool, int later_pool);

    // Empties the three queues, the counters and the receive buffer, and discards the serial
    // port's input. Sequence number, byte totals and the session are kept.
    void ResetConveyor();

    // The interruptible wait (see Pump).
    void PumpWait(int ms) { pump_.PumpWait(ms); }

    // Reads up to max bytes already waiting at the serial port, counts them and feeds them to
    // the carrier watch (throws ENoCarrier on "NO CARRIER\r\n", even split over reads).
    // Throws ETooManyErrors after logging when the port device has vanished.
    int ReadComPort(std::uint8_t* destination, int max);
    // Writes to the serial port (the GSM terminal's AT lines) and counts the bytes sent; the
    // count written, -1 when the port failed.
    int WriteComPort(const std::uint8_t* bytes, int count);

    // Counters of the current exchange; handlers count their bad and accepted answers here.
    int ErrorCount = 0;
    int GoodAnswerCount = 0;
    int MaxErrors = 0;

    const TRecordArray<RequestRecord>& PendingQueue() const { return pending_; }
    // The request EnqueueRequest queued last, for a protocol that refines its match routine
    // or its log image right after queueing it.
    RequestRecord& LastQueued() { return pending_.At(pending_.Count() - 1); }
    const TRecordArray<RequestRecord>& ActiveQueue() const { return active_; }
    const TRecordArray<AnswerRecord>& AnswerQueue() const { return answers_; }
    const ReceiveBuffer& Received() const { return buffer_; }
    int CurrentPool() const { return current_pool_; }
    ChannelSession& Session() { return session_; }
    SerialPort& ComPort() { return link_.ComPort(); }
    TcpClient& Tcp() { return link_.Tcp(); }
    ChannelLink& Link() { return link_; }
    RunLog& Log() { return log_; }
    Clock& GetClock() { return clock_; }

  private:
    bool CanAdmit() const;
    void Admit();
    void SendNew();
    void Receive();
    void CheckChannel();
    void CutAnswers();
    void MatchAnswers();
    bool MatchOne();
    void ExpireRequests();
    void CheckSessionLimits();
    void WriteToChannel(const RequestRecord& request);
    int ReadLink(ByteLink& link, std::uint8_t* destination, int max);
    [[noreturn]] void ChannelLost(const std::string& what);

    RunLog& log_;
    ByteCounters& counters_;
    Clock& clock_;
    Pump& pump_;
    ChannelLink& link_;
    ChannelSession& session_;

    TRecordArray<RequestRecord> pending_;
    TRecordArray<RequestRecord> active_;
    TRecordArray<AnswerRecord> answers_;
    int current_pool_ = 0;
    ByteLink* in_use_ = nullptr;  // the link the current run started on
    ReceiveBuffer buffer_;
    FrameArea cut_{};
    std::array<std::uint8_t, ReceiveBuffer::Capacity> scratch_{};
    CarrierWatch carrier_watch_;  // survives exchanges, as the modem line does
};

}  // namespace zentyl
