#pragma once
#include <cstddef>

namespace zentyl {

// Program start-up only (a program's main): sets the process's allocator up for large task trees
// and lets PrepareHeapFor work. On Linux it keeps blocks under 32 MiB inside the heap and lets
// freed heap memory stay with the process for the next load, instead of handing it back to the
// system at once. A library routine must not change such process-wide settings, so the reader
// only asks (PrepareHeapFor) and the program decides here. Elsewhere it does nothing.
void UseHeapForLargeTasks();

// Prepares the heap for about `bytes` of small blocks about to be allocated (a task tree: one
// block per node and per long property line). Where the system can, that part of the heap is
// backed by large memory pages, so filling it costs a page fault per 2 MiB instead of per 4 KiB:
// on a large task the faults cost more than the parsing. It changes no allocator setting and
// does nothing unless the program called UseHeapForLargeTasks, on other systems and for small
// amounts. Safe from any thread.
void PrepareHeapFor(std::size_t bytes);

}  // namespace zentyl
