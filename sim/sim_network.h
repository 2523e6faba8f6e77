#pragma once
// The simulated field network in-process: one pseudo-terminal per simulated line, served by a
// background thread until Stop() or destruction. Tests start one from a task text, take the
// terminal paths, talk to them through a real serial port, and look at the devices' state.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/concentrator.h"
#include "sim/gsm_modem.h"
#include "sim/line_engine.h"
#include "sim/pty_line.h"
#include "sim/serving_loop.h"
#include "sim/sim_config.h"
#include "sim/tcp_devices.h"

namespace zentyl::sim {

struct SimOptions {
    Overrides overrides;
    std::filesystem::path link_dir;        // non-empty: a symbolic link per line, named after it
    WallClock wall;                        // default: the machine's local clock
    TraceSink trace;                       // called on the serving thread for every request
    std::vector<std::string> empty_lines;  // more lines, with nobody on them
};

struct SimLineInfo {
    std::string name;
    std::string path;  // the terminal device the client opens
    std::string link;  // the stable link to it, or empty
};

class SimNetwork {
  public:
    // Starts serving; throws ConfigError for a bad description, std::system_error when the
    // terminals cannot be made.
    static std::unique_ptr<SimNetwork> Start(const NetworkConfig& config, SimOptions options = {});
    // From the text of a task file (UTF-8, as a test writes it) or a task file on disk.
    static std::unique_ptr<SimNetwork> StartFromTaskText(std::string_view text,
                                                         SimOptions options = {});
    static std::unique_ptr<SimNetwork> StartFromTaskFile(const std::filesystem::path& path,
                                                         SimOptions options = {});

    ~SimNetwork();
    SimNetwork(const SimNetwork&) = delete;
    SimNetwork& operator=(const SimNetwork&) = delete;

    // Stops the thread and removes the terminals and links. Idempotent.
    void Stop();

    const std::vector<SimLineInfo>& Lines() const { return infos_; }
    // Objects of the description that nothing here answers for.
    const std::vector<std::string>& NotServed() const { return not_served_; }
    // Path of a line's terminal; throws std::out_of_range for an unknown name.
    std::string PtyPath(std::string_view line) const;
    std::vector<ConcentratorState> States(std::string_view line) const;
    std::vector<Plc2State> Plc2States(std::string_view line) const;
    LineCounters Counters(std::string_view line) const;
    bool Vanished(std::string_view line) const;
    // The GSM terminal on a line; throws std::out_of_range when the line has none.
    GsmModemState ModemState(std::string_view line) const;
    // The gate a GSM terminal's number reaches (the number as dialled), if it is one.
    std::optional<GateCounters> GsmGate(std::string_view line, const std::string& number) const;
    // The GPRS/TCP gates and modems of the description (null when it has none).
    TcpDevices* Tcp() const { return tcp_.get(); }

  private:
    struct Line {
        std::unique_ptr<PtyLine> pty;
        std::unique_ptr<LineEngine> engine;  // concentrators on the line, or
        std::unique_ptr<GsmModem> modem;     // the GSM terminal
        bool vanished = false;
    };

    SimNetwork() = default;
    std::int64_t Watch(std::vector<pollfd>& fds);
    void Serve(std::span<const pollfd> fds);
    void ServeReadable(Line& line, std::int64_t now_ns);
    void Flush(Line& line, std::size_t index, std::int64_t now_ns);
    std::size_t IndexOf(std::string_view line) const;
    void RemoveLink(std::size_t index);

    std::vector<SimLineInfo> infos_;
    std::vector<std::string> not_served_;
    std::vector<Line> lines_;
    std::vector<std::size_t> owners_;  // the line of each watched descriptor
    mutable std::mutex mutex_;
    ServingLoop loop_{mutex_};
    std::unique_ptr<TcpDevices> tcp_;
};

// Nanoseconds of the monotonic clock the serving thread measures wire time with.
std::int64_t MonotonicNs();

}  // namespace zentyl::sim
