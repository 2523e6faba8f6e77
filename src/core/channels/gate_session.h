#pragma once
// The gate's own exchange: its state query and the setting of one of its ports (port 0,
// SYSTEM, carried in an Envelope). Shared by the GSM gates and the GPRS/TCP gates.
#include <cstdint>
#include <string>

#include "core/exchange/request_record.h"

namespace zentyl {

class Conveyor;
class RunLog;
class TNode;

// The line parameters of one gate port, as wanted now or as last confirmed by a gate.
struct GatePortSettings {
    std::string Number;   // copied from the channel session, at most 255 characters
    std::string Ip;       // likewise
    std::string TcpPort;  // likewise
    int GatePort = 0;
    std::uint8_t SpeedCode = 0;
    int StartExponent = 0;
    int StartMantissa = 0;
    int EndBytes = 0;
    bool operator==(const GatePortSettings&) const = default;
};

// The port settings of a run. A setting counts as sent only once the gate has confirmed it
// (0x81 answer): a setting that was lost on the way is sent again before the next
// concentrator. The run driver clears this at the start of every run, so the first setting
// of a run is always sent.
struct GateSettingsState {
    GatePortSettings Wanted;
    GatePortSettings LastSent;  // confirmed by the gate
    bool HasLastSent = false;
    GatePortSettings Pending;  // queued, waiting for the gate's confirmation
    bool HasPending = false;
    void Clear() { *this = GateSettingsState{}; }
};

// What the gate's exchange works with.
struct GateContext {
    Conveyor& conveyor;
    GateSettingsState& settings;
};

// Gate speed codes 1..12 → bits per second as text; codes 0 and 13..15 have none ("").
std::string GateSpeedText(int code);
// Signal code of a gate's query answer → level in dBm.
int GateSignalDbm(int code);

// The answer-start byte of a port setting for a concentrator's MAXIDLE (milliseconds):
// mantissa x 10^exponent, mantissa in bits 0-3, exponent in bits 4-5. Values the byte cannot
// express (below 1 ms, above 15000 ms) are clamped; clamped reports whether that happened.
struct AnswerStart {
    int Exponent = 0;
    int Mantissa = 0;
    bool Clamped = false;
    std::uint8_t Byte() const { return static_cast<std::uint8_t>(Exponent * 16 + Mantissa); }
    int Milliseconds() const;
};
AnswerStart EncodeAnswerStart(std::int64_t ms);

// Queues the gate's state query (sequence number of the session, then advanced). The gate's
// silence produces only the NoAnswer info line.
void QueueGateQuery(GateContext& ctx, TNode& channel, std::int64_t timeout_ms);

// Queues the setting of the session's gate port for this concentrator (BAUDRATE, MAXIDLE of
// the concentrator; the session's PAUSE), unless the gate already confirmed the same setting:
// then logs "Настройки порта шлюза не изменились." and queues nothing.
void QueueGatePortSetup(GateContext& ctx, TNode& concentrator, std::int64_t timeout_ms);

// The answer handler of both gate commands: logs what the gate reported. Stores nothing in
// the object tree and counts neither errors nor good answers; a 0x81 answer confirms the
// setting that was queued.
void HandleGateAnswer(GateContext& ctx, RequestRecord& record);

// The first exchange of a connected gate or modem: in gate mode the state query, with the
// channel's MAXERRORS and one request in flight; for a modem an empty exchange.
void GateSession(GateContext& ctx, TNode& channel);

}  // namespace zentyl
