#pragma once

// The engine's vector, spectrum and FFT operations: one table of function pointers filled once,
// on first use, with the generic back end and (where the platform has it) the Accelerate back end.
// Every caller goes through the table; only code that touches single spectrum bins needs to know
// the layout, and it asks through bvkfRealIndex / bvkfImagIndex.

class CbvkfFFT_If;

// Levels of the table. A level below kBvkfLevelSplitLayout means the interleaved spectrum layout.
enum
{
    kBvkfLevelUninitialised = -1,
    kBvkfLevelGeneric = 0,
    kBvkfLevelSplitLayout = 9,
    kBvkfLevelAccelerate = 10
};

// The operations table, in index order 0..38.
struct BvkfOps_t
{
    void (*pVecSqrtSse)(float* a, int n);                                           // 0
    float* (*pVecAlloc)(int n);                                                     // 1
    void (*pVecFree)(float** pp);                                                   // 2
    void (*pVecZero)(float* a, int n);                                              // 3
    void (*pVecMaxIdx)(const float* a, float* pfMax, int* piIdx, int n);            // 4
    void (*pVecMaxVec)(float* a, const float* b, int n);                            // 5
    void (*pVecStdDev)(const float* a, float* pfRes, int n);                        // 6
    void (*pVecMean)(const float* a, float* pfRes, int n);                          // 7
    void (*pVecRms)(const float* a, float* pfRes, int n);                           // 8
    void (*pVecAdd)(float* a, const float* b, int n);                               // 9
    void (*pVecAddScalar)(float* a, int n, float c);                                // 10
    void (*pVecSub)(float* a, const float* b, int n);                               // 11
    void (*pVecMul)(float* a, const float* b, int n);                               // 12
    void (*pVecMulScalar)(float* a, int n, float c);                                // 13
    void (*pVecDiv)(float* a, const float* b, int n);                               // 14
    void (*pVecMulAdd)(float* a, const float* b, const float* c, int n);            // 15
    void (*pVecAbs)(float* a, int n);                                               // 16
    void (*pVecExp)(float* a, int n);                                               // 17
    void (*pVecSqrt)(float* a, int n);                                              // 18
    void (*pVecLog)(float* a, int n, float fThreshold, float fReplacement);         // 19
    void (*pVecReplaceBelow)(float* a, int n, float fThreshold, float fValue);      // 20
    void (*pVecReplaceAbove)(float* a, int n, float fThreshold, float fValue);      // 21
    void (*pVecDotProduct)(const float* a, const float* b, float* pfRes, int n);    // 22
    void (*pSpecFromSplit)(float* pfSpec, const float* pfRe, const float* pfIm, int iFFTSize); // 23
    void (*pSpecToSplit)(float* pfRe, float* pfIm, const float* pfSpec, int iFFTSize);         // 24
    void (*pSpecAdd)(float* a, const float* b, int nBins);                          // 25
    void (*pSpecMul)(float* a, const float* b, int nBins);                          // 26
    void (*pSpecNop)();                                                             // 27
    void (*pSpecPhase)(float* pfPhase, const float* pfSpec, int nBins);             // 28
    void (*pSpecMulAdd)(float* a, const float* b, const float* c, int nBins);       // 29
    void (*pSpecMagnitude)(float* pfMag, const float* pfSpec, int nBins);           // 30
    void (*pSpecConjugate)(float* pfSpec, int iFFTSize);                            // 31
    void (*pVecWrapPhase)(float* pfOut, const float* pfIn, int n);                  // 32
    void (*pVecSinCos)(float* pfSin, float* pfCos, const float* pfAngle, int n);    // 33
    int (*pFFTCreate)(CbvkfFFT_If** pp, int iSize, int iPadFactor, int iWindow);    // 34
    int (*pFFTDestroy)(CbvkfFFT_If** pp);                                           // 35
    void (*pVecMinIdx)(const float* a, float* pfMin, int* piIdx, int n);            // 36
    int (*pRealIndex)(int iBin, int nBins);                                         // 37
    int (*pImagIndex)(int iBin, int nBins);                                         // 38
};
static_assert(sizeof(BvkfOps_t) == 39 * sizeof(void (*)()), "the table holds 39 entries");

extern BvkfOps_t bvkfOps;

// Fills the table. -1 (what every engine part passes) initialises once with the best back end the
// platform has; 0 forces the generic table; any other level re-fills when the current level is
// higher and then installs the Accelerate back end. Safe against concurrent first calls.
void bvkfInit(int iLevel);
int bvkfGetLevel();
// Whether this build carries an Accelerate back end at all (the real framework or the stand-in).
bool bvkfHasAccelerate();

// Engine memory. Failures raise std::bad_alloc. The hooks default to malloc/realloc/free.
using BvkfAllocHook_t = void* (*)(int iSize, int iAlign);
using BvkfReallocHook_t = void* (*)(void* p, int iSize, int iAlign);
using BvkfFreeHook_t = void (*)(void* p);
extern BvkfAllocHook_t bvkfAllocHook;
extern BvkfReallocHook_t bvkfReallocHook;
extern BvkfFreeHook_t bvkfFreeHook;
void* bvkfDefaultAlloc(int iSize, int iAlign);
void* bvkfDefaultRealloc(void* p, int iSize, int iAlign);
void bvkfDefaultFree(void* p);

// A negative size (what an overflowed size computation gives) raises std::bad_alloc.
void* bvkfAlloc(int iSize, int iAlign);
void* bvkfRealloc(void* p, int iSize, int iAlign);
void bvkfFree(void* p);

// Bytes of n floats (none for n below 1), as the int the allocator takes; raises std::bad_alloc
// when they do not fit one, since no block that large can be had through it.
int bvkfFloatBytes(int n);

// Fills of the table, one per back end; each returns its level.
int bvkfInitGeneric();
int bvkfInitAccelerate();

// Call-site wrappers: each fetches its entry from the table at every call.
inline void bvkfVecSqrtSse(float* a, int n) { bvkfOps.pVecSqrtSse(a, n); }
inline float* bvkfVecAlloc(int n) { return bvkfOps.pVecAlloc(n); }
inline void bvkfVecFree(float** pp) { bvkfOps.pVecFree(pp); }
inline void bvkfVecZero(float* a, int n) { bvkfOps.pVecZero(a, n); }
inline void bvkfVecMaxIdx(const float* a, float* pfMax, int* piIdx, int n) { bvkfOps.pVecMaxIdx(a, pfMax, piIdx, n); }
inline void bvkfVecMaxVec(float* a, const float* b, int n) { bvkfOps.pVecMaxVec(a, b, n); }
inline void bvkfVecStdDev(const float* a, float* pfRes, int n) { bvkfOps.pVecStdDev(a, pfRes, n); }
inline void bvkfVecMean(const float* a, float* pfRes, int n) { bvkfOps.pVecMean(a, pfRes, n); }
inline void bvkfVecRms(const float* a, float* pfRes, int n) { bvkfOps.pVecRms(a, pfRes, n); }
inline void bvkfVecAdd(float* a, const float* b, int n) { bvkfOps.pVecAdd(a, b, n); }
inline void bvkfVecAddScalar(float* a, int n, float c) { bvkfOps.pVecAddScalar(a, n, c); }
inline void bvkfVecSub(float* a, const float* b, int n) { bvkfOps.pVecSub(a, b, n); }
inline void bvkfVecMul(float* a, const float* b, int n) { bvkfOps.pVecMul(a, b, n); }
inline void bvkfVecMulScalar(float* a, int n, float c) { bvkfOps.pVecMulScalar(a, n, c); }
inline void bvkfVecDiv(float* a, const float* b, int n) { bvkfOps.pVecDiv(a, b, n); }
inline void bvkfVecMulAdd(float* a, const float* b, const float* c, int n) { bvkfOps.pVecMulAdd(a, b, c, n); }
inline void bvkfVecAbs(float* a, int n) { bvkfOps.pVecAbs(a, n); }
inline void bvkfVecExp(float* a, int n) { bvkfOps.pVecExp(a, n); }
inline void bvkfVecSqrt(float* a, int n) { bvkfOps.pVecSqrt(a, n); }
inline void bvkfVecLog(float* a, int n, float fThreshold, float fReplacement)
{
    bvkfOps.pVecLog(a, n, fThreshold, fReplacement);
}
inline void bvkfVecReplaceBelow(float* a, int n, float fThreshold, float fValue)
{
    bvkfOps.pVecReplaceBelow(a, n, fThreshold, fValue);
}
inline void bvkfVecReplaceAbove(float* a, int n, float fThreshold, float fValue)
{
    bvkfOps.pVecReplaceAbove(a, n, fThreshold, fValue);
}
inline void bvkfVecDotProduct(const float* a, const float* b, float* pfRes, int n)
{
    bvkfOps.pVecDotProduct(a, b, pfRes, n);
}
inline void bvkfSpecFromSplit(float* pfSpec, const float* pfRe, const float* pfIm, int iFFTSize)
{
    bvkfOps.pSpecFromSplit(pfSpec, pfRe, pfIm, iFFTSize);
}
inline void bvkfSpecToSplit(float* pfRe, float* pfIm, const float* pfSpec, int iFFTSize)
{
    bvkfOps.pSpecToSplit(pfRe, pfIm, pfSpec, iFFTSize);
}
inline void bvkfSpecAdd(float* a, const float* b, int nBins) { bvkfOps.pSpecAdd(a, b, nBins); }
inline void bvkfSpecMul(float* a, const float* b, int nBins) { bvkfOps.pSpecMul(a, b, nBins); }
inline void bvkfSpecNop() { bvkfOps.pSpecNop(); }
inline void bvkfSpecPhase(float* pfPhase, const float* pfSpec, int nBins) { bvkfOps.pSpecPhase(pfPhase, pfSpec, nBins); }
inline void bvkfSpecMulAdd(float* a, const float* b, const float* c, int nBins)
{
    bvkfOps.pSpecMulAdd(a, b, c, nBins);
}
inline void bvkfSpecMagnitude(float* pfMag, const float* pfSpec, int nBins)
{
    bvkfOps.pSpecMagnitude(pfMag, pfSpec, nBins);
}
inline void bvkfSpecConjugate(float* pfSpec, int iFFTSize) { bvkfOps.pSpecConjugate(pfSpec, iFFTSize); }
inline void bvkfVecWrapPhase(float* pfOut, const float* pfIn, int n) { bvkfOps.pVecWrapPhase(pfOut, pfIn, n); }
inline void bvkfVecSinCos(float* pfSin, float* pfCos, const float* pfAngle, int n)
{
    bvkfOps.pVecSinCos(pfSin, pfCos, pfAngle, n);
}
inline int bvkfFFTCreate(CbvkfFFT_If** pp, int iSize, int iPadFactor, int iWindow)
{
    return bvkfOps.pFFTCreate(pp, iSize, iPadFactor, iWindow);
}
inline int bvkfFFTDestroy(CbvkfFFT_If** pp) { return bvkfOps.pFFTDestroy(pp); }
inline void bvkfVecMinIdx(const float* a, float* pfMin, int* piIdx, int n) { bvkfOps.pVecMinIdx(a, pfMin, piIdx, n); }
inline int bvkfRealIndex(int iBin, int nBins) { return bvkfOps.pRealIndex(iBin, nBins); }
inline int bvkfImagIndex(int iBin, int nBins) { return bvkfOps.pImagIndex(iBin, nBins); }
