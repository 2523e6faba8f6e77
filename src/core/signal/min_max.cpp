/*
 * Cuts the samples into steps and takes the lowest and highest value of each, with one sample of
 * overlap between columns.
 */
#include "core/signal/min_max.h"

#include <algorithm>

namespace zentyl {

std::vector<ColumnRange> MinMaxReduce(std::span<const int> samples, int factor, int count) {
    std::vector<ColumnRange> columns;
    if (factor < 1 || count < 1 || samples.empty()) return columns;
    const std::size_t n = samples.size();
    const std::size_t step = static_cast<std::size_t>(factor);
    // Rounded up, so a partial step still gets a column: 10 samples with factor 4 make at most 3.
    const std::size_t wanted = std::min(static_cast<std::size_t>(count), (n + step - 1) / step);
    columns.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        const std::size_t from = i * step;
        // Inclusive end. In that example the columns span samples 0..4, 4..8 and 8..9, the last
        // cut from 12 to 9.
        const std::size_t last = factor == 1 ? from : std::min(from + step, n - 1);
        const auto [lo, hi] =
            std::minmax_element(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                samples.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        columns.push_back({*lo, *hi});
    }
    return columns;
}

}  // namespace zentyl
