// A helper for the kill test: loads a task file and saves it again and again, alternating two
// versions (different protocols), each save with a new archive stamp, until it is killed. Before
// it starts it writes both versions' exact bytes beside the task (".A" and ".B") and prints
// "ready", so the test knows what a whole file looks like.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/codepage.h"
#include "core/model/file_io.h"
#include "core/model/task.h"
#include "core/model/task_reader.h"
#include "core/model/task_writer.h"
#include "core/model/text.h"

int main(int argc, char** argv) {
    using namespace zentyl;
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_loop TASK\n");
        return 2;
    }
    const fs::path path = argv[1];
    Task task;
    task.TaskDir = path.parent_path();
    task.TaskFileName = PathToUtf8(path.filename());
    InstallTrees(task, ReadTaskSections(TaskFileLines(ReadTaskFileBytes(path)), task.TaskDir));
    const DateTime now = DateTime::FromCalendar({2026, 3, 1, 10, 0, 0, 0});
    const DateTime first_stamp = DateTime::FromCalendar({2026, 3, 1, 9, 0, 0, 0});

    std::vector<std::string> protocols[2];
    for (int v = 0; v < 2; ++v) {
        for (int i = 0; i < 2000; ++i) {
            protocols[v].push_back(IntToStr(i) + ": version " + (v ? "B" : "A") +
                                   " of the protocol, a line long enough to matter");
        }
    }
    for (int v = 0; v < 2; ++v) {
        task.LogRoot->Props = protocols[v];
        std::string error;
        fs::path expected = path;
        expected += v ? ".B" : ".A";
        if (!WriteFileAtomically(expected, TaskFileText(task, now), &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (long long i = 0;; ++i) {
        // A new stamp each time, so that every save also makes an archive copy.
        task.DataTime = DateTime(first_stamp.Days() + static_cast<double>(i) / 1440.0);
        const SaveResult r = SaveTaskFile(task, protocols[i % 2], now);
        if (!r.Ok) {
            std::fprintf(stderr, "%s\n", r.Error.c_str());
            return 1;
        }
    }
}
