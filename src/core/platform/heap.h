#pragma once
#include <cstddef>

namespace zentyl {

// Program start-up only (a program's main): lets HeapPreparation work in this process and, on
// Linux, keeps blocks under 32 MiB inside the heap. A library routine must not change
// process-wide allocator settings on its own, so the reader only asks and the program decides
// here. Elsewhere it does nothing.
void UseHeapForLargeTasks();

// While alive, the heap is prepared for about `bytes` of small blocks about to be allocated (a
// task tree: one block per node and per long property line). Where the system can, that part of
// the heap is backed by large memory pages, so filling it costs a page fault per 2 MiB instead
// of per 4 KiB: on a large task the faults cost more than the parsing. For that the allocator
// keeps freed heap memory while a preparation is alive; when the last one ends it hands freed
// memory back to the system again, so a desktop program that loaded a large task once does not
// keep that memory for good. Does nothing unless
// the program called UseHeapForLargeTasks, on other systems and for small amounts. Safe from any
// thread; preparations may overlap.
class HeapPreparation {
  public:
    explicit HeapPreparation(std::size_t bytes);
    ~HeapPreparation();
    HeapPreparation(const HeapPreparation&) = delete;
    HeapPreparation& operator=(const HeapPreparation&) = delete;

  private:
    bool active_ = false;
};

// Hands freed heap memory back to the system (also from the middle of the heap, where the blocks
// of a task dropped for another one lie under the new task's), unless a preparation is alive.
// Does nothing unless the program called UseHeapForLargeTasks, and on other systems.
void GiveBackFreedMemory();

}  // namespace zentyl
