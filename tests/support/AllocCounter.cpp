/*
 * Counts allocs, reallocs and frees that go through the vector library's hooks, passing each call
 * on to the hook that was installed before. The counters and the set of live blocks are file-level
 * globals shared by the hook functions. The constructor saves and replaces the hooks; the
 * destructor puts the saved ones back. A failure is injected by index, with allocs and reallocs
 * sharing one running count.
 */
#include "AllocCounter.h"

#include "vector/bvkfVector.h"

#include <cstdlib>
#include <unordered_set>

namespace testsupport
{
namespace
{
AllocStats g_Stats;
std::unordered_set<void*>* g_pLive = nullptr;
BvkfAllocHook_t g_PrevAlloc = nullptr;
BvkfReallocHook_t g_PrevRealloc = nullptr;
BvkfFreeHook_t g_PrevFree = nullptr;

// Called before the count is bumped, so the index is this call's 0-based position; for example,
// iFailAt 2 fails the third call, whether alloc or realloc. An iFailAt of -1 never fails.
bool ShouldFail()
{
    const int64_t iIndex = g_Stats.iAllocs + g_Stats.iReallocs;
    return g_Stats.iFailAt >= 0 && iIndex == g_Stats.iFailAt;
}

void* CountingAlloc(int iSize, int iAlign)
{
    const bool bFail = ShouldFail();
    ++g_Stats.iAllocs;
    // A failed call is still counted, but no real allocator is reached and nothing becomes live.
    if (bFail)
        return nullptr;
    void* p = g_PrevAlloc(iSize, iAlign);
    if (p)
    {
        ++g_Stats.iLive;
        g_pLive->insert(p);
    }
    return p;
}

void* CountingRealloc(void* p, int iSize, int iAlign)
{
    const bool bFail = ShouldFail();
    ++g_Stats.iReallocs;
    if (bFail)
        return nullptr;
    void* pNew = g_PrevRealloc(p, iSize, iAlign);
    if (pNew)
    {
        // The old block counts as freed only if it was tracked, so blocks allocated before
        // installation never lower iLive.
        if (p && g_pLive->erase(p))
            --g_Stats.iLive;
        ++g_Stats.iLive;
        g_pLive->insert(pNew);
    }
    return pNew;
}

void CountingFree(void* p)
{
    // A null free is passed on but not counted.
    if (p)
    {
        ++g_Stats.iFrees;
        if (g_pLive->erase(p))
            --g_Stats.iLive;
    }
    g_PrevFree(p);
}
} // namespace

ScopedAllocCounter::ScopedAllocCounter(int64_t iFailAt)
{
    bvkfInit(-1);
    g_Stats = AllocStats();
    g_Stats.iFailAt = iFailAt;
    g_pLive = new std::unordered_set<void*>();
    g_PrevAlloc = bvkfAllocHook;
    g_PrevRealloc = bvkfReallocHook;
    g_PrevFree = bvkfFreeHook;
    bvkfAllocHook = CountingAlloc;
    bvkfReallocHook = CountingRealloc;
    bvkfFreeHook = CountingFree;
}

ScopedAllocCounter::~ScopedAllocCounter()
{
    bvkfAllocHook = g_PrevAlloc;
    bvkfReallocHook = g_PrevRealloc;
    bvkfFreeHook = g_PrevFree;
    delete g_pLive;
    g_pLive = nullptr;
}

const AllocStats& ScopedAllocCounter::stats() const { return g_Stats; }

int64_t ScopedAllocCounter::allocations() const { return g_Stats.iAllocs + g_Stats.iReallocs; }

// iLive is kept because blocks still alive stay alive; zeroing it would let their later frees push
// it below zero.
void ScopedAllocCounter::reset()
{
    const int64_t iFailAt = g_Stats.iFailAt;
    const int64_t iLive = g_Stats.iLive;
    g_Stats = AllocStats();
    g_Stats.iFailAt = iFailAt;
    g_Stats.iLive = iLive;
}
} // namespace testsupport
