#include "core/platform/heap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zentyl {
namespace {

// The heap set up at start-up and prepared for a large task still hands out, keeps and frees blocks
// of every size, also when two loads prepare it at once.
TEST(Heap, PreparedHeapServesBlocksOfEverySize) {
    UseHeapForLargeTasks();
    std::thread other([] { PrepareHeapFor(std::size_t{48} << 20); });
    PrepareHeapFor(std::size_t{96} << 20);
    other.join();
    PrepareHeapFor(0);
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

}  // namespace
}  // namespace zentyl
