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

#include "core/model/text.h"
#include "core/platform/date_time.h"
#include "sim/sim_network.h"

namespace {

constexpr const char* kHelp = R"(usage: zentyl-sim [options] TASK.dat

Serves the PLC-I concentrators of a task file on pseudo-terminals, one per simulated serial
line, until SIGINT or SIGTERM arrives or its standard input closes. When the terminals are
ready it prints one line on standard output:

  ready LINE=PATH [LINE=PATH ...]        for example: ready line1=/dev/pts/7

The network: every top-level object TYPE=PLC_I_CONCENTRATOR (ADDR hexadecimal, default 2FFF)
with its TYPE=PLC_I_METER children (ADDR decimal meter numbers). A concentrator answers the
probe and the PLC-I commands, SET_PLCCOMM-wrapped meter commands, and GET_M_STACK /
GET_LASTPACKET with the readings of a household meter: four tariff registers (T1 55%, T2 30%,
T3 10%, T4 5% of a monthly consumption) that grow with the simulated clock, and SUM, their
sum. By default a meter uses 150..450 kWh a month and starts below 2000 kWh in total four
months before the simulator's start, so its readings do not roll over within a year. A meter
number not in the task gets the "no data" answer. SET_PLCCOMM holds one of 16 PLC buffer
cells for 60 ms (GET_PLCEMPTY counts the free ones); with none free it answers 0C alone and
drops the meter command. A task without SIM_ keys is served as is: one line "line1" at 38400
bit/s, no faults. A task without concentrators gets one empty line.

GET_M_STACK answers 20 records: T1..T4 and SUM of the latest quarter-hour packet, then of 23:59
on the last day of each of the three months before; a meter command (through SET_PLCCOMM or
sent to a meter address) adds a command-state record (type 218: 1 running, 2 done, 0 failed,
e.g. a long command whose CRC-24 is wrong). GET_LASTPACKET answers SUM, T1..T4, serial number
(type 72) and status (type 73) of the latest packet. The general address 2FFF reaches the first
concentrator of a line unless one of them owns it. State (clock offset, settings, password,
cleared memory) lives as long as the simulator runs.

Keys read from a concentrator object:
  SIM_LINE=NAME        the simulated line it sits on (default line1); concentrators with the
                       same NAME share one terminal
  SIM_SPEED=N          its port speed: 38400 (default), 19200 or 9600; a client at another
                       speed is not heard. Every byte takes its wire time (10 bits) at N.
  SIM_LATENCY=MS       device time between the end of a request and its answer (default 0)
  SIM_PASSWORD=TEXT    password protection on: commands that change the device (SET_...,
                       FORMAT, SET_PLCCOMM, a firmware upload's start) get COMM_PROTECTED
                       until SET_PTENABLE with TEXT lets one command through
  SIM_FAULT=LIST       fault triggers, separated by "," (see below)
  SIM_METERS=LIST      more meter numbers to serve, e.g. 1-300,512
  SIM_VERSION=TEXT     the GET_VERINFO text
  SIM_NETSIZE=N        initial network size of GET_CONFIG (default 16)
  SIM_BILLINGDAY=N     initial billing day (default 1)
  MAXIDLE=MS           read as the program's timeout (default 200), for the "late" default
  SIM_CONSUMPTION=KWH  monthly consumption of every meter behind it (0..100000)

Keys read from a meter object (also through CHILD. keys of its concentrator):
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
                       shorter than asked, meter data with a record of an impossible date
  SCOPE is "all" or request codes joined by "+" (hexadecimal like 85, or names like
  GET_M_STACK); without it a fault hits every answer except GET_ADDR, so the probe still
  finds the device. /EVERY hits only every EVERY-th answer in scope.
  Example: SIM_FAULT=noise:5,bad_sum@GET_M_STACK/2,late@85

Options:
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

bool ParseClock(const std::string& text, zentyl::CalendarTime& c) {
    int y, mo, d, h, mi, s;
    char tail;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) {
        return false;
    }
    if (y < 2000 || y > 2255 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59) {
        return false;
    }
    c = zentyl::CalendarTime{y, mo, d, h, mi, s, 0};
    return true;
}

int Usage(const std::string& message) {
    std::cerr << "zentyl-sim: " << message << "\n(zentyl-sim --help shows the usage)\n";
    return 2;
}

std::optional<int> NumberOption(const std::string& text, int min, int max) {
    const auto v = zentyl::ParseInt32(text);
    if (!v || *v < min || *v > max) return std::nullopt;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zentyl::sim;
    signal(SIGPIPE, SIG_IGN);
    SimOptions options;
    std::string task;
    bool watch_stdin = true;
    bool verbose = false;
    std::optional<zentyl::CalendarTime> clock_start;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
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
            const auto n = v ? NumberOption(*v, 0, 1000000) : std::nullopt;
            if (!n || !IsLineSpeed(*n)) return Usage("--speed takes 38400, 19200 or 9600");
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
                options.overrides.faults.insert(options.overrides.faults.end(), faults.begin(),
                                                faults.end());
            } catch (const ConfigError& e) {
                return Usage(e.what());
            }
        } else if (a == "--clock") {
            const auto v = value();
            zentyl::CalendarTime c;
            if (!v || !ParseClock(*v, c)) return Usage("--clock takes \"YYYY-MM-DD hh:mm:ss\"");
            clock_start = c;
        } else if (!a.empty() && a[0] == '-') {
            return Usage("unknown option " + a);
        } else if (task.empty()) {
            task = a;
        } else {
            return Usage("one task file only");
        }
    }
    if (task.empty()) return Usage("no task file given");

    if (clock_start) {
        const double origin = zentyl::DateTime::FromCalendar(*clock_start).Days();
        const std::int64_t t0 = MonotonicNs();
        options.wall = [origin, t0] {
            return zentyl::DateTime(origin + static_cast<double>(MonotonicNs() - t0) / 86.4e12);
        };
    }
    if (verbose) options.trace = [](const std::string& line) { std::cerr << line << std::endl; };

    // Signals are taken by the main thread only, through a descriptor it polls.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    const int signal_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);
    if (signal_fd < 0) pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);  // die the plain way

    std::unique_ptr<SimNetwork> net;
    try {
        net = SimNetwork::StartFromTaskFile(zentyl::PathFromUtf8(task), std::move(options));
    } catch (const std::exception& e) {
        std::cerr << "zentyl-sim: " << e.what() << "\n";
        return 1;
    }
    for (const std::string& object : net->NotServed()) {
        std::cerr << "zentyl-sim: not simulated: " << object << "\n";
    }
    std::string ready = "ready";
    for (const SimLineInfo& line : net->Lines())
        ready += " " + line.name + "=" + line.path;
    std::cout << ready << std::endl;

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
    net->Stop();
    return 0;
}
