// The time that a piece of work takes, for costs shown as ratios.

#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>

namespace center::testing
{
/** The best of several runs, in seconds: what other work on the machine adds is left out. */
inline double bestSecondsOf (const std::function<void()>& work, int runs = 5)
{
    auto best = std::numeric_limits<double>::max();

    for (int run = 0; run < runs; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    return best;
}
} // namespace center::testing
