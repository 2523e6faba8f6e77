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
// While a preparation is alive, freed heap memory up to this much stays with the process, so the
// advised pieces given back below are still there for the blocks that follow.
constexpr std::size_t kKeptFreeMemory = std::size_t{1} << 30;
// The allocator's own default, restored when no preparation is alive (glibc has no call to read
// it back).
constexpr std::size_t kDefaultTrimThreshold = std::size_t{128} << 10;

std::atomic<bool> heap_for_large_tasks{false};
std::mutex mutex;
int alive = 0;  // preparations alive, under mutex

std::uintptr_t RoundUp(std::uintptr_t v) {
    return (v + kLargePage - 1) & ~(kLargePage - 1);
}
std::uintptr_t RoundDown(std::uintptr_t v) {
    return v & ~(kLargePage - 1);
}

}  // namespace

void UseHeapForLargeTasks() {
    // Blocks under 32 MiB come from the heap, so that the pieces a preparation advises serve the
    // blocks that follow (it is also where the allocator's own adjustment would end up).
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingFrom));
    heap_for_large_tasks.store(true);
}

HeapPreparation::HeapPreparation(std::size_t bytes) {
    if (bytes < kLeast || !heap_for_large_tasks.load()) return;
    bytes = std::min<std::size_t>(bytes, std::size_t{1} << 30);
    const std::lock_guard<std::mutex> lock(mutex);
    active_ = true;
    if (alive++ == 0) mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeMemory));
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

HeapPreparation::~HeapPreparation() {
    if (!active_) return;
    const std::lock_guard<std::mutex> lock(mutex);
    if (--alive == 0) {
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(kDefaultTrimThreshold));
        // What the load left unused at the top of the heap goes back now, not at some later free.
        malloc_trim(0);
    }
}

void GiveBackFreedMemory() {
    if (!heap_for_large_tasks.load()) return;
    const std::lock_guard<std::mutex> lock(mutex);
    if (alive == 0) malloc_trim(0);
}

#else

void UseHeapForLargeTasks() {}
HeapPreparation::HeapPreparation(std::size_t) {}
HeapPreparation::~HeapPreparation() = default;
void GiveBackFreedMemory() {}

#endif

}  // namespace zentyl
