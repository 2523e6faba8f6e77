#include "core/platform/heap.h"

#include <gtest/gtest.h>

#include "core/model/task_reader.h"

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#endif

// The heap's own figures are only the allocator's when no sanitizer replaces it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENTYL_OWN_ALLOCATOR 0
#endif
#endif
#if !defined(ZENTYL_OWN_ALLOCATOR) && defined(__SANITIZE_ADDRESS__)
#define ZENTYL_OWN_ALLOCATOR 0
#endif
#if !defined(ZENTYL_OWN_ALLOCATOR)
#define ZENTYL_OWN_ALLOCATOR 1
#endif

namespace zentyl {
namespace {

// The heap set up at start-up and prepared for a large task still hands out, keeps and frees blocks
// of every size, also when two loads prepare it at once.
TEST(Heap, PreparedHeapServesBlocksOfEverySize) {
    UseHeapForLargeTasks();
    std::thread other([] { const HeapPreparation heap(std::size_t{48} << 20); });
    const HeapPreparation heap(std::size_t{96} << 20);
    other.join();
    const HeapPreparation none(0);
    std::vector<std::string> lines;
    for (int i = 0; i < 200000; ++i)
        lines.push_back("ANS=" + std::to_string(i) +
                        std::string(static_cast<std::size_t>(i % 90), 'F'));
    auto big = std::make_unique<char[]>(std::size_t{40} << 20);
    big[0] = 'a';
    big[(std::size_t{40} << 20) - 1] = 'z';
    for (int i = 0; i < 200000; i += 997) {
        ASSERT_EQ(lines[static_cast<std::size_t>(i)],
                  "ANS=" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 90), 'F'));
    }
    EXPECT_EQ(big[0], 'a');
    EXPECT_EQ(big[(std::size_t{40} << 20) - 1], 'z');
}

#if defined(__linux__) && defined(__GLIBC__) && ZENTYL_OWN_ALLOCATOR
// The heap size of this thread's arena, in bytes.
std::size_t HeapBytes() {
    return mallinfo2().arena;
}

// Fills and frees 64 MiB of small blocks (a task tree), and tells how much heap is left after.
std::size_t HeapAfterATree() {
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(16384);  // below the blocks, so that it holds none of them in the heap
    for (int i = 0; i < 16384; ++i)
        blocks.push_back(std::make_unique<char[]>(4000));
    while (!blocks.empty())
        blocks.pop_back();
    return HeapBytes();
}

// A tree loaded while the heap is prepared stays in the heap; once the load is over, a tree freed
// goes back to the system (the desktop program loads tasks of every size in turn).
TEST(Heap, FreedMemoryGoesBackOnceNoLoadIsPreparing) {
    UseHeapForLargeTasks();
    const std::size_t before = HeapBytes();
    {
        const HeapPreparation heap(std::size_t{64} << 20);
        EXPECT_GE(HeapAfterATree(), std::size_t{60} << 20) << "kept for the load";
    }
    EXPECT_LT(HeapBytes(), before + (std::size_t{16} << 20)) << "left over from the load";
    EXPECT_LT(HeapAfterATree(), before + (std::size_t{16} << 20)) << "kept after the load";
}

// Resident memory of this process, in bytes.
std::size_t Resident() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

void Load(Task& task, std::string bytes) {
    InstallTrees(task, ReadTaskSections(TaskFileLines(std::move(bytes)), {}));
}

// The desktop program loads one task after another: a large task replaced by a small one gives
// its memory back to the system, although the small one's objects lie above it in the heap.
TEST(Heap, ATaskReplacedByAnotherGivesItsMemoryBack) {
    UseHeapForLargeTasks();
    const std::size_t start = Resident();
    std::string big = "OBJECTS\r\n";
    for (int i = 0; i < 40000; ++i) {
        big +=
            "\tTYPE=MAILBOX; ADDR=" + std::to_string(i) + "; NAME=М" + std::to_string(i) + "\r\n";
        for (int k = 0; k < 8; ++k)
            big += "\t\tTYPE=SEGMENT; N=" + std::to_string(k) + "; DATA=0123456789ABCDEF\r\n";
    }
    Task task;
    Load(task, std::move(big));
    ASSERT_EQ(task.ObjectsRoot->ChildCount(), 40000);
    const std::size_t loaded = Resident();
    Load(task, "OBJECTS\r\n\tTYPE=MAILBOX; ADDR=1\r\n");
    EXPECT_LT(Resident(), start + (std::size_t{8} << 20))
        << "at the start " << start << ", with the large task " << loaded;
}
#endif

}  // namespace
}  // namespace zentyl
