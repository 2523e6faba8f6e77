#pragma once
// A program started as a child for the fault tests: its output is collected through pipes (a
// file would fall under the child's file size limit too), it can be
// stopped by a signal at a chosen moment, and it can be given a file size limit, the one way
// to make "the disk is full" happen to a real process without root rights or a mounted disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zentyl::testing {

inline std::string SlurpFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class ChildProgram {
  public:
    // file_size_limit > 0: writes past that many bytes fail with EFBIG (SIGXFSZ ignored), as
    // writes to a full disk fail with ENOSPC.
    explicit ChildProgram(const std::vector<std::string>& argv, long long file_size_limit = 0) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (file_size_limit > 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit = {static_cast<rlim_t>(file_size_limit),
                                      static_cast<rlim_t>(file_size_limit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        readers_.emplace_back([this, fd = out[0]] { Collect(fd, out_); });
        readers_.emplace_back([this, fd = err[0]] { Collect(fd, err_); });
    }
    ~ChildProgram() {
        if (pid_ > 0 && exit_code_ < 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        for (std::thread& t : readers_)
            t.join();
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t Pid() const { return pid_; }
    std::string Out() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return out_;
    }
    // Standard error; whole only after Wait().
    std::string Err() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return err_;
    }
    // Waits up to `timeout` for `text` on standard output; false when the program ended first
    // or the time ran out.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (Out().find(text) != std::string::npos) return true;
            if (Finished()) return Out().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Exit code, or 128 + signal number.
    int Wait() {
        if (exit_code_ >= 0 || pid_ <= 0) return exit_code_;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // The pipes end when the program (and any child holding them) has gone.
        for (std::thread& t : readers_)
            t.join();
        readers_.clear();
        return exit_code_;
    }

  private:
    void Collect(int fd, std::string& into) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            const std::lock_guard<std::mutex> lock(mutex_);
            into.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }
    bool Finished() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    mutable std::mutex mutex_;
    std::string out_, err_;
    std::vector<std::thread> readers_;
    pid_t pid_ = -1;
    int exit_code_ = -1;
};

}  // namespace zentyl::testing
