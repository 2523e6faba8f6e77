#pragma once
// The zentyl-sim program as a child process, for tests and benchmarks that want the simulator
// outside their own process: start it, wait for its "ready" line, take the terminal paths.
// Destruction closes its standard input, which ends it, and waits for it.
#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zentyl::sim {

class SimProcess {
  public:
    // Runs `executable` with `args` (its standard error is shared with ours); throws
    // std::runtime_error when it ends or stays silent instead of reporting ready.
    SimProcess(const std::filesystem::path& executable, const std::vector<std::string>& args,
               std::chrono::milliseconds ready_timeout = std::chrono::seconds(20));
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // line name -> terminal path, as the ready line gave them, in the order given.
    const std::vector<std::pair<std::string, std::string>>& Lines() const { return lines_; }
    std::string PtyPath(const std::string& line) const;
    pid_t Pid() const { return pid_; }
    // Closes standard input and waits (up to 10 s, then SIGKILL); returns the exit status.
    int Stop();

  private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    int exit_status_ = -1;
    std::vector<std::pair<std::string, std::string>> lines_;
};

// The zentyl-sim of this build: $ZENTYL_SIM, else $ZENTYL_BINARY_DIR/sim/zentyl-sim, else the
// sim/zentyl-sim of a folder above the running program (a test in the build tree).
std::filesystem::path DefaultSimExecutable();

// Parses "ready line1=/dev/pts/3 line2=/dev/pts/4"; false when the text is no ready line.
bool ParseReadyLine(const std::string& text,
                    std::vector<std::pair<std::string, std::string>>& lines);

}  // namespace zentyl::sim
