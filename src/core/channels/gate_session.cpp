/*
 * Talks to the gate itself: a command is framed for port 0, queued on the conveyor, and its answer
 * comes back through HandleGateAnswer, which logs it. A port setup passes through three stages in
 * the settings state: Wanted when computed, Pending when queued, LastSent when the gate's answer
 * confirms it. A setup equal to LastSent is not queued again. The queuing functions leave running
 * the conveyor to their caller; GateSession does both for the query.
 */
#include "core/channels/gate_session.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "core/exchange/conveyor.h"
#include "core/exchange/frame.h"
#include "core/log/run_log.h"
#include "core/model/node.h"

namespace zentyl {
namespace {

constexpr std::uint8_t kQueryCommand = 0x80;
constexpr std::uint8_t kSettingAnswer = 0x81;
constexpr int kDefaultSpeedCode = 10;  // 38400
// Texts copied into the settings are kept to the length the gate's records hold.
constexpr std::size_t kMaxSettingText = 255;

// The index is the four-bit speed code, so sixteen entries cover every value that format & 0x0F
// can take.
constexpr std::array<const char*, 16> kGateSpeeds = {
    "",      "300",   "600",   "1200",  "2400",   "4800", "9600", "14400",
    "19200", "28800", "38400", "57600", "115200", "",     "",     ""};

std::string Cut(const std::string& text) {
    return text.substr(0, std::min(text.size(), kMaxSettingText));
}

std::string PortName(int port) {
    // Ports beyond the name table are shown by number.
    if (port >= 0 && port < static_cast<int>(GatePortNames.size())) return GatePortNames[port];
    return std::to_string(port);
}

// A request to the gate itself: its Envelope for port 0 is built here, not by the Conveyor.
void QueueGateCommand(GateContext& ctx, TNode& node, const std::uint8_t* carried, int count,
                      std::int64_t timeout_ms, bool expect_answer) {
    ChannelSession& session = ctx.conveyor.Session();
    Envelope envelope;
    // The bytes are copied, so callers may pass a local buffer. Sealing comes last, once both body
    // and header are in place.
    std::copy(carried, carried + count, envelope.Carried());
    WriteEnvelopeHeader(envelope, session.Sequence, static_cast<std::uint16_t>(count),
                        GatePortSystem);
    SealEnvelope(envelope);
    RequestRecord request;
    std::copy(envelope.bytes.begin(), envelope.bytes.end(), request.frame.begin());
    request.Attempts = 1;
    request.SentAt.reset();
    request.Timeout = timeout_ms;
    request.ExpectAnswer = expect_answer;
    request.Node = &node;
    request.Match = MatchEnvelope;
    // The handler runs after this function has returned and holds a bare pointer, so the context
    // must outlive the queued request.
    GateContext* context = &ctx;
    request.Handler = [context](RequestRecord& r) { HandleGateAnswer(*context, r); };
    ctx.conveyor.AddRequest(std::move(request));
    // Advanced after the envelope has taken its number, so the next request gets a different one.
    ++session.Sequence;
}

// Reads carried[1] to carried[3]; the caller has checked that at least four bytes arrived.
void LogQueryAnswer(RunLog& log, const std::uint8_t* carried) {
    log.LogMessage(" ", LogInfo);
    log.LogMessage("Параметры GSM-шлюза:", LogInfo);
    log.LogMessage("  Номер версии прошивки: " + std::to_string(carried[1]) + ".", LogInfo);
    log.LogMessage("  Уровень GSM-сигнала: " + std::to_string(GateSignalDbm(carried[2])) + " дБм.",
                   LogInfo);
    log.LogMessage("  Условный уровень битовых ошибок: " + std::to_string(carried[3]) + ".",
                   LogInfo);
}

void LogSettingAnswer(RunLog& log, const std::uint8_t* carried) {
    // Bits 0-3 are the speed code, bit 4 means 8 data bits, bit 5 two stop bits, bit 6 even
    // parity, bit 7 parity on. 0x1A reads as 38400, 8 bits, one stop bit, no parity.
    const std::uint8_t format = carried[1];
    const std::uint8_t start = carried[2];
    const std::uint8_t end = carried[3];
    // The low four bits are multiplied by a power of ten from bits 4-5: 0x32 gives 2 x 1000 = 2000
    // ms.
    const double start_ms = (start & 0x0F) * std::pow(10.0, (start >> 4) & 0x03);
    char start_text[64];
    std::snprintf(start_text, sizeof start_text, "%.0f", start_ms);
    log.LogMessage(" ", LogInfo);
    log.LogMessage("Параметры порта RS-485 GSM-шлюза установлены:", LogInfo);
    log.LogMessage("  Скорость обмена: " + GateSpeedText(format & 0x0F) + ".", LogInfo);
    log.LogMessage(std::string("  Длина символа: ") + ((format & 0x10) ? "8" : "7") + " бит.",
                   LogInfo);
    log.LogMessage(std::string("  Число стоп-битов: ") + ((format & 0x20) ? "2" : "1") + ".",
                   LogInfo);
    log.LogMessage(std::string("  Тайм-аут ожидания начала ответа: ") + start_text + " мс.",
                   LogInfo);
    log.LogMessage("  Тайм-аут завершения ответа: " + std::to_string(end) + " байт.", LogInfo);
    // Bit 6 has a meaning only while bit 7 switches the parity check on.
    if (format & 0x80) {
        log.LogMessage(
            std::string("  Чётность: проверяется.") +
                ((format & 0x40) ? " Проверка на чётность." : " Проверка на нечётность."),
            LogInfo);
    } else {
        log.LogMessage("  Чётность: не проверяется.", LogInfo);
    }
    log.LogMessage(" ", LogInfo);
}

}  // namespace

std::string GateSpeedText(int code) {
    if (code < 0 || code >= static_cast<int>(kGateSpeeds.size())) return "";
    return kGateSpeeds[static_cast<std::size_t>(code)];
}

// One code step is 2 dBm: code 15 gives 2 * 15 - 113 = -83. Codes 0, 1 and 31 lie on the same
// line. A code outside 0..31 returns 0, which no code inside the range yields.
int GateSignalDbm(int code) {
    if (code == 0) return -113;
    if (code == 1) return -111;
    if (code >= 2 && code <= 30) return 2 * code - 113;
    if (code == 31) return -51;
    return 0;
}

int AnswerStart::Milliseconds() const {
    // Whole-number steps keep the result exact: mantissa 15 with exponent 3 gives 15000.
    int ms = Mantissa;
    for (int i = 0; i < Exponent; ++i)
        ms *= 10;
    return ms;
}

AnswerStart EncodeAnswerStart(std::int64_t ms) {
    AnswerStart a;
    if (ms < 1) {
        // Nothing below one millisecond can be expressed.
        a.Exponent = 0;
        // A mantissa of 0 would mean no wait at all, so the shortest expressible time, 1 ms, is
        // used.
        a.Mantissa = 1;
        a.Clamped = true;
        return a;
    }
    // The exponent has two bits: from 10 s on the mantissa carries the rest (at most 15).
    std::int64_t scale = 1;
    // Takes the largest scale that leaves a mantissa of at least 1. For 200 ms the scale reaches
    // 100 and the exponent 2, so the mantissa is 2 and the byte 0x22.
    while (a.Exponent < 3 && ms >= scale * 10) {
        scale *= 10;
        ++a.Exponent;
    }
    // Halves go to the even neighbour (the rounding mode of nearbyint).
    const long long mantissa =
        std::llround(std::nearbyint(static_cast<double>(ms) / static_cast<double>(scale)));
    // 30000 ms gives mantissa 30 at scale 1000 and is cut to 15, that is 15000 ms. Rounding alone
    // does not count as clamping: 250 ms becomes 2 x 100 with Clamped false.
    a.Mantissa = static_cast<int>(std::min<long long>(mantissa, 15));
    a.Clamped = mantissa > 15;
    return a;
}

void QueueGateQuery(GateContext& ctx, TNode& channel, std::int64_t timeout_ms) {
    const std::uint8_t query = kQueryCommand;
    QueueGateCommand(ctx, channel, &query, 1, timeout_ms, false);
}

void QueueGatePortSetup(GateContext& ctx, TNode& concentrator, std::int64_t timeout_ms) {
    RunLog& log = ctx.conveyor.Log();
    const ChannelSession& session = ctx.conveyor.Session();
    const std::string speed = concentrator.GetProp("BAUDRATE", "38400");
    // Stays in force when BAUDRATE matches no entry of the table.
    int speed_code = kDefaultSpeedCode;
    for (int code = 1; code < static_cast<int>(kGateSpeeds.size()); ++code) {
        // The empty entries name no speed: an empty BAUDRATE is served at the default.
        if (!speed.empty() && speed == kGateSpeeds[static_cast<std::size_t>(code)]) {
            speed_code = code;
            break;
        }
    }
    const int max_idle = concentrator.GetPropInt("MAXIDLE", 200);
    const AnswerStart start = EncodeAnswerStart(max_idle);
    if (start.Clamped) {
        log.LogMessage("Тайм-аут ожидания начала ответа " + std::to_string(max_idle) +
                           " мс не задаётся в настройке порта шлюза, установлено " +
                           std::to_string(start.Milliseconds()) + " мс.",
                       LogWarning);
    }

    // A reference into the shared state: Wanted is overwritten by each call, even one that then
    // queues nothing.
    GatePortSettings& wanted = ctx.settings.Wanted;
    wanted.Number = Cut(session.Number);
    wanted.Ip = Cut(session.Ip);
    wanted.TcpPort = Cut(session.TcpPort);
    wanted.GatePort = session.GatePort;
    wanted.SpeedCode = static_cast<std::uint8_t>(speed_code);
    wanted.StartExponent = start.Exponent;
    wanted.StartMantissa = start.Mantissa;
    wanted.EndBytes = session.Pause;

    // The gate's number and address take part in the comparison, so another gate gets its setup
    // even with equal line parameters. HasLastSent keeps a default-filled LastSent from counting
    // as confirmed.
    if (ctx.settings.HasLastSent && wanted == ctx.settings.LastSent) {
        log.LogMessage(" ", LogInfo);
        log.LogMessage("Настройки порта шлюза не изменились.", LogInfo);
        log.LogMessage(" ", LogInfo);
        return;
    }
    // Port, format, answer start, answer end. Adding 0x10 sets the 8-data-bit flag and leaves one
    // stop bit and no parity: speed code 10 becomes 0x1A.
    const std::uint8_t carried[4] = {static_cast<std::uint8_t>(wanted.GatePort),
                                     static_cast<std::uint8_t>(0x10 + wanted.SpeedCode),
                                     start.Byte(), static_cast<std::uint8_t>(wanted.EndBytes)};
    QueueGateCommand(ctx, concentrator, carried, 4, timeout_ms, true);
    // A copy, because Wanted may be rewritten for the next concentrator; the answer confirms what
    // was queued.
    ctx.settings.Pending = wanted;
    ctx.settings.HasPending = true;
}

void HandleGateAnswer(GateContext& ctx, RequestRecord& record) {
    RunLog& log = ctx.conveyor.Log();
    // In the answer frame the length stands at byte 5, the port at byte 7 and the carried bytes
    // start at byte 8.
    const int count = ReadLe16(&record.answer[5]);
    const std::uint8_t* carried = &record.answer[8];
    // Both loggers read four carried bytes. A shorter answer or another command byte falls through
    // to the general line at the end.
    if (count >= 4 && carried[0] == kQueryCommand) {
        LogQueryAnswer(log, carried);
    } else if (count >= 4 && carried[0] == kSettingAnswer) {
        LogSettingAnswer(log, carried);
        if (ctx.settings.HasPending) {
            ctx.settings.LastSent = ctx.settings.Pending;
            ctx.settings.HasLastSent = true;
            // With the flag cleared, a repeated setting answer is logged but confirms nothing
            // more.
            ctx.settings.HasPending = false;
        }
    } else {
        log.LogMessage("Поступил ответ от порта " + PortName(record.answer[7]) +
                           " GSM-шлюза длиной " + std::to_string(count) + " байт.",
                       LogInfo);
    }
}

void GateSession(GateContext& ctx, TNode& channel) {
    Conveyor& conveyor = ctx.conveyor;
    ChannelSession& session = conveyor.Session();
    // Stamped anew so that no receive time from an earlier call carries over into this one.
    session.LastReceive = conveyor.GetClock().MonotonicMs();
    // The reset must precede the queuing, so that the query goes onto a fresh conveyor.
    conveyor.ResetConveyor();
    if (session.GateMode) QueueGateQuery(ctx, channel, session.MaxIdle);
    conveyor.MaxErrors = channel.GetPropInt("MAXERRORS", 3);
    conveyor.RunConveyor(1, 1);
}

}  // namespace zentyl
