// The generic back end: plain loops over contiguous floats, written so that the compiler
// vectorises them, and the interleaved spectrum layout (Re0, ReN/2, Re1, Im1, Re2, Im2, ...).

#include "bvkfFFT.h"
#include "bvkfVector.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kInv2Pi = 0.15915494f;
constexpr float k2Pi = 6.2831855f;

float* VecAlloc(int n)
{
    return static_cast<float*>(bvkfAlloc(4 * (n > 0 ? n : 0), 8));
}

void VecFree(float** pp)
{
    if (pp && *pp)
    {
        bvkfFree(*pp);
        *pp = nullptr;
    }
}

void VecZero(float* __restrict a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = 0.0f;
}

// Reductions and searches run kLanes independent partial results, so that the compiler can keep
// them in vector registers; a single running value would chain every step to the one before it.
constexpr int kLanes = 16;

template <bool bLargest> inline bool Beats(float x, float v)
{
    return bLargest ? x > v : x < v;
}

// The largest (bLargest) or smallest value of a and fStart; NaNs are never taken.
template <bool bLargest> float Extreme(const float* a, int n, float fStart)
{
    float afExt[kLanes];
    for (int j = 0; j < kLanes; ++j)
        afExt[j] = fStart;
    int i = 0;
    // The lane loops stay loops ("unroll 1"): unrolled, GCC sees sixteen scalar reductions it
    // does not vectorise; as loops they are element-wise operations like VecMaxVec.
    for (; i + kLanes <= n; i += kLanes)
#pragma GCC unroll 1
        for (int j = 0; j < kLanes; ++j)
            afExt[j] = Beats<bLargest>(a[i + j], afExt[j]) ? a[i + j] : afExt[j];
    float fExt = fStart;
    for (int j = 0; j < kLanes; ++j)
        fExt = Beats<bLargest>(afExt[j], fExt) ? afExt[j] : fExt;
    for (; i < n; ++i)
        fExt = Beats<bLargest>(a[i], fExt) ? a[i] : fExt;
    return fExt;
}

// The last index whose value equals v (-0 equals +0), or -1. Each lane keeps its own last match.
int LastIndexOf(const float* a, int n, float v)
{
    int aiIdx[kLanes];
    for (int j = 0; j < kLanes; ++j)
        aiIdx[j] = -1;
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
#pragma GCC unroll 1
        for (int j = 0; j < kLanes; ++j)
            aiIdx[j] = a[i + j] == v ? i + j : aiIdx[j];
    int iIdx = -1;
    for (int j = 0; j < kLanes; ++j)
        iIdx = aiIdx[j] > iIdx ? aiIdx[j] : iIdx;
    for (; i < n; ++i)
        iIdx = a[i] == v ? i : iIdx;
    return iIdx;
}

// The first index whose value equals v, or -1: the same, run from the end down.
int FirstIndexOf(const float* a, int n, float v)
{
    const int nBlocked = n - n % kLanes;
    int iIdx = -1;
    for (int i = n - 1; i >= nBlocked; --i)
        iIdx = a[i] == v ? i : iIdx;
    int aiIdx[kLanes];
    for (int j = 0; j < kLanes; ++j)
        aiIdx[j] = -1;
    for (int i = nBlocked - kLanes; i >= 0; i -= kLanes)
#pragma GCC unroll 1
        for (int j = 0; j < kLanes; ++j)
            aiIdx[j] = a[i + j] == v ? i + j : aiIdx[j];
    for (int j = 0; j < kLanes; ++j)
        iIdx = aiIdx[j] >= 0 && (iIdx < 0 || aiIdx[j] < iIdx) ? aiIdx[j] : iIdx;
    return iIdx;
}

// Both searches find the extreme value first and then its index. ">=" against the running maximum
// makes ties give the last index, so that is where the maximum is searched from; the value
// reported is that element's own, so a tie of -0 and +0 reports the sign of the last one.
void VecMaxIdx(const float* a, float* pfMax, int* piIdx, int n)
{
    const float fMax = Extreme<true>(a, n, -1e37f);
    const int iIdx = LastIndexOf(a, n, fMax);
    *pfMax = iIdx < 0 ? -1e37f : a[iIdx];
    *piIdx = iIdx < 0 ? 0 : iIdx;
}

void VecMinIdx(const float* a, float* pfMin, int* piIdx, int n)
{
    // Only a strictly smaller value replaces the minimum: ties give the first index, and an
    // element equal to the starting value 1e37 is never taken.
    const float fMin = Extreme<false>(a, n, 1e37f);
    const int iIdx = fMin < 1e37f ? FirstIndexOf(a, n, fMin) : -1;
    *pfMin = iIdx < 0 ? 1e37f : a[iIdx];
    *piIdx = iIdx < 0 ? 0 : iIdx;
}

void VecMaxVec(float* __restrict a, const float* __restrict b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] > b[i] ? a[i] : b[i];
}

float Sum(const float* a, int n)
{
    float afSum[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int j = 0; j < kLanes; ++j)
            afSum[j] += a[i + j];
    float fSum = 0.0f;
    for (int j = 0; j < kLanes; ++j)
        fSum += afSum[j];
    for (; i < n; ++i)
        fSum += a[i];
    return fSum;
}

// Sum of (a[i] - fOffset) squared.
float SumOfSquares(const float* a, float fOffset, int n)
{
    float afSum[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int j = 0; j < kLanes; ++j)
        {
            const float d = a[i + j] - fOffset;
            afSum[j] += d * d;
        }
    float fSum = 0.0f;
    for (int j = 0; j < kLanes; ++j)
        fSum += afSum[j];
    for (; i < n; ++i)
    {
        const float d = a[i] - fOffset;
        fSum += d * d;
    }
    return fSum;
}

void VecMean(const float* a, float* pfRes, int n)
{
    if (n <= 0)
        return;
    *pfRes = Sum(a, n) / static_cast<float>(n);
}

void VecStdDev(const float* a, float* pfRes, int n)
{
    if (n <= 0)
        return;
    const float fMean = Sum(a, n) / static_cast<float>(n);
    *pfRes = std::sqrt(SumOfSquares(a, fMean, n) / static_cast<float>(n - 1));
}

void VecRms(const float* a, float* pfRes, int n)
{
    if (n <= 0)
        return;
    *pfRes = std::sqrt(SumOfSquares(a, 0.0f, n) / static_cast<float>(n));
}

void VecAdd(float* __restrict a, const float* __restrict b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] += b[i];
}

void VecAddScalar(float* __restrict a, int n, float c)
{
    for (int i = 0; i < n; ++i)
        a[i] += c;
}

void VecSub(float* __restrict a, const float* __restrict b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] -= b[i];
}

void VecMul(float* __restrict a, const float* __restrict b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] *= b[i];
}

void VecMulScalar(float* __restrict a, int n, float c)
{
    for (int i = 0; i < n; ++i)
        a[i] *= c;
}

void VecDiv(float* __restrict a, const float* __restrict b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] /= b[i];
}

void VecMulAdd(float* __restrict a, const float* __restrict b, const float* __restrict c, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] += b[i] * c[i];
}

void VecAbs(float* __restrict a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = std::fabs(a[i]);
}

void VecExp(float* a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = std::exp(a[i]);
}

void VecSqrt(float* __restrict a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = std::sqrt(a[i]);
}

void VecReplaceBelow(float* __restrict a, int n, float fThreshold, float fValue)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] < fThreshold ? fValue : a[i];
}

void VecReplaceAbove(float* __restrict a, int n, float fThreshold, float fValue)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] > fThreshold ? fValue : a[i];
}

void VecLog(float* a, int n, float fThreshold, float fReplacement)
{
    VecReplaceBelow(a, n, fThreshold, fReplacement);
    for (int i = 0; i < n; ++i)
        a[i] = std::log(a[i]);
}

void VecDotProduct(const float* a, const float* b, float* pfRes, int n)
{
    float afSum[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int j = 0; j < kLanes; ++j)
            afSum[j] += a[i + j] * b[i + j];
    float fSum = 0.0f;
    for (int j = 0; j < kLanes; ++j)
        fSum += afSum[j];
    for (; i < n; ++i)
        fSum += a[i] * b[i];
    *pfRes = fSum;
}

void SpecFromSplit(float* pfSpec, const float* pfRe, const float* pfIm, int iFFTSize)
{
    const int nHalf = iFFTSize / 2;
    pfSpec[0] = pfRe[0];
    pfSpec[1] = pfRe[nHalf];
    for (int k = 1; k < nHalf; ++k)
    {
        pfSpec[2 * k] = pfRe[k];
        pfSpec[2 * k + 1] = pfIm[k - 1];
    }
}

void SpecToSplit(float* pfRe, float* pfIm, const float* pfSpec, int iFFTSize)
{
    const int nHalf = iFFTSize / 2;
    pfRe[0] = pfSpec[0];
    pfRe[nHalf] = pfSpec[1];
    for (int k = 1; k < nHalf; ++k)
    {
        pfRe[k] = pfSpec[2 * k];
        pfIm[k - 1] = pfSpec[2 * k + 1];
    }
}

void SpecAdd(float* a, const float* b, int nBins)
{
    VecAdd(a, b, 2 * nBins);
}

void SpecMul(float* __restrict a, const float* __restrict b, int nBins)
{
    if (nBins <= 0)
        return;
    a[0] *= b[0];
    a[1] *= b[1];
    for (int k = 1; k < nBins; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        const float br = b[2 * k], bi = b[2 * k + 1];
        a[2 * k] = ar * br - ai * bi;
        a[2 * k + 1] = ar * bi + ai * br;
    }
}

void SpecMulAdd(float* __restrict a, const float* __restrict b, const float* __restrict c, int nBins)
{
    if (nBins <= 0)
        return;
    a[0] += b[0] * c[0];
    a[1] += b[1] * c[1];
    for (int k = 1; k < nBins; ++k)
    {
        const float br = b[2 * k], bi = b[2 * k + 1];
        const float cr = c[2 * k], ci = c[2 * k + 1];
        a[2 * k] += br * cr - bi * ci;
        a[2 * k + 1] += br * ci + bi * cr;
    }
}

void SpecNop() {}

void SpecPhase(float* pfPhase, const float* pfSpec, int nBins)
{
    if (nBins <= 0)
        return;
    // Bin 0 carries no phase information of its own; the callers set it themselves.
    pfPhase[0] = kPi;
    for (int k = 1; k < nBins; ++k)
        pfPhase[k] = std::atan2(pfSpec[2 * k + 1], pfSpec[2 * k]);
}

void SpecMagnitude(float* __restrict pfMag, const float* __restrict pfSpec, int nBins)
{
    if (nBins <= 0)
        return;
    pfMag[0] = std::fabs(pfSpec[0]);
    for (int k = 1; k < nBins; ++k)
    {
        const float re = pfSpec[2 * k], im = pfSpec[2 * k + 1];
        pfMag[k] = std::sqrt(re * re + im * im);
    }
}

void SpecConjugate(float* pfSpec, int iFFTSize)
{
    for (int k = 1; k < iFFTSize / 2; ++k)
        pfSpec[2 * k + 1] = -pfSpec[2 * k + 1];
}

// floor() without a library call (SSE2 has no rounding instruction), so the loops that use it
// vectorise: truncate, step down where truncation went up. Values of 2^23 and more in magnitude,
// infinities and NaN are their own floor. Differs from floor() only in the sign of a zero result,
// which no caller can see after the additions that follow.
inline float Floor(float x)
{
    const bool bSmall = std::fabs(x) < 8388608.0f;
    const float t = static_cast<float>(static_cast<int>(bSmall ? x : 0.0f));
    return bSmall ? (t > x ? t - 1.0f : t) : x;
}

void VecWrapPhase(float* __restrict pfOut, const float* __restrict pfIn, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float t = pfIn[i] + kPi;
        pfOut[i] = Floor(t * -kInv2Pi) * k2Pi + t + kPi;
    }
}

void VecSinCos(float* __restrict pfSin, float* __restrict pfCos, const float* __restrict pfAngle, int n)
{
    for (int i = 0; i < n; ++i)
    {
        pfSin[i] = std::sin(pfAngle[i]);
        pfCos[i] = std::cos(pfAngle[i]);
    }
}
} // namespace

int bvkfInitGeneric()
{
    // Entry 0 (SSE square root) has no generic form and no caller.
    bvkfOps.pVecSqrtSse = nullptr;
    bvkfOps.pVecAlloc = VecAlloc;
    bvkfOps.pVecFree = VecFree;
    bvkfOps.pVecZero = VecZero;
    bvkfOps.pVecMaxIdx = VecMaxIdx;
    bvkfOps.pVecMaxVec = VecMaxVec;
    bvkfOps.pVecStdDev = VecStdDev;
    bvkfOps.pVecMean = VecMean;
    bvkfOps.pVecRms = VecRms;
    bvkfOps.pVecAdd = VecAdd;
    bvkfOps.pVecAddScalar = VecAddScalar;
    bvkfOps.pVecSub = VecSub;
    bvkfOps.pVecMul = VecMul;
    bvkfOps.pVecMulScalar = VecMulScalar;
    bvkfOps.pVecDiv = VecDiv;
    bvkfOps.pVecMulAdd = VecMulAdd;
    bvkfOps.pVecAbs = VecAbs;
    bvkfOps.pVecExp = VecExp;
    bvkfOps.pVecSqrt = VecSqrt;
    bvkfOps.pVecLog = VecLog;
    bvkfOps.pVecReplaceBelow = VecReplaceBelow;
    bvkfOps.pVecReplaceAbove = VecReplaceAbove;
    bvkfOps.pVecDotProduct = VecDotProduct;
    bvkfOps.pSpecFromSplit = SpecFromSplit;
    bvkfOps.pSpecToSplit = SpecToSplit;
    bvkfOps.pSpecAdd = SpecAdd;
    bvkfOps.pSpecMul = SpecMul;
    bvkfOps.pSpecNop = SpecNop;
    bvkfOps.pSpecPhase = SpecPhase;
    bvkfOps.pSpecMulAdd = SpecMulAdd;
    bvkfOps.pSpecMagnitude = SpecMagnitude;
    bvkfOps.pSpecConjugate = SpecConjugate;
    bvkfOps.pVecWrapPhase = VecWrapPhase;
    bvkfOps.pVecSinCos = VecSinCos;
    bvkfOps.pFFTCreate = CbvkfFFTGen::Create;
    bvkfOps.pFFTDestroy = CbvkfFFTBase::Destroy;
    bvkfOps.pVecMinIdx = VecMinIdx;
    return kBvkfLevelGeneric;
}
