#pragma once

// Clocks and medians for the programs that time themselves.

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

namespace Kelto::Bench {

// CLOCK_MONOTONIC in nanoseconds: comparable between processes (the comparisons pass
// the moment they start a program in VISTREL_BENCH_SPAWN_NS).
inline int64_t WallNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The processor time of the whole process so far, in nanoseconds.
inline int64_t CpuNow()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

} // namespace Kelto::Bench
