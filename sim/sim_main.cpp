// zentyl-sim: serves a simulated PLC field network on pseudo-terminals until it is told to stop.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "core/model/file_io.h"
#include "core/model/text.h"
#include "core/platform/date_time.h"
#include "sim/pty_line.h"
#include "sim/sim_network.h"
#include "sim/trace_replay.h"

namespace {

// Printed unchanged on standard output by -h and --help. Nothing parses it, so an option added to
// or renamed in main's comparison chain, or a default changed elsewhere, has to be changed here by
// hand. The raw string ends at the first closing parenthesis directly followed by a double quote,
// so the text itself must not contain that pair.
constexpr const char* kHelp = R"(usage: zentyl-sim [options] TASK.dat

Serves the PLC-I and PLC-II concentrators of a task file on pseudo-terminals, one per simulated
serial line, until SIGINT or SIGTERM arrives or its standard input closes. When the terminals
are ready it prints one line on standard output:

  ready LINE=PATH [LINE=PATH ...] [DEVICE=127.0.0.1:PORT ...]
                                         for example: ready line1=/dev/pts/7 gate1=127.0.0.1:40125

GPRS/TCP: every top-level TYPE=GPRS/TCP_GATE or TYPE=GPRS/TCP_MODEM object is served on
127.0.0.1 at its PORT (0 or none: a free port, named in the ready line as gate1, gate2, ...,
modem1, ...), one connection at a time, with the concentrator objects below it. A gate takes
Envelopes: port 0 answers the state query (80) and the port setting (81); Envelopes for gate
port 1 or 2 go to the concentrators with that PORT (default 1), one at a time; a silent device
gets the empty Envelope after the answer-start time of the port setting (default 200 ms). A modem
passes the bytes straight through. SIM_TCP_FAULT of the channel object: refuse (nobody listens),
silent (accepted, never answered), reset[:N] (reset after N answer bytes, default 12),
trickle[:MS] (answer bytes one at a time, MS apart, default 2), reorder (a gate answers the
requests in flight in pairs, the later one first).

A task without SIM_ keys is served as is: one line "line1" at 38400 bit/s, no faults. A task
without concentrators gets one empty line. State (clock offset, settings, password, cleared
memory, loaded segments) lives as long as the simulator runs.

Meters of both generations count like households: four tariff registers (T1 55%, T2 30%, T3
10%, T4 5% of a monthly consumption) that grow with the simulated clock, and SUM, their sum.
By default a meter uses 150..450 kWh a month and starts below 2000 kWh in total four months
before the simulator's start, so its readings do not roll over within a year.

PLC-I: every top-level object TYPE=PLC_I_CONCENTRATOR (ADDR hexadecimal, default 2FFF) with
its TYPE=PLC_I_METER children (ADDR decimal meter numbers). A concentrator answers the probe
and the PLC-I commands, SET_PLCCOMM-wrapped meter commands, and GET_M_STACK / GET_LASTPACKET
with the meters' readings. A meter number not in the task gets the "no data" answer.
SET_PLCCOMM holds one of 16 PLC buffer cells for 60 ms (GET_PLCEMPTY counts the free ones);
with none free it answers 0C alone and drops the meter command. The general address 2FFF
reaches the first PLC-I concentrator of a line unless one of them owns it.

GET_M_STACK answers 20 records: T1..T4 and SUM of the latest quarter-hour packet, then of 23:59
on the last day of each of the three months before; a meter command (through SET_PLCCOMM or
sent to a meter address) adds a command-state record (type 218: 1 running, 2 done, 0 failed,
e.g. a long command whose CRC-24 is wrong). GET_LASTPACKET answers SUM, T1..T4, serial number
(type 72) and status (type 73) of the latest packet.

PLC-II: every top-level object TYPE=PLC_II_CONCENTRATOR (ADDR hexadecimal, default 3FFF) with
its TYPE=MAILBOX children: each is a registered node (ADDR: the node ID, 8 hexadecimal digits)
with the meter PROTOCOL names (E-410, E-440, E-410F, E-440F; anything else: E-410). The
general address 3FFF reaches the first PLC-II concentrator of a line unless one owns it.
Answers, after the code byte (IDs 4 bytes low first, s the segment number):
  GET_CONFIG 80 flags (starts 0D)       GET_TIMEDATE 81 s m h weekday day-1 month-1 year-2000
  GET_BAUDRATE 88 code (0 38400)        GET_VERINFO 83 text         GET_ADDR 86 address
  GET_SEG_NUM 99 n                      SET_... commands: their code (+ FF when refused)
  GET_NL_PAGE 90 page, up to 32 registered node IDs (none past the end)
  SET_ADD_NODE 15 ID, SET_DEL_NODE 16 ID, SET_REPLACE_ID 1E old new; 15/16/1E alone: refused
  GET_MOD_CONFIG 97 ID revision platform 00 (platform 1 E-410, 2 E-440, 5 E-410F, 6 E-440F);
    97 ID alone: configuration unknown; a silent node does not answer
  GET_PARENT / SET_PARENT 9F ID parent; GET_P_LIST / SET_P_LIST 94 ID parents;
    GET_SL_CONFIG 98 ID mark; SET_SL_CONFIG 18 ID mark; the ID alone: node not registered
    (9F ID and 94 ID alone also: the node has no parent)
  SET_SEG_REQ 1B ID s result, SET_SEG_STATUS 1A ID s result (00 done, FF refused)
  GET_SEG_STATUS 9A ID s status time(2, hundredths) errors; status: bits 0-3 state (0 EMPTY
    1 PENDING 2 TRANSACTION 3 OK 4 ERROR 8..15 R1..R8+.ERROR), 10 answer ready, bits 5-7 as
    loaded
  GET_SEG_REQ 9B ID s type request    GET_SEG_ANS 9C ID s stamp(6) status answer; the stamp is
    second minute hour day-1 month-1 year-2000; no answer yet: stamp 000000000000, no bytes
  A mailbox request for a node that is not registered: the code alone.
  GET_TIMESLOT (A0 page): A0 page and 64 samples of 12 bits, low byte first; page 0 takes a
    new capture of 1024 samples 3.125 us apart, pages 1..15 read it
  GET_LOG_FILE F0, then 8-byte records: event, s m h day-1 month-1 year-2000, 0 (events: 01
    start, 02 clock set, 03 FORMAT, 04 segments cleared, 05/06 node added/deleted, 07 ID
    replaced, 08 address, 09 firmware loaded, 0A password)
Network structure: every node has a parent table, its parent first (the concentrator itself
is the node FFFF + address, e.g. FFFF3F01). Unless SIM_PARENT or SIM_NODES gives one, the first
8 nodes of the list hang at the concentrator and the others four to a parent in list order,
each also hearing the next node up. A node SET_ADD_NODE registers that the description does not
know has no parent until SET_PARENT or SET_P_LIST gives it one; SET_DEL_NODE forgets a node's
parents and mark. A node may be registered at two concentrators: at the one whose network it
is not in, it is FOREIGN (SIM_NODE).
A segment runs its request once the node's SIM_DELAY has passed after loading; a periodic one
(SET_SEG_STATUS 20 + 40 DAY, 80 WEEK, C0 MONTH, 00 every hour) runs again a few minutes into
every period, and its answer is that of its latest run. Meter answers (data table layouts):
  E-410 GET_ENERGY 27, /D 84, /M 32: code, T1..T4 as 8 BCD digits (hundredths of kWh);
    GET_POWER 26: code, 4 BCD digits (tens of W); GET_TIMEDATE 21: code weekday h m s D M Y
    (BCD); GET_RELAY_STATE 6D: code, 00 on / AA off; RELAY 71, EM_SET_TT 78, DLS 05: code
  E-440 GET_ENERGY: 96 bytes, T1..T4 in 16-byte blocks (A+ A- R+ R-, Wh, bytes 2 3 0 1 of
    the value), then 32 bytes FF; .Tk/D, .Tk/M (.SUM: k 0): one such block at the start of
    the day / month; GET_POWER: 3 bytes, hundredths of W; GET_TIMEDATE: s m h weekday D M Y 00
    (BCD); GET_RELAY_STATE: 00, bit 1 set when off; settings: 00
  E-410F / E-440F: the same behind the request's 4-byte / 1-byte address, then CRC-16
    (Modbus, low byte first); the clock setting (type 02): 00
  A request the meter does not understand ends in ERROR without an answer. RELAY_ON/OFF and
  the clock setting stay in effect after the segment is cleared. Readings follow the household
  model above (the MAILBOX's SIM_CONSUMPTION and SIM_READING) and never fall.

Keys read from a concentrator object (both kinds unless marked):
  SIM_LINE=NAME        the simulated line it sits on (default line1); concentrators with the
                       same NAME share one terminal
  SIM_SPEED=N          its port speed: 38400 (default), 19200 or 9600; a client at another
                       speed is not heard. Every byte takes its wire time (10 bits) at N.
  SIM_LATENCY=MS       device time between the end of a request and its answer (default 0)
  SIM_PASSWORD=TEXT    password protection on: commands that change the device get
                       COMM_PROTECTED (40) until SET_PTENABLE with TEXT lets one command
                       through (PLC-I) or opens the device until the next probe (PLC-II)
  SIM_FAULT=LIST       fault triggers, separated by "," (see below)
  SIM_VERSION=TEXT     the GET_VERINFO text
  MAXIDLE=MS           read as the program's timeout (default 200), for the "late" default
  SIM_CONSUMPTION=KWH  monthly consumption of every meter behind it (0..100000)

  SIM_METERS=LIST      PLC-I: more meter numbers to serve, e.g. 1-300,512
  SIM_NETSIZE=N        PLC-I: initial network size of GET_CONFIG (default 16)
  SIM_BILLINGDAY=N     PLC-I: initial billing day (default 1)
  SIM_NODES=LIST       PLC-II: more nodes, e.g. 0012A0B0-0012A0CF:E-440,00130001:E-410F:silent
                       (protocol default E-410, or UNKNOWN; "silent", "absent", "foreign" as
                       SIM_NODE; "marked" as SIM_MARK=YES; "parent=TABLE" as SIM_PARENT), e.g.
                       00130010-0013001F:parent=00130001:marked
  SIM_GENERATE=N[:first=ID][:seed=S]
                       PLC-II: N more nodes (up to 8192 in all) in a made-up network, e.g.
                       SIM_GENERATE=2000 for a benchmark: IDs from ID on (default the address
                       followed by 0000, e.g. 3F010000), registered in a shuffled order, a random
                       tree a few levels deep (at most 24) under the concentrator, parent tables
                       of 1 to 3 entries, one node in eight marked, meters E-410, E-440, E-410F,
                       E-440F and 2% UNKNOWN, 1% without a parent, 0.5% whose parent is no
                       longer registered. The same N, ID and S (default: the address) always
                       give the same network.
  SIM_SEGMENTS=N       PLC-II: segments per mailbox, 1..32 (default 8)
  SIM_DELAY=MS         PLC-II: time a node takes from loading a segment to its first answer
                       (default 0)
  SIM_PRELOAD=YES      PLC-II: the mailboxes already hold the segments of the task that carry
                       REQ, loaded a day before the start, so a first plain run reads answers
  SIM_SIGNAL=SHAPE     PLC-II: the line signal, components joined by "+": tone:HZ[:AMPLITUDE]
                       (default amplitude 800), noise[:AMPLITUDE] (default 100), const[:LEVEL]
                       (default 2047); counts of the 12-bit converter. Default
                       tone:10000:800+noise:60
  SIM_SIGNAL_WAIT=N    PLC-II: page-0 requests answered "not ready" (A0 00) before each
                       capture (default 0)
Keys read from a MAILBOX object:
  SIM_PROTOCOL=P       the meter behind the node if not PROTOCOL: E-410, E-440, E-410F,
                       E-440F, or UNKNOWN (GET_MOD_CONFIG has no configuration, no answers)
  SIM_NODE=STATE       PRESENT (default); ABSENT: not registered, its mailbox requests get the
                       code alone; SILENT: registered, but never answers over the line (its
                       segments count one failed try a minute); FOREIGN: registered here, but
                       in another concentrator's network: silent, its configuration unknown
                       (97 ID), no parent unless SIM_PARENT gives one
  SIM_PARENT=TABLE     the node's parent table: node IDs joined by "+", ROOT for the
                       concentrator itself, or NONE for no parent; e.g. 0012A0B1+0012A0B0
  SIM_MARK=YES         the node carries the slave-configuration mark
  SIM_DELAY=MS         this node's delay
  SIM_CONSUMPTION=KWH  its meter's monthly consumption, as on a meter object
  SIM_READING=T1,T2,T3,T4  its meter's registers, as on a meter object

Keys read from a PLC_I_METER object (also through CHILD. keys of its concentrator):
  SIM_CONSUMPTION=KWH  its monthly consumption in kWh (0..100000); 0 keeps the readings still
  SIM_READING=T1,T2,T3,T4  its registers, 0..9999 each, at midnight on the first day of the
                       fourth month before the simulator's start (missing ones are 0)

Fault triggers: NAME[:ARG][@SCOPE][/EVERY]
  silence              no answer
  latency:MS           answer MS later (default 100)
  noise:N              N garbage bytes before the answer (default 8)
  bad_crc              answer header CRC damaged
  bad_sum              answer payload checksum damaged
  wrong_sender         answer from another address (ADDR xor 0101)
  late:MS              answer after MS (default 2 x MAXIDLE + 100), past the program's timeout
  unknown_code         answer code 55, which no command uses
  vanish               the terminal disappears halfway through the answer
  control_text         GET_VERINFO text with a line break, an escape sequence and a bell
  out_of_range         GET_BAUDRATE code 7, clock weekday 9 and month 14, GET_MEM answers
                       shorter than asked, meter data with a record of an impossible date;
                       PLC-II: GET_SEG_ANS cut to 9 bytes, GET_SEG_STATUS to 7, a node list
                       page ending in 3 bytes of an ID, GET_MOD_CONFIG platform 77
  wrong_segment        PLC-II mailbox answers name the next segment number
  SCOPE is "all" or request codes joined by "+" (hexadecimal like 85, or names like
  GET_M_STACK or GET_SEG_ANS); without it a fault hits every answer except GET_ADDR, so the
  probe still finds the device. /EVERY hits only every EVERY-th answer in scope.
  Example: SIM_FAULT=noise:5,bad_sum@GET_M_STACK/2,late@85

Options:
  --replay TRACE       instead of a task: one line "line1" that plays a traffic trace back
                       (zentyl-cli run --trace writes one): each request the trace holds is
                       answered at once with the answer recorded after it (the trace stamps
                       when the program read an answer, not when it arrived)
  --link DIR           also make DIR/LINE, a symbolic link to each line's terminal
  --empty-line NAME    one more line with nobody on it, listed after the others (repeatable)
  --speed N            speed of every concentrator (overrides SIM_SPEED)
  --latency MS         latency of every concentrator (overrides SIM_LATENCY)
  --fault TRIGGER      add a fault trigger to every concentrator (repeatable)
  --clock "YYYY-MM-DD hh:mm:ss"
                       the simulated clock starts at this local time and runs from there
  --ignore-stdin       keep running when standard input closes (stop with SIGINT/SIGTERM)
  -v, --verbose        show every request and what was answered on standard error
  -h, --help           this text
)";

// Reads the --clock value. True means that all six numbers were there and in range; on false c is
// left as it was, so a caller must not use it. Leading zeros are optional, since %d takes
// "2024-1-5 7:03:00" as well as the padded form.
bool ParseClock(const std::string& text, zentyl::CalendarTime& c) {
    int y, mo, d, h, mi, s;
    // Exists only to catch text after the seconds; its value is not used.
    char tail;
    // Exactly six conversions are wanted. "2024-01-05 07:03:00x" makes seven because %c takes the
    // x, and a trailing blank counts too, since %c does not skip blanks. "2024-01-05" stops at
    // three. Both are refused.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) {
        return false;
    }
    // With 2255 as the last year, year minus 2000 is at most 255 and still fits one byte, the form
    // in which the answers described in the help carry the year. The day is checked against 31
    // whatever the month is.
    if (y < 2000 || y > 2255 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59) {
        return false;
    }
    c = zentyl::CalendarTime{y, mo, d, h, mi, s, 0};
    return true;
}

// Reports a mistake on the command line and hands back exit status 2, so callers can write "return
// Usage(...)" straight from main or ReplayTrace. Status 1 is kept for a task or trace whose
// content cannot be used. The message goes to standard error because whoever started the program
// reads the ready line from standard output.
int Usage(const std::string& message) {
    std::cerr << "zentyl-sim: " << message << "\n(zentyl-sim --help shows the usage)\n";
    return 2;
}

// Both bounds are inclusive. Text that is not a number and a number out of range both come back as
// nullopt, so the caller's one message has to cover both cases.
std::optional<int> NumberOption(const std::string& text, int min, int max) {
    const auto v = zentyl::ParseInt32(text);
    if (!v || *v < min || *v > max) return std::nullopt;
    return v;
}

}  // namespace

// Signals are taken by the main thread only, through a descriptor it polls; -1 when there is
// none (the signals then end the program the plain way).
int StopSignalDescriptor() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // The signals must be blocked for the descriptor to receive them; otherwise their default
    // action would end the process before poll could report anything. Threads started later
    // inherit this mask, so the call has to come before any thread is created, or a signal could
    // be delivered to one that does not block it.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    const int signal_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);
    // Without a descriptor nobody would read the blocked signals and SIGINT and SIGTERM would have
    // no effect, so the default action is given back. The -1 returned can still go into a poll
    // list, because poll skips negative descriptors and sets their revents to 0.
    if (signal_fd < 0) pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
    return signal_fd;
}

// Plays a trace back on one line until standard input closes or a stop signal comes.
int ReplayTrace(const std::string& path, bool watch_stdin, bool verbose) {
    using namespace zentyl::sim;
    std::string error;
    const auto text = zentyl::ReadFileBytes(zentyl::PathFromUtf8(path), &error);
    // An unreadable trace counts as a wrong argument and ends with status 2, whereas a trace that
    // is read but cannot be parsed ends with status 1 below.
    if (!text) return Usage("trace '" + path + "' not read: " + error);
    // Held by pointer so that the object can be built inside the try block, where ParseTrace may
    // throw, and still be there for the loop after it.
    std::unique_ptr<TraceReplay> replay;
    try {
        replay = std::make_unique<TraceReplay>(ParseTrace(*text));
    } catch (const ConfigError& e) {
        std::cerr << "zentyl-sim: " << path << ": " << e.what() << "\n";
        return 1;
    }
    const int signal_fd = StopSignalDescriptor();
    PtyLine line;
    // The terminal exists by now, so a client may open the path as soon as it reads this line.
    // std::endl flushes; on a pipe the line would otherwise stay in the buffer while the loop
    // below waits, and the reader would wait with it.
    std::cout << "ready line1=" << line.Path() << std::endl;
    // The loop relies on this order: index 0 is the stop signal, 1 the line and 2 standard input.
    // Standard input is appended last and only when watched, so the first two places stay fixed
    // and the size tells whether index 2 exists.
    std::vector<pollfd> fds{{signal_fd, POLLIN, 0}, {line.MasterFd(), POLLIN, 0}};
    if (watch_stdin) fds.push_back({0, POLLIN, 0});
    for (bool running = true; running;) {
        // With no timeout, poll returns on an event or on an error such as an interrupting signal.
        // After an error the revents are not to be relied on, so the pass is skipped and poll is
        // called again.
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        // Only ends the loop after this pass: requests already waiting on the line are still read
        // and answered below.
        if (fds[0].revents) running = false;
        if (fds.size() > 2 && fds[2].revents) {
            char buf[256];
            // What arrives on standard input is thrown away, but it has to be read, or poll would
            // report the same bytes again at once. A result of 0 is the end of input and a
            // negative one an error; both stop the replay.
            if (read(0, buf, sizeof buf) <= 0) running = false;
        }
        // Input is looked at before the hang-up. When a client writes and closes, POLLIN and
        // POLLHUP can be set together, and its last bytes should still reach the replay.
        if (fds[1].revents & POLLIN) {
            std::uint8_t buf[512];
            const ssize_t n = read(line.MasterFd(), buf, sizeof buf);
            // Nothing to feed after all. The continue goes through the loop condition, so a stop
            // noted earlier in this pass still takes effect.
            if (n <= 0) continue;
            // A read is just a run of bytes, not necessarily one request, so the chunk goes to
            // Feed as it came, and whatever number of replies it returns is written in order. An
            // empty result writes nothing.
            for (const TraceReplay::Reply& r : replay->Feed(buf, static_cast<int>(n))) {
                if (verbose) std::cerr << "replay: " << r.bytes.size() << " bytes answered\n";
                // A write may take only part of the reply. If 200 of 300 bytes go out, done
                // becomes 200 and the next round offers the remaining 100, so no byte is sent
                // twice or skipped.
                for (std::size_t done = 0; done < r.bytes.size();) {
                    const ssize_t w =
                        write(line.MasterFd(), r.bytes.data() + done, r.bytes.size() - done);
                    if (w > 0) {
                        // The cast is sound because w is greater than 0 in this branch; done can
                        // therefore not pass the size of the reply.
                        done += static_cast<std::size_t>(w);
                    } else if (errno == EAGAIN) {
                        // The terminal's buffer is full until the client reads. Waiting a
                        // millisecond before the next try keeps this from becoming a busy loop.
                        usleep(1000);
                    } else {
                        // Leaves only the loop over this reply: its remaining bytes are dropped,
                        // and the next reply is tried from its start.
                        break;
                    }
                }
            }
        } else if (fds[1].revents & (POLLHUP | POLLERR)) {
            // poll reports a hang-up whether asked for or not, and goes on reporting it while
            // nobody has the terminal open, so it returns at once each time. The pause holds the
            // loop to about 100 passes a second; a client that opens the line later is noticed on
            // a following pass.
            usleep(10000);  // no client on the line yet
        }
    }
    return 0;
}

// Reads the whole command line first, then either hands over to ReplayTrace or starts a SimNetwork
// from the task file, prints the ready line and waits. Nothing is served from this thread in task
// mode; it only watches for the reasons to stop. Exit status 0 is a requested stop or the help
// text, 1 a start that failed, 2 a wrong command line.
int main(int argc, char** argv) {
    using namespace zentyl::sim;
    // A write to a pipe or socket whose reader is gone then fails with EPIPE where it is made,
    // instead of ending the whole simulator.
    signal(SIGPIPE, SIG_IGN);
    SimOptions options;
    std::string task;
    std::string replay;
    bool watch_stdin = true;
    bool verbose = false;
    std::optional<zentyl::CalendarTime> clock_start;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i onto it, so the loop's own ++i steps
        // past both. With "--speed 9600 net.dat", i goes from 0 to 1 here and the next pass starts
        // at net.dat. The next argument is taken even if it begins with "-", and nullopt means the
        // option was the last one. Call it once per option, as a second call would consume another
        // argument.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        // Acts as soon as it is reached: later arguments are not looked at, but a mistake in an
        // earlier one has already been reported.
        if (a == "-h" || a == "--help") {
            std::cout << kHelp;
            return 0;
        } else if (a == "-v" || a == "--verbose") {
            verbose = true;
        } else if (a == "--ignore-stdin") {
            watch_stdin = false;
        } else if (a == "--link") {
            const auto v = value();
            if (!v || v->empty()) return Usage("--link needs a folder");
            options.link_dir = *v;
        } else if (a == "--empty-line") {
            const auto v = value();
            if (!v || !IsLineName(*v)) return Usage("--empty-line needs a line name");
            options.empty_lines.push_back(*v);
        } else if (a == "--speed") {
            const auto v = value();
            // The range here is only a wide first check; IsLineSpeed decides. 57600 passes
            // NumberOption and is then refused.
            const auto n = v ? NumberOption(*v, 0, 1000000) : std::nullopt;
            if (!n || !IsLineSpeed(*n)) return Usage("--speed takes 38400, 19200 or 9600");
            // The value stays unset unless the option is given, which is how an override is told
            // apart from the task's own SIM_SPEED.
            options.overrides.speed = *n;
        } else if (a == "--latency") {
            const auto v = value();
            const auto n = v ? NumberOption(*v, 0, 600000) : std::nullopt;
            if (!n) return Usage("--latency takes milliseconds from 0 to 600000");
            options.overrides.latency_ms = *n;
        } else if (a == "--fault") {
            const auto v = value();
            if (!v) return Usage("--fault needs a fault trigger");
            try {
                const auto faults = ParseFaultList(*v);
                // Appends instead of replacing, since one value may hold several triggers and the
                // option may be repeated: "--fault noise:5,bad_crc --fault late" leaves three, in
                // that order.
                options.overrides.faults.insert(options.overrides.faults.end(), faults.begin(),
                                                faults.end());
            } catch (const ConfigError& e) {
                // The parser's own message is passed on, but as a usage error with status 2,
                // because the text came from the command line and not from a task.
                return Usage(e.what());
            }
        } else if (a == "--replay") {
            const auto v = value();
            if (!v || v->empty()) return Usage("--replay needs a trace file");
            replay = *v;
        } else if (a == "--clock") {
            const auto v = value();
            zentyl::CalendarTime c;
            if (!v || !ParseClock(*v, c)) return Usage("--clock takes \"YYYY-MM-DD hh:mm:ss\"");
            clock_start = c;
        } else if (!a.empty() && a[0] == '-') {
            // Has to come after all known options, since it catches whatever else begins with "-".
            // A task file with such a name can be given as "./-name". The test for an empty
            // argument comes first, so that a[0] looks at a real character.
            return Usage("unknown option " + a);
        } else if (task.empty()) {
            task = a;
        } else {
            return Usage("one task file only");
        }
    }
    // Checked after the loop, so the order of task and --replay on the command line does not
    // matter. Of the other options only --ignore-stdin and the verbose flag are handed on to the
    // replay.
    if (!replay.empty()) {
        if (!task.empty()) return Usage("a task file or --replay, not both");
        return ReplayTrace(replay, watch_stdin, verbose);
    }
    if (task.empty()) return Usage("no task file given");

    if (clock_start) {
        const double origin = zentyl::DateTime::FromCalendar(*clock_start).Days();
        // The moment that stands for the --clock time. The simulated clock is thus already running
        // while the network is being started.
        const std::int64_t t0 = MonotonicNs();
        // The clock is the given start plus the monotonic time passed since t0, so setting the
        // host's clock does not make it jump. A day is 86.4e12 ns: after 6 hours, 21.6e12 ns, a
        // quarter is added to origin. Both values are captured by copy because the function
        // outlives this block.
        options.wall = [origin, t0] {
            return zentyl::DateTime(origin + static_cast<double>(MonotonicNs() - t0) / 86.4e12);
        };
    }
    if (verbose) options.trace = [](const std::string& line) { std::cerr << line << std::endl; };

    // Before the network starts, so that any thread it creates inherits the blocked signals and
    // they arrive at the descriptor polled below.
    const int signal_fd = StopSignalDescriptor();

    std::unique_ptr<SimNetwork> net;
    try {
        // The options are moved away, so nothing below may read them again; the signal descriptor
        // and watch_stdin are kept apart for the wait.
        net = SimNetwork::StartFromTaskFile(zentyl::PathFromUtf8(task), std::move(options));
    } catch (const std::exception& e) {
        // Catches every standard exception, not just ConfigError, so other failures during the
        // start also end with a message and status 1. The ready line has not been printed at this
        // point.
        std::cerr << "zentyl-sim: " << e.what() << "\n";
        return 1;
    }
    for (const std::string& object : net->NotServed()) {
        // These are notes and not errors; the rest of the network is still served. They go to
        // standard error so that the ready line is all that a program reading standard output
        // gets.
        std::cerr << "zentyl-sim: not simulated: " << object << "\n";
    }
    std::string ready = "ready";
    for (const SimLineInfo& line : net->Lines())
        ready += " " + line.name + "=" + line.path;
    // Tcp() may be null, and the ready line then names serial lines alone. The port printed is the
    // one the endpoint reports, which a client needs when the task left the choice open with port
    // 0.
    if (net->Tcp() != nullptr) {
        for (const zentyl::sim::TcpEndpoint& e : net->Tcp()->Endpoints())
            ready += " " + e.name + "=127.0.0.1:" + std::to_string(e.port);
    }
    // Written as one line and flushed, so a waiting program gets all names at once, and only after
    // the start has succeeded.
    std::cout << ready << std::endl;

    // Unlike in ReplayTrace, standard input is at index 1 here, as there is no line to poll in
    // between. If there is neither a signal descriptor nor a watched input, poll simply blocks
    // until a signal ends the process.
    std::vector<pollfd> fds{{signal_fd, POLLIN, 0}};
    if (watch_stdin) fds.push_back({0, POLLIN, 0});
    for (bool running = true; running;) {
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) running = false;
        if (fds.size() > 1 && fds[1].revents) {
            char buf[256];
            if (read(0, buf, sizeof buf) <= 0) running = false;  // closed: the harness is gone
        }
    }
    // Stops the network explicitly while net still exists, after either kind of stop, before the
    // normal return destroys it.
    net->Stop();
    return 0;
}
