#include "bvkfVector.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>

BvkfOps_t bvkfOps = {};

namespace
{
// Written under the mutex only; read lock-free by bvkfGetLevel, which callers may use per hop.
std::atomic<int> bvkfLevel{kBvkfLevelUninitialised};
bool bvkfInitialised = false;
std::mutex g_InitMutex;

int GenericRealIndex(int iBin, int /*nBins*/) { return 2 * iBin; }
int GenericImagIndex(int iBin, int /*nBins*/) { return 2 * iBin + 1; }
} // namespace

BvkfAllocHook_t bvkfAllocHook = bvkfDefaultAlloc;
BvkfReallocHook_t bvkfReallocHook = bvkfDefaultRealloc;
BvkfFreeHook_t bvkfFreeHook = bvkfDefaultFree;

void bvkfInit(int iLevel)
{
    // The level is published after the fill, so a caller that sees it set finds a complete table.
    if (iLevel == -1 && bvkfLevel.load(std::memory_order_acquire) != kBvkfLevelUninitialised)
        return;
    // The lock keeps late first callers waiting until the fill is complete.
    std::lock_guard<std::mutex> lock(g_InitMutex);
    if (bvkfInitialised && (iLevel == -1 || bvkfLevel.load() <= iLevel))
        return;

    bvkfInitialised = true;
    bvkfOps.pRealIndex = GenericRealIndex;
    bvkfOps.pImagIndex = GenericImagIndex;
    int iNewLevel = bvkfInitGeneric();

    // Where the real framework is absent the generic set serves alone; the stand-in back end is
    // installed only when a level above 0 is asked for explicitly.
    const bool bAccelerate = (iLevel == -1) ? FLUXANO_ACCELERATE_BY_DEFAULT : (iLevel != 0);
    if (bAccelerate && bvkfHasAccelerate())
        iNewLevel = bvkfInitAccelerate();
    bvkfLevel.store(iNewLevel, std::memory_order_release);
}

int bvkfGetLevel() { return bvkfLevel.load(std::memory_order_acquire); }

void* bvkfDefaultAlloc(int iSize, int /*iAlign*/) { return std::malloc(static_cast<size_t>(iSize)); }

void* bvkfDefaultRealloc(void* p, int iSize, int /*iAlign*/)
{
    return std::realloc(p, static_cast<size_t>(iSize > 0 ? iSize : 1));
}

void bvkfDefaultFree(void* p) { std::free(p); }

int bvkfFloatBytes(int n)
{
    if (n <= 0)
        return 0;
    if (n > INT_MAX / static_cast<int>(sizeof(float)))
        throw std::bad_alloc();
    return n * static_cast<int>(sizeof(float));
}

void* bvkfAlloc(int iSize, int iAlign)
{
    if (iSize < 0)
        throw std::bad_alloc();
    // A zero-byte request asks for one byte, so no hook can mistake it for a failure.
    void* p = bvkfAllocHook(iSize > 0 ? iSize : 1, iAlign);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* bvkfRealloc(void* p, int iSize, int iAlign)
{
    if (iSize < 0)
        throw std::bad_alloc();
    void* pNew = bvkfReallocHook(p, iSize > 0 ? iSize : 1, iAlign);
    if (!pNew)
        throw std::bad_alloc();
    return pNew;
}

void bvkfFree(void* p) { bvkfFreeHook(p); }
