// Task file bytes -> reader -> writer -> reader -> writer: never crashes, and the second write
// is the first one again (a save of a saved file changes nothing).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/model/task_reader.h"
#include "core/model/task_writer.h"

namespace {

std::string ReadAndWrite(const std::string& bytes) {
    zentyl::Task task;
    task.TaskFileName = "fuzz.dat";
    // A folder that does not exist: INSERT_STRING names without a folder find nothing.
    const zentyl::TaskFileLines lines(bytes);
    zentyl::InstallTrees(task, zentyl::ReadTaskSections(lines, "/nonexistent-zentyl-fuzz"));
    return zentyl::TaskFileText(task, zentyl::DateTime(45000.5));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const std::string once = ReadAndWrite(bytes);
        const std::string twice = ReadAndWrite(once);
        if (twice != once) std::abort();
    } catch (const zentyl::TaskReadError&) {
        // An included file that cannot be read: a clear error, nothing else.
    }
    return 0;
}
