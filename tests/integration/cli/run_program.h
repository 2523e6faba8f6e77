/*
 * Starts a program as a child process, waits for it to end and returns its exit code with
 * everything it wrote to stdout and stderr. The output passes through two files in a folder that
 * the caller must have created, so the child cannot stall on a full pipe. The file names are
 * fixed, so runs at the same time need separate folders.
 */
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zentyl::testing {

struct ProgramResult {
    // Stays -1 when the program could not be started.
    int exit_code = -1;
    std::string out, err;
};

// Runs a program with an argument list (no shell); its output is collected through files.
inline ProgramResult RunProgram(const std::vector<std::string>& argv,
                                const std::filesystem::path& scratch) {
    const auto out_path = scratch / "stdout.txt", err_path = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // These pointers refer to the caller's strings, so argv must outlive the call and hold at
    // least the program path; posix_spawn does not search PATH.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ProgramResult r;
    pid_t pid;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal gets 128 plus its number, as in a shell: signal 11 gives 139.
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return r;
}

// How many times `what` occurs in `text`, not overlapping.
inline int CountOccurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

}  // namespace zentyl::testing
