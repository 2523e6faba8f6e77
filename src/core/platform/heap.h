#pragma once
#include <cstddef>

namespace zentyl {

// Prepares the heap for about `bytes` of small blocks about to be allocated (a task tree: one
// block per node and per long property line). Where the system can, that part of the heap is
// backed by large memory pages, so filling it costs a page fault per 2 MiB instead of per 4 KiB:
// on a large task the faults cost more than the parsing. Elsewhere, and for small amounts, it
// does nothing. Safe from any thread.
void PrepareHeapFor(std::size_t bytes);

}  // namespace zentyl
