#include "core/platform/heap.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>
#endif

namespace zentyl {

#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
// Pieces under the size from which the allocator maps blocks of their own (set below): they
// come from the heap itself, which is what must be advised.
constexpr std::size_t kPiece = std::size_t{30} << 20;
constexpr std::size_t kOwnMappingFrom = std::size_t{32} << 20;
// Less is not worth a system call.
constexpr std::size_t kLeast = 4 * kLargePage;
// Freed heap memory up to this much stays with the process: the largest task file (1 GiB) is
// not expected, but tasks of a few hundred MiB of tree are.
constexpr std::size_t kKeptFreeMemory = std::size_t{1} << 30;

std::atomic<bool> heap_for_large_tasks{false};

std::uintptr_t RoundUp(std::uintptr_t v) {
    return (v + kLargePage - 1) & ~(kLargePage - 1);
}
std::uintptr_t RoundDown(std::uintptr_t v) {
    return v & ~(kLargePage - 1);
}

}  // namespace

void UseHeapForLargeTasks() {
    // The pieces PrepareHeapFor advises are taken from the heap and given back; the allocator
    // must keep them (not map them apart, not hand them back to the system at once) for the
    // advice to serve the blocks that follow.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingFrom));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeMemory));
    heap_for_large_tasks.store(true);
}

void PrepareHeapFor(std::size_t bytes) {
    if (bytes < kLeast || !heap_for_large_tasks.load()) return;
    bytes = std::min<std::size_t>(bytes, std::size_t{1} << 30);
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    std::vector<void*> pieces;
    pieces.reserve(bytes / kPiece + 1);
    for (std::size_t done = 0; done < bytes; done += kPiece) {
        void* p = std::malloc(kPiece);
        if (p == nullptr) break;
        pieces.push_back(p);
        const std::uintptr_t from = RoundUp(reinterpret_cast<std::uintptr_t>(p));
        const std::uintptr_t to = RoundDown(reinterpret_cast<std::uintptr_t>(p) + kPiece);
        // Only advice: where the system refuses it, the memory works as before.
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    for (void* p : pieces)
        std::free(p);
}

#else

void UseHeapForLargeTasks() {}
void PrepareHeapFor(std::size_t) {}

#endif

}  // namespace zentyl
