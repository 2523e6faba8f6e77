/*
 * Serves each GSM_TERMINAL of a task: finds its port by probing, initialises it, checks network
 * and signal, then dials its gates and modems in order. Commands are AT lines on the conveyor's
 * COM port, and replies are gathered by polling. The shared ChannelSession must hold GateMode and
 * KindWord before the dial loop starts, which fills in the channel's keys. A connected channel
 * goes to ctx.exchange, and a hang-up follows every attempt. Failures of a call are logged and may
 * be retried; other exceptions pass through the hang-up, close the port and leave.
 */
#include "core/channels/gsm_terminal.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <random>

#include "core/exchange/conveyor.h"
#include "core/exchange/session_errors.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/model/text.h"

namespace zentyl {
namespace {

constexpr std::array<std::string_view, 16> kBaudNames = {
    "",      "110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",
    "14400", "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
// The terminal's own search: 9600 up to 115200.
constexpr std::size_t kFirstTerminalSpeed = 7;
// Both limits are positions in kBaudNames, so an entry inserted before them shifts the search
// range.
constexpr std::size_t kLastTerminalSpeed = 13;

void Info(Conveyor& c, std::string_view text) {
    c.Log().LogMessage(text, LogInfo);
}

void LogReply(Conveyor& c, const AtReply& reply) {
    Info(c, ModemText(reply.text));
}

// One poll's wait: interruptible, or a plain sleep after which the port is asked what arrived.
void PollWait(Conveyor& c, int ms, bool pump) {
    if (pump) {
        c.PumpWait(ms);
    } else {
        // The hang-up reads its replies this way, so that a user's stop does not break off the
        // wait.
        c.GetClock().Sleep(ms);
        c.Link().SerialLine().WaitForReadable(0);
    }
}

// Reads everything waiting. Keeps the first `capacity` bytes, or with keep_tail the last ones;
// the count read.
int ReadInto(Conveyor& c, std::string& text, std::size_t capacity, bool keep_tail) {
    std::array<std::uint8_t, 256> chunk{};
    int total = 0;
    for (;;) {
        const int n = c.ReadComPort(chunk.data(), static_cast<int>(chunk.size()));
        if (n <= 0) return total;
        // Counts what was read, not what was kept: callers take a zero as silence on the line.
        total += n;
        if (keep_tail) {
            text.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
            if (text.size() > capacity) text.erase(0, text.size() - capacity);
        } else if (text.size() < capacity) {
            // Bytes beyond the capacity are still read and dropped, which empties the port.
            const std::size_t room = capacity - text.size();
            text.append(reinterpret_cast<const char*>(chunk.data()),
                        std::min(room, static_cast<std::size_t>(n)));
        }
    }
}

// Later searches and logging see the reply as ending at its first zero byte.
std::string UpToZero(std::string text) {
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

// Polls every 100 ms. first_polls limits the wait for the first byte; once something has arrived,
// silence ends the reply. Without any byte the result is an empty reply with ok false.
AtReply CollectReply(Conveyor& c, std::size_t capacity, int first_polls, bool pump,
                     bool carrier_ends_reply) {
    AtReply reply;
    int polls_left = first_polls;
    int quiet = 100;
    for (;;) {
        PollWait(c, 100, pump);
        int n = 0;
        try {
            n = ReadInto(c, reply.text, capacity, false);
        } catch (const ENoCarrier&) {
            if (!carrier_ends_reply) throw;
            // While hanging up, a lost carrier is the wanted result, so it is turned into reply
            // text. Bytes gathered before the loss stay in front of it.
            reply.ok = true;
            reply.text += "\r\nNO CARRIER\r\n";
            break;
        }
        if (n > 0) {
            reply.ok = true;
        } else if (reply.ok) {
            // The first silent poll brings quiet to 0, the second to -100, which ends the reply.
            // Later bytes do not refill it, so silent polls add up over the whole reply.
            quiet -= 100;
            if (quiet < 0) break;
        } else if (--polls_left <= 0) {
            return AtReply{};
        }
    }
    reply.text = UpToZero(std::move(reply.text));
    return reply;
}

std::string Kind(Conveyor& c) {
    return c.Session().KindWord;
}

void LogReasons(Conveyor& c) {
    // Messages decline the word by adding an ending, as in "шлюз" and "шлюза"; a new kind word has
    // to take the same endings.
    const std::string kind = Kind(c);
    Info(c, "Возможные причины:");
    Info(c, "  1. GSM-" + kind + " выключен или неисправен.");
    Info(c, "  2. Каналы провайдера заняты.");
    Info(c, "  3. Закончились деньги на счету GSM-терминала.");
    Info(c, "  4. Закончились деньги на счету GSM-" + kind + "а.");
    Info(c, "  5. Другое.");
}

// Opens the terminal's port; the DTR pulse resets a modem left in a call.
bool OpenTerminalPort(Conveyor& c, const std::string& name, const std::string& speed) {
    SerialPort& port = c.ComPort();
    try {
        // The search comes back to the same ports at other speeds, so a port left open is closed
        // first.
        if (port.IsOpen()) port.Close();
        // An empty or unreadable speed opens the port at 9600.
        const int baud = speed.empty() ? 9600 : static_cast<int>(ParseInt32(speed).value_or(9600));
        if (!port.Open(name, baud)) return false;
        port.SetRts(true);
        port.SetDtr(false);
        c.GetClock().Sleep(100);
        port.SetDtr(true);
        c.GetClock().Sleep(100);
        return true;
    } catch (...) {
        // Whatever goes wrong here makes the port unusable for the search, which moves on to the
        // next one.
        return false;
    }
}

void LogTerminalAbsent(Conveyor& c) {
    Info(c, " ");
    c.Log().LogMessage("GSM-терминал не обнаружен.", LogError);
    Info(c, "Возможные причины:");
    Info(c, "  1. На GSM-терминал не подано питание.");
    Info(c, "  2. GSM-терминал не подключен к компьютеру.");
    Info(c, "  3. Номер порта, к которому подключен GSM-терминал, указан неверно.");
    Info(c, "  4. Скорость обмена с GSM-терминалом указана неверно.");
    Info(c, "  5. Другое.");
}

// Returns true for a terminal that answered and false to let the search go on. Throws ENoDevice
// when absence is to be reported, or when the terminal answers but gives no +CREG: line.
bool ProbeTerminal(Conveyor& c, const TNode& terminal, bool report_absence) {
    AtReply reply;
    try {
        SendAtLine(c, "ATZ");
        reply = ReadShortReply(c);
    } catch (const ECancelledByUser&) {
        // Has to stand before the SessionError handler, so that a stop ends the search instead of
        // passing for a silent port.
        throw;
    } catch (const SessionError&) {
        reply = AtReply{};  // a port failing under the probe: not found
    }
    if (reply.text.find("OK") != std::string::npos) {
        Info(c, "GSM-терминал обнаружен, порт " + c.ComPort().Name() + ".");
        if (terminal.GetPropBool("CREG", true)) {
            SendAtLine(c, "AT+CREG?");
            const AtReply creg = ReadAtReply(c, true);
            // Looks just for the presence of the answer; the status in it is judged later by
            // CheckRegistration. The throw below ends the search, so no further port is tried.
            if (creg.text.find("+CREG:") == std::string::npos) {
                Info(c, " ");
                Info(c, "ВНИМАНИЕ! GSM-терминал в сети не зарегистрирован.");
                Info(c, "Возможные причины:");
                Info(c, "  1. Отсутствует SIM-карточка.");
                Info(c, "  2. Номер не обслуживается оператором связи.");
                throw ENoDevice();
            }
        }
        return true;
    }
    if (report_absence) {
        LogTerminalAbsent(c);
        throw ENoDevice();
    }
    return false;
}

void SearchTerminal(GsmContext& ctx, const TNode& terminal) {
    Conveyor& c = ctx.conveyor;
    SelectPortRange(c.Log(), ctx.ports, terminal, "NONE");
    const std::vector<std::string> speeds = GsmSpeedRange(terminal.GetProp("BAUDRATE", "NONE"));
    Info(c, " ");
    Info(c, "Начинаем поиск GSM-терминала.");
    const int first = ctx.ports.PortRangeFirst;
    // The range is cut to the ports that exist. An empty list makes last -1, the inner loop does
    // nothing and the terminal is reported absent.
    const int last =
        std::min(ctx.ports.PortRangeLast, static_cast<int>(ctx.ports.PortList.size()) - 1);
    // Tries all ports at one speed before going on to the next speed.
    for (std::size_t s = 0; s < speeds.size(); ++s) {
        for (int i = first; i <= last; ++i) {
            const std::string& name = ctx.ports.PortList[static_cast<std::size_t>(i)];
            Info(c, "Пробуем порт " + name + ", скорость обмена " + speeds[s] + ".");
            if (!OpenTerminalPort(c, name, speeds[s])) continue;
            // On the final combination the probe itself reports the absence and throws.
            const bool last_try = s + 1 == speeds.size() && i == last;
            // The port stays open on return, since initialisation and dialling go on using it.
            if (ProbeTerminal(c, terminal, last_try)) return;
            ClosePortQuietly(c);
            c.PumpWait(250);
        }
    }
    // The ports tried last could not even be opened: the terminal is just as absent.
    LogTerminalAbsent(c);
    throw ENoDevice();
}

void Initialise(Conveyor& c, const TNode& terminal) {
    // The order of the keys is the order of sending; absent or empty ones are skipped.
    static constexpr std::array<std::string_view, 11> kKeys = {
        "INIT",   "INIT_0", "INIT_1", "INIT_2", "INIT_3", "INIT_4",
        "INIT_5", "INIT_6", "INIT_7", "INIT_8", "INIT_9"};
    for (std::string_view key : kKeys) {
        const std::string value = terminal.GetProp(key, "");
        if (value.empty()) continue;
        Info(c, "Посылаем команду инициализации GSM-терминала '" + value + "'.");
        SendAtLine(c, value);
        // The reply is logged but not judged: a command the terminal refuses does not stop the
        // start-up.
        LogReply(c, ReadAtReply(c, true));
    }
}

void CheckRegistration(Conveyor& c) {
    Info(c, " ");
    Info(c, "Проверяем регистрацию GSM-терминала.");
    SendAtLine(c, "AT+CREG?");
    const AtReply reply = ReadAtReply(c, true);
    LogReply(c, reply);
    // Status 0 also stands for a reply that could not be read, so silence ends in the error below
    // just as a refusal does.
    const int status = ParseCregStatus(reply.text);
    if (status == 1) {
        Info(c, "GSM-терминал зарегистрирован в домашней сети.");
        return;
    }
    if (status == 5) {
        Info(c, "GSM-терминал зарегистрирован в роуминговой сети.");
        return;
    }
    c.Log().LogMessage(
        "GSM-терминал не зарегистрирован в сети, дальнейшая работа с ним невозможна.", LogError);
    Info(c, "Возможные причины:");
    Info(c, "  1. Не установлена SIM-карта.");
    Info(c, "  2. Не подключена антенна.");
    Info(c, "  3. GSM-терминал находится вне зоны действия GSM-сети.");
    Info(c, "  4. Номер GSM-терминала заблокирован провайдером.");
    Info(c, "  5. Другое.");
    // No channel is dialled; RunGsmTerminalChannels closes the port and passes the exception on.
    throw EError();
}

void CheckSignal(Conveyor& c) {
    Info(c, " ");
    Info(c, "Проверяем уровень GSM-сигнала.");
    SendAtLine(c, "AT+CSQ");
    const AtReply reply = ReadAtReply(c, true);
    LogReply(c, reply);
    // 99 is both the terminal's "unknown" and the result for an unreadable reply. Neither stops
    // the work, since the signal level is purely informative here.
    const int rssi = ParseCsqRssi(reply.text);
    if (rssi == 99) {
        Info(c, "Уровень GSM-сигнала неопределён.");
    } else {
        // A reading of 20 is shown as 2 * 20 - 113 = -73 dBm.
        Info(c, "Уровень GSM-сигнала: " + IntToStr(2 * rssi - 113) + " дБм.");
    }
}

// Rewrites these session fields for each channel, defaults included, so nothing set for the
// previous channel lingers in them. The times are in milliseconds.
void ReadChannelKeys(ChannelSession& s, const TNode& channel) {
    s.Number = channel.GetProp("NUMBER", "");
    s.MaxDial = channel.GetPropInt("MAXDIAL", 60000);
    s.MaxTime = channel.GetPropInt("MAXTIME", 180000);
    s.MinTime = channel.GetPropInt("MINTIME", 0);
    s.MaxIdle = channel.GetPropInt("MAXIDLE", 30000);
    s.MaxAttempts = channel.GetPropInt("ATTEMPTS", 3);
    s.Pause = channel.GetPropInt("PAUSE", 4);
}

void Dial(GsmContext& ctx) {
    Conveyor& c = ctx.conveyor;
    ChannelSession& s = c.Session();
    // Zero means no call is up. If dialling fails it stays zero, and HangUp adds nothing to the
    // call time.
    ctx.CallStart = 0;
    char attempt[48];
    // DialLoop has already lowered AttemptsLeft: with three attempts the first call has 2 left and
    // is shown as 1 of 3.
    std::snprintf(attempt, sizeof attempt, "%d из %d", s.MaxAttempts - s.AttemptsLeft,
                  s.MaxAttempts);
    Info(c, " ");
    Info(c, "Попытка дозвона #" + std::string(attempt) + " на GSM-" + s.KindWord + " " + s.Number +
                ".");
    SendAtLine(c, "ATD" + DialDigits(s.Number));
    const AtReply reply = WaitDialResult(c, s.MaxDial);
    if (!reply.ok) {
        LogReply(c, reply);
        c.Log().LogMessage(
            "Связь с GSM-" + s.KindWord + "ом " + s.Number + " в данный момент невозможна.",
            LogWarning);
        LogReasons(c);
        // The reasons are already logged, so DialLoop's handler for this exception is empty.
        throw EBusy();
    }
    ctx.CallStart = c.GetClock().MonotonicMs();
    LogReply(c, reply);
    Info(c, " ");
    Info(c, "Связь с GSM-" + s.KindWord + "ом " + s.Number + " установлена.");
}

// Up to ATTEMPTS calls to one gate or modem.
void DialLoop(GsmContext& ctx, const TNode& terminal, TNode& channel) {
    Conveyor& c = ctx.conveyor;
    ChannelSession& s = c.Session();
    ReadChannelKeys(s, channel);
    // Above zero, more calls may follow; exactly zero after a call means the last one failed; -1
    // marks success. The check comes after the call, so at least one call is made.
    s.AttemptsLeft = s.MaxAttempts;
    const std::string number = s.Number;
    const std::string kind = s.KindWord;
    for (;;) {
        --s.AttemptsLeft;
        // Holds an exception the loop does not handle, such as a user's stop, until the line has
        // been hung up.
        std::exception_ptr pass_on;
        try {
            Dial(ctx);
            // HangUp measures MINTIME from this moment.
            s.SessionStart = c.GetClock().MonotonicMs();
            std::mt19937 random(static_cast<unsigned>(c.GetClock().MonotonicMs()) ^
                                std::random_device{}());
            // Starting at 32766 or below leaves at least 32769 increments before the 16-bit number
            // wraps.
            s.Sequence =
                static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 32766)(random));
            if (ctx.exchange) ctx.exchange(channel);
            // Skipped when the exchange throws, so a carrier lost or a time limit reached in
            // mid-session leads to another call while attempts remain.
            s.AttemptsLeft = -1;
        } catch (const EDialTimeIsOver&) {
            c.Log().LogMessage("Максимальное время дозвона до GSM-" + kind + "а истекло.",
                               LogWarning);
        } catch (const ECancelledByGlobalTimeout&) {
            c.Log().LogMessage("Максимальное время связи с GSM-" + kind + "ом истекло.",
                               LogWarning);
        } catch (const ECancelledByLocalTimeout&) {
            c.Log().LogMessage("Максимальное время простоя канала истекло.", LogWarning);
        } catch (const ENoCarrier&) {
            Info(c, "NO CARRIER");
            c.Log().LogMessage("Нет несущей. Связь с GSM-" + kind + "ом " + number +
                                   " в данный момент невозможна.",
                               LogWarning);
            LogReasons(c);
        } catch (const EBusy&) {
        } catch (...) {
            pass_on = std::current_exception();
        }
        try {
            HangUp(ctx, terminal, number);
        } catch (...) {
            // The call is over as far as the terminal lets us end it.
        }
        if (pass_on) std::rethrow_exception(pass_on);
        if (s.AttemptsLeft <= 0) break;
        Info(c, "Пауза между звонками 3 сек.");
        c.GetClock().Sleep(3000);
    }
    // A successful call left -1 here and gets no such warning.
    if (s.AttemptsLeft == 0) {
        c.Log().LogMessage("Все попытки дозвона на GSM-" + kind + " " + number + " исчерпаны.",
                           LogWarning);
    }
}

void ServeTerminal(GsmContext& ctx, TNode& terminal) {
    Conveyor& c = ctx.conveyor;
    // The steps depend on this order: the search leaves the port open, and the others send their
    // commands on it.
    SearchTerminal(ctx, terminal);
    Initialise(c, terminal);
    // The same flag governs the check in ProbeTerminal; switching it off drops both.
    if (terminal.GetPropBool("CREG", true)) CheckRegistration(c);
    CheckSignal(c);
    for (int i = 0; i < terminal.ChildCount(); ++i) {
        TNode& channel = *terminal.Child(i);
        if (channel.IsType("GSM_GATE")) {
            // Set before DialLoop, because the messages and the exchange read them from the
            // session.
            c.Session().GateMode = true;
            c.Session().KindWord = "шлюз";
        } else if (channel.IsType("GSM_MODEM")) {
            c.Session().GateMode = false;
            c.Session().KindWord = "модем";
        } else {
            continue;
        }
        DialLoop(ctx, terminal, channel);
    }
}

}  // namespace

void SendAtLine(Conveyor& conveyor, std::string_view text) {
    std::string line(text);
    line += '\r';
    conveyor.WriteComPort(reinterpret_cast<const std::uint8_t*>(line.data()),
                          static_cast<int>(line.size()));
}

// Adds no carriage return, as the escape sequence has to go out exactly as written.
void SendRaw(Conveyor& conveyor, std::string_view text) {
    conveyor.WriteComPort(reinterpret_cast<const std::uint8_t*>(text.data()),
                          static_cast<int>(text.size()));
}

AtReply ReadAtReply(Conveyor& conveyor, bool pump, bool carrier_ends_reply) {
    // 21 polls of 100 ms: a silent terminal is given up after about 2.1 s.
    return CollectReply(conveyor, kAtReplyCapacity, 21, pump, carrier_ends_reply);
}

AtReply ReadShortReply(Conveyor& conveyor) {
    // Six polls, about 0.6 s, keep the search over many silent ports and speeds short.
    return CollectReply(conveyor, kShortReplyCapacity, 6, true, false);
}

// Returns with ok true for CONNECT and false for BUSY; running out of time throws instead.
AtReply WaitDialResult(Conveyor& conveyor, std::int64_t max_dial) {
    AtReply reply;
    std::int64_t remaining = max_dial;
    for (;;) {
        // Only silent polls use up the time, so max_dial limits silence rather than elapsed time.
        // With 60000, the 241st silent poll brings the rest below zero.
        conveyor.PumpWait(250);
        // The tail is kept: a chatty line must not push the result out of the buffer.
        if (ReadInto(conveyor, reply.text, kAtReplyCapacity, true) == 0) remaining -= 250;
        const bool connected = reply.text.find("CONNECT") != std::string::npos;
        if (connected || reply.text.find("BUSY") != std::string::npos) {
            // Gathers what follows the result word, such as the rest of its line, until three
            // silent polls have taken 500 down to -250.
            int trailing = 500;
            while (trailing >= 0) {
                conveyor.PumpWait(250);
                if (ReadInto(conveyor, reply.text, kAtReplyCapacity, true) == 0) trailing -= 250;
            }
            reply.ok = connected;
            reply.text = UpToZero(std::move(reply.text));
            return reply;
        }
        if (remaining < 0) throw EDialTimeIsOver();
    }
}

// Makes a reply fit for one log line: outer breaks and spaces go, inner runs of breaks become one
// space, other unprintable bytes become dots. "\r\n+CSQ: 20,0\r\n\r\nOK\r\n" gives "+CSQ: 20,0
// OK".
std::string ModemText(std::string_view reply) {
    const auto is_break = [](char ch) { return ch == '\r' || ch == '\n'; };
    std::size_t begin = 0;
    std::size_t end = reply.size();
    while (begin < end && (is_break(reply[begin]) || reply[begin] == ' '))
        ++begin;
    while (end > begin && (is_break(reply[end - 1]) || reply[end - 1] == ' '))
        --end;
    std::string text;
    text.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const auto b = static_cast<unsigned char>(reply[i]);
        if (is_break(reply[i])) {
            if (!text.empty() && text.back() != ' ') text += ' ';
        } else if (b < 0x20 || b >= 0x7F) {
            text += '.';
        } else {
            text += reply[i];
        }
    }
    return text;
}

// The status is the second field: "+CREG: 0,5" gives 5. A missing prefix, comma or number gives 0,
// which CheckRegistration takes as not registered.
int ParseCregStatus(std::string_view reply) {
    const std::size_t at = reply.find("+CREG:");
    if (at == std::string_view::npos) return 0;
    std::string_view rest = reply.substr(at + 6);
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return 0;
    rest = rest.substr(comma + 1);
    const std::size_t next = rest.find_first_of(",\r\n");
    const std::string field = Trim(rest.substr(0, next));
    return static_cast<int>(ParseInt32(field).value_or(0));
}

// Takes the first field: "+CSQ: 20,0" gives 20. Without the prefix or a readable number the result
// is 99, the code for an unknown level.
int ParseCsqRssi(std::string_view reply) {
    const std::size_t at = reply.find("+CSQ:");
    if (at == std::string_view::npos) return 99;
    std::string rest = Trim(reply.substr(at + 5));
    const std::size_t comma = rest.find(',');
    if (comma != std::string::npos) rest.resize(comma);
    return static_cast<int>(ParseInt32(Trim(rest)).value_or(99));
}

std::string DialDigits(std::string_view number) {
    std::string digits;
    for (char ch : number) {
        // Only these two separators are dropped, so "1-23" is dialled as 123; a plus sign or a
        // space stays in.
        if (ch != '-' && ch != '=') digits += ch;
    }
    return digits;
}

// A known BAUDRATE is tried alone, even one outside the terminal's own search, such as 1200. Other
// text, "NONE" included, gives the seven speeds from 9600 to 115200.
std::vector<std::string> GsmSpeedRange(std::string_view baudrate) {
    // The empty first entry stands for a custom speed; an empty BAUDRATE is no speed at all.
    if (!baudrate.empty()) {
        for (std::size_t i = 1; i < kBaudNames.size(); ++i) {
            if (kBaudNames[i] == baudrate) return {std::string(baudrate)};
        }
    }
    std::vector<std::string> speeds;
    for (std::size_t i = kFirstTerminalSpeed; i <= kLastTerminalSpeed; ++i)
        speeds.emplace_back(kBaudNames[i]);
    return speeds;
}

void HangUp(GsmContext& ctx, const TNode& terminal, const std::string& number) {
    (void)number;
    Conveyor& c = ctx.conveyor;
    ChannelSession& s = c.Session();
    Clock& clock = c.GetClock();
    // Keeps the call up until MINTIME has passed since the session began; zero means no minimum.
    if (s.MinTime != 0) {
        try {
            while (clock.MonotonicMs() < s.SessionStart + s.MinTime)
                c.PumpWait(100);
        } catch (const ECancelledByUser&) {
            // Stop cuts the wait short, never the hang-up: the call must not stay up.
        }
    }
    // "DTR" drops the line by signal, an empty value sends nothing, and other text is sent as the
    // escape sequence before ATH.
    const std::string cancel = terminal.GetProp("CANCEL", "+++");
    std::exception_ptr failure;
    try {
        if (cancel == "DTR") {
            Info(c, " ");
            Info(c, "Завершаем соединение с помощью сигнала DTR.");
            c.ComPort().SetDtr(false);
            clock.Sleep(250);
            c.ComPort().SetDtr(true);
            // Read without pumping, and with a lost carrier accepted as the reply.
            LogReply(c, ReadAtReply(c, false, true));
        } else if (!cancel.empty()) {
            Info(c, " ");
            Info(c, "Завершаем соединение с помощью последовательности '" + cancel + "'.");
            SendRaw(c, cancel);
            // A modem recognises the escape sequence by the silence around it. An ATH sent too
            // early would pass as data of the call.
            clock.Sleep(1500);
            SendAtLine(c, "ATH");
            LogReply(c, ReadAtReply(c, false, true));
        }
    } catch (...) {
        // Kept back so that the call time below is still booked when the hang-up fails.
        failure = std::current_exception();
    }
    const std::int64_t start = ctx.CallStart.load();
    if (start != 0) {
        const DateTime length =
            DateTime::FromMilliseconds(static_cast<double>(clock.MonotonicMs() - start));
        // The total grows by 3 s more than the measured length, which is logged without that
        // addition.
        ctx.GsmDuration = ctx.GsmDuration + length + DateTime::FromMilliseconds(3000);
        Info(c, " ");
        Info(c, "Продолжительность сеанса GSM-связи составила: " + FormatLongTime(length));
        // Marks the call as over, so a further hang-up cannot book it twice.
        ctx.CallStart = 0;
    }
    if (failure) std::rethrow_exception(failure);
}

std::string GsmCallTimeText(std::int64_t call_start_ms, std::int64_t now_ms) {
    if (call_start_ms == 0) return {};
    // A clock reading before the start counts as zero length, not as a negative time.
    const std::int64_t length = std::max<std::int64_t>(0, now_ms - call_start_ms);
    return "GSM: " + FormatLongTime(DateTime::FromMilliseconds(static_cast<double>(length)));
}

void RunGsmTerminalChannels(GsmContext& ctx, TNode& root) {
    for (int i = 0; i < root.ChildCount(); ++i) {
        TNode& terminal = *root.Child(i);
        if (!terminal.IsType("GSM_TERMINAL")) continue;
        try {
            // An exception from one terminal ends the walk: its port is closed and the terminals
            // after it are not served.
            ServeTerminal(ctx, terminal);
        } catch (...) {
            ClosePortQuietly(ctx.conveyor);
            throw;
        }
        CloseLocalPort(ctx.conveyor);
    }
}

}  // namespace zentyl
