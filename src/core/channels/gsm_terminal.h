#pragma once
// The GSM terminal: an AT-command modem on a serial port of the computer that dials the GSM
// gates and modems below it. This is the AT dialogue and the dial loop; what runs over a
// connected call is handed in as the call exchange.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/channels/local_port.h"
#include "core/platform/date_time.h"

namespace zentyl {

class Conveyor;
class TNode;

// What runs over a connected call to one GSM_GATE or GSM_MODEM (the gate's own exchange, then
// its concentrators). It raises the Conveyor's exceptions; the dial loop handles the call
// limits and "NO CARRIER" and redials.
using GsmCallExchange = std::function<void(TNode& channel)>;

struct GsmContext {
    Conveyor& conveyor;
    PortState& ports;
    // Monotonic milliseconds of the conveyor's clock when the current call was connected; 0
    // while there is no call. The window's status bar reads it during a run.
    std::atomic<std::int64_t>& CallStart;
    // Total of the run's call durations (each rounded up by the 3 seconds of connecting).
    DateTime& GsmDuration;
    GsmCallExchange exchange;
};

// One reply of the terminal: whether any byte came, and the text up to its first zero byte.
struct AtReply {
    bool ok = false;
    std::string text;
};

// Longest reply kept by the readers; the rest of a longer one is read and dropped.
inline constexpr int kAtReplyCapacity = 1023;
inline constexpr int kShortReplyCapacity = 255;

// Writes the text and one CR; counts the bytes sent.
void SendAtLine(Conveyor& conveyor, std::string_view text);
// Writes the text alone (the escape sequence).
void SendRaw(Conveyor& conveyor, std::string_view text);
// Collects one reply: first byte within 2 s, ended by the second empty 100 ms poll after it.
// With pump the waits go through PumpWait (Stop is seen), else plain sleeps. "NO CARRIER"
// raises ENoCarrier, unless carrier_ends_reply: then it ends the reply, which is returned with
// that text.
AtReply ReadAtReply(Conveyor& conveyor, bool pump, bool carrier_ends_reply = false);
// The same with a 500 ms first-byte wait and a 255-byte buffer, always pumping.
AtReply ReadShortReply(Conveyor& conveyor);
// Waits for "CONNECT" (ok true) or "BUSY" (ok false), up to max_dial ms of silence; raises
// EDialTimeIsOver when neither came.
AtReply WaitDialResult(Conveyor& conveyor, std::int64_t max_dial);

// The terminal's text as a protocol line: line breaks at its ends dropped, those inside it as
// one blank, every other control byte and every byte outside ASCII as ".".
std::string ModemText(std::string_view reply);
// The registration status of an AT+CREG? reply (second field after "+CREG:"); 0 when absent.
int ParseCregStatus(std::string_view reply);
// The rssi of an AT+CSQ reply; 99 (unknown) when absent or unreadable.
int ParseCsqRssi(std::string_view reply);
// The number as dialled: without its "-" and "=".
std::string DialDigits(std::string_view number);
// The speeds the terminal is searched at: only BAUDRATE when it names a known speed, else
// 9600 up to 115200.
std::vector<std::string> GsmSpeedRange(std::string_view baudrate);

// Ends the current call: waits out MINTIME (a stop cuts only this wait short), sends the
// terminal's CANCEL ("+++" then ATH, or a DTR pulse) and adds the call's duration.
void HangUp(GsmContext& ctx, const TNode& terminal, const std::string& number);

// The status bar's call time: "GSM: " and the time since the call was connected; empty while
// there is no call (call_start 0).
std::string GsmCallTimeText(std::int64_t call_start_ms, std::int64_t now_ms);

// Serves every GSM_TERMINAL child of root in order: search, initialisation, registration and
// signal checks, then for each GSM_GATE / GSM_MODEM child up to ATTEMPTS calls with the call
// exchange in between. The terminal's port is closed at the end, whatever happened.
void RunGsmTerminalChannels(GsmContext& ctx, TNode& root);

}  // namespace zentyl
