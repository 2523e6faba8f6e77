#pragma once
// Reduces a capture to one (min, max) pair per pixel column for drawing.
#include <span>
#include <vector>

namespace zentyl {

struct ColumnRange {
    int min = 0;
    int max = 0;
    bool operator==(const ColumnRange&) const = default;
};

// `factor` samples per column, `count` columns. With factor 1 the samples are copied (min =
// max). Otherwise column i spans samples i*factor .. i*factor + factor: it shares its last
// sample with the next column, so neighbouring columns always touch and the drawn trace has no
// breaks. The last column stops at the last sample; columns beyond the samples are not made.
std::vector<ColumnRange> MinMaxReduce(std::span<const int> samples, int factor, int count);

}  // namespace zentyl
