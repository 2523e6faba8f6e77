#include "sim/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zentyl::sim {
namespace {

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Reads what the pipe holds within the time left, up to a line break.
bool ReadLine(int fd, std::string& line, std::chrono::steady_clock::time_point deadline) {
    line.clear();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char c;
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0) return false;
        if (c == '\n') return true;
        line += c;
    }
}

}  // namespace

bool ParseReadyLine(const std::string& text,
                    std::vector<std::pair<std::string, std::string>>& lines) {
    if (text.rfind("ready", 0) != 0) return false;
    lines.clear();
    std::size_t pos = 5;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        const std::string item = text.substr(pos, end - pos);
        pos = end;
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0) return false;
        lines.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return true;
}

std::filesystem::path DefaultSimExecutable() {
    if (const char* exe = std::getenv("ZENTYL_SIM"); exe && *exe) return exe;
    if (const char* dir = std::getenv("ZENTYL_BINARY_DIR"); dir && *dir) {
        return std::filesystem::path(dir) / "sim" / "zentyl-sim";
    }
    // A test or benchmark somewhere below the build folder: look upwards for sim/zentyl-sim.
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    for (int up = 0; !ec && up < 6 && !dir.empty(); ++up, dir = dir.parent_path()) {
        const auto candidate = dir / "sim" / "zentyl-sim";
        std::error_code missing;
        if (std::filesystem::is_regular_file(candidate, missing)) return candidate;
        if (dir == dir.parent_path()) break;
    }
    return "zentyl-sim";
}

SimProcess::SimProcess(const std::filesystem::path& executable,
                       const std::vector<std::string>& args,
                       std::chrono::milliseconds ready_timeout) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> argv_text{executable.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Its standard error stays ours, so its messages show in the test's output.
        dup2(in[0], 0);
        dup2(out[1], 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_fd_ = in[1];
    stdout_fd_ = out[0];

    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + ready_timeout;
    bool ready = false;
    while (!ready && ReadLine(stdout_fd_, line, deadline))
        ready = ParseReadyLine(line, lines_);
    if (!ready) {
        const int status = Stop();
        throw std::runtime_error("zentyl-sim (" + executable.string() +
                                 ") did not report ready; exit status " + std::to_string(status) +
                                 ", its messages are on standard error");
    }
}

SimProcess::~SimProcess() {
    Stop();
}

std::string SimProcess::PtyPath(const std::string& line) const {
    for (const auto& [name, path] : lines_) {
        if (name == line) return path;
    }
    throw std::out_of_range("zentyl-sim has no line \"" + line + "\"");
}

int SimProcess::Stop() {
    CloseFd(stdin_fd_);
    if (pid_ > 0) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        pid_t r;
        while ((r = waitpid(pid_, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (r == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
    }
    CloseFd(stdout_fd_);
    return exit_status_;
}

}  // namespace zentyl::sim
