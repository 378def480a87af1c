// Nearest-rank percentiles, as the read's summary line takes its p95.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The value at rank ceil(percent/100 x n) of the sorted values; 0 without values.
inline double Percentile(std::vector<double> values, double percent)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(percent / 100.0 * static_cast<double>(values.size()));
    const std::size_t index = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
    return values[std::min(index, values.size() - 1)];
}
