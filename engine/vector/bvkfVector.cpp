#include "bvkfVector.h"

#include <cstdlib>
#include <mutex>
#include <new>

BvkfOps_t bvkfOps = {};

namespace
{
int g_iLevel = kBvkfLevelUninitialised;
bool g_bInitialised = false;
std::mutex g_InitMutex;

int GenericRealIndex(int iBin, int /*nBins*/) { return 2 * iBin; }
int GenericImagIndex(int iBin, int /*nBins*/) { return 2 * iBin + 1; }
} // namespace

BvkfAllocHook_t bvkfAllocHook = bvkfDefaultAlloc;
BvkfReallocHook_t bvkfReallocHook = bvkfDefaultRealloc;
BvkfFreeHook_t bvkfFreeHook = bvkfDefaultFree;

void bvkfInit(int iLevel)
{
    // The lock keeps late first callers waiting until the fill is complete; after that the table
    // is only read, and the cost of the lock is paid at construction time only.
    std::lock_guard<std::mutex> lock(g_InitMutex);
    if (g_bInitialised && (iLevel == -1 || g_iLevel <= iLevel))
        return;

    g_bInitialised = true;
    bvkfOps.pRealIndex = GenericRealIndex;
    bvkfOps.pImagIndex = GenericImagIndex;
    g_iLevel = bvkfInitGeneric();

    // Where the real framework is absent the generic set serves alone; the stand-in back end is
    // installed only when a level above 0 is asked for explicitly.
    const bool bAccelerate = (iLevel == -1) ? FLUXANO_ACCELERATE_BY_DEFAULT : (iLevel != 0);
    if (bAccelerate && bvkfHasAccelerate())
        g_iLevel = bvkfInitAccelerate();
}

int bvkfGetLevel()
{
    std::lock_guard<std::mutex> lock(g_InitMutex);
    return g_iLevel;
}

void* bvkfDefaultAlloc(int iSize, int /*iAlign*/) { return std::malloc(static_cast<size_t>(iSize)); }

void* bvkfDefaultRealloc(void* p, int iSize, int /*iAlign*/)
{
    return std::realloc(p, static_cast<size_t>(iSize > 0 ? iSize : 1));
}

void bvkfDefaultFree(void* p) { std::free(p); }

void* bvkfAlloc(int iSize, int iAlign)
{
    // A zero-byte request asks for one byte, so no hook can mistake it for a failure.
    void* p = bvkfAllocHook(iSize > 0 ? iSize : 1, iAlign);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* bvkfRealloc(void* p, int iSize, int iAlign)
{
    void* pNew = bvkfReallocHook(p, iSize > 0 ? iSize : 1, iAlign);
    if (!pNew)
        throw std::bad_alloc();
    return pNew;
}

void bvkfFree(void* p) { bvkfFreeHook(p); }
