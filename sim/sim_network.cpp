#include "sim/sim_network.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "core/platform/clock.h"

namespace zentyl::sim {

std::int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<SimNetwork> SimNetwork::Start(const NetworkConfig& config, SimOptions options) {
    std::unique_ptr<SimNetwork> net(new SimNetwork());
    net->not_served_ = config.not_served;
    WallClock wall = options.wall ? options.wall : [] { return SystemClock().Now(); };
    const DateTime started = wall();
    std::vector<std::string> names = config.LineNames();
    for (const std::string& name : options.empty_lines) {
        if (!IsLineName(name)) throw ConfigError("\"" + name + "\" cannot name a line");
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    for (const std::string& name : names) {
        std::vector<ConcentratorConfig> on_line;
        for (const ConcentratorConfig& c : config.concentrators) {
            if (c.line == name) on_line.push_back(c);
        }
        Line line;
        line.pty = std::make_unique<PtyLine>();
        const auto terminal =
            std::find_if(config.terminals.begin(), config.terminals.end(),
                         [&name](const GsmTerminalConfig& t) { return t.line == name; });
        if (terminal != config.terminals.end()) {
            line.modem = std::make_unique<GsmModem>(*terminal, started, wall, options.trace);
        } else {
            line.engine = std::make_unique<LineEngine>(name, on_line, started, wall, options.trace);
        }
        SimLineInfo info{name, line.pty->Path(), {}};
        if (!options.link_dir.empty()) {
            const std::filesystem::path link = options.link_dir / name;
            std::error_code ec;
            std::filesystem::create_directories(options.link_dir, ec);
            if (std::filesystem::is_symlink(link, ec)) std::filesystem::remove(link, ec);
            std::filesystem::create_symlink(info.path, link);  // throws with the reason
            info.link = link.string();
        }
        net->infos_.push_back(std::move(info));
        net->lines_.push_back(std::move(line));
    }
    if (!config.tcp_devices.empty())
        net->tcp_ = std::make_unique<TcpDevices>(config.tcp_devices, started, wall, options.trace);
    SimNetwork* n = net.get();
    net->loop_.Start([n](std::vector<pollfd>& fds) { return n->Watch(fds); },
                     [n](std::span<const pollfd> fds) { n->Serve(fds); },
                     /*exact_timers=*/true);
    return net;
}

SimNetwork::~SimNetwork() {
    Stop();
}

void SimNetwork::Stop() {
    if (!loop_.Stop()) return;
    if (tcp_) tcp_->Stop();
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        RemoveLink(i);
        lines_[i].pty->Close();
    }
}

void SimNetwork::RemoveLink(std::size_t index) {
    SimLineInfo& info = infos_[index];
    if (info.link.empty()) return;
    std::error_code ec;
    // Only our own link: another simulator may have taken the name since.
    if (std::filesystem::read_symlink(info.link, ec) == info.path) {
        std::filesystem::remove(info.link, ec);
    }
}

std::int64_t SimNetwork::Watch(std::vector<pollfd>& fds) {
    owners_.clear();
    std::int64_t next_due = -1;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.vanished) continue;
        fds.push_back(pollfd{l.pty->MasterFd(), POLLIN, 0});
        owners_.push_back(i);
        if (const auto due = l.modem ? l.modem->NextDue() : l.engine->NextDue()) {
            next_due = next_due < 0 ? *due : std::min(next_due, *due);
        }
        // The DTR of a pseudo-terminal is seen only by looking: watch it during a call.
        if (l.modem && l.modem->InCall()) {
            const std::int64_t soon = MonotonicNs() + 20'000'000;
            next_due = next_due < 0 ? soon : std::min(next_due, soon);
        }
    }
    return next_due;
}

void SimNetwork::Serve(std::span<const pollfd> fds) {
    const std::int64_t now = MonotonicNs();
    for (std::size_t k = 0; k < fds.size(); ++k) {
        if (fds[k].revents & POLLIN) ServeReadable(lines_[owners_[k]], now);
    }
    for (Line& l : lines_) {
        if (l.modem && !l.vanished && l.modem->InCall() && l.pty->ClientDroppedDtr())
            l.modem->DropDtr(now);
    }
    for (std::size_t i = 0; i < lines_.size(); ++i)
        Flush(lines_[i], i, MonotonicNs());
}

void SimNetwork::ServeReadable(Line& line, std::int64_t now_ns) {
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = read(line.pty->MasterFd(), buffer, sizeof buffer);
        if (n <= 0) return;  // EAGAIN, or EIO while no client has the port open
        if (line.modem)
            line.modem->Receive(now_ns, buffer, static_cast<int>(n));
        else
            line.engine->Receive(now_ns, buffer, static_cast<int>(n), line.pty->ClientSpeed());
    }
}

void SimNetwork::Flush(Line& line, std::size_t index, std::int64_t now_ns) {
    if (line.vanished) return;
    std::vector<std::uint8_t> out;
    bool vanish = false;
    if (line.modem)
        line.modem->TakeDue(now_ns, out);
    else
        vanish = line.engine->TakeDue(now_ns, out);
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = write(line.pty->MasterFd(), out.data() + done, out.size() - done);
        if (n <= 0) break;  // nobody reads and the terminal's queue is full: bytes are lost
        done += static_cast<std::size_t>(n);
    }
    if (vanish) {
        line.vanished = true;
        line.pty->Close();
        RemoveLink(index);
    }
}

std::size_t SimNetwork::IndexOf(std::string_view line) const {
    for (std::size_t i = 0; i < infos_.size(); ++i) {
        if (infos_[i].name == line) return i;
    }
    throw std::out_of_range("no simulated line named \"" + std::string(line) + "\"");
}

std::string SimNetwork::PtyPath(std::string_view line) const {
    return infos_[IndexOf(line)].path;
}

std::vector<ConcentratorState> SimNetwork::States(std::string_view line) const {
    const std::size_t i = IndexOf(line);
    std::lock_guard lock(mutex_);
    return lines_[i].modem ? lines_[i].modem->States() : lines_[i].engine->States();
}

std::vector<Plc2State> SimNetwork::Plc2States(std::string_view line) const {
    const std::size_t i = IndexOf(line);
    std::lock_guard lock(mutex_);
    return lines_[i].modem ? std::vector<Plc2State>{} : lines_[i].engine->Plc2States();
}

LineCounters SimNetwork::Counters(std::string_view line) const {
    const std::size_t i = IndexOf(line);
    std::lock_guard lock(mutex_);
    return lines_[i].modem ? lines_[i].modem->Counters() : lines_[i].engine->Counters();
}

GsmModemState SimNetwork::ModemState(std::string_view line) const {
    const std::size_t i = IndexOf(line);
    std::lock_guard lock(mutex_);
    if (!lines_[i].modem)
        throw std::out_of_range("no GSM terminal on \"" + std::string(line) + "\"");
    return lines_[i].modem->State();
}

std::optional<GateCounters> SimNetwork::GsmGate(std::string_view line,
                                                const std::string& number) const {
    const std::size_t i = IndexOf(line);
    std::lock_guard lock(mutex_);
    return lines_[i].modem ? lines_[i].modem->Gate(number) : std::nullopt;
}

bool SimNetwork::Vanished(std::string_view line) const {
    const std::size_t i = IndexOf(line);
    std::lock_guard lock(mutex_);
    return lines_[i].vanished;
}

}  // namespace zentyl::sim
