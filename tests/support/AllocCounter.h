#pragma once

// Counts the engine's allocations through the vector library's hooks, and can make the k-th
// allocation fail. Install with a ScopedAllocCounter; not thread-safe (tests are single-threaded).

#include <cstdint>

namespace testsupport
{
struct AllocStats
{
    int64_t iAllocs = 0;
    int64_t iReallocs = 0;
    int64_t iFrees = 0;
    int64_t iLive = 0;    // blocks allocated and not yet freed
    int64_t iFailAt = -1; // fail the allocation with this 0-based index (allocs and reallocs together)
};

class ScopedAllocCounter
{
public:
    explicit ScopedAllocCounter(int64_t iFailAt = -1);
    ~ScopedAllocCounter();
    ScopedAllocCounter(const ScopedAllocCounter&) = delete;
    ScopedAllocCounter& operator=(const ScopedAllocCounter&) = delete;

    const AllocStats& stats() const;
    // Allocations (and reallocations) since construction or the last reset.
    int64_t allocations() const;
    void reset();
};
} // namespace testsupport
