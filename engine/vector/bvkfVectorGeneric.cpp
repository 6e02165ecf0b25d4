// The generic back end: plain loops over contiguous floats, written so that the compiler
// vectorises them, and the interleaved spectrum layout (Re0, ReN/2, Re1, Im1, Re2, Im2, ...).

#include "bvkfFFT.h"
#include "bvkfVector.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kInv2Pi = 0.15915494f;
constexpr float k2Pi = 6.2831855f;

float* VecAlloc(int n)
{
    return static_cast<float*>(bvkfAlloc(bvkfFloatBytes(n), 8));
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

// Exponential, logarithm, sine and cosine, and atan2 as inline float code that vectorises, in
// place of library calls that do not. Each reduces its argument exactly (or in double), evaluates
// a short series on the reduced range and handles zeros, infinities and NaN as the C library does;
// results agree with the library's within a couple of units in the last place.

inline std::uint32_t Bits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float FromBits(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// 2^n for -126 <= n <= 127.
inline float Pow2(int n)
{
    return FromBits(static_cast<std::uint32_t>(n + 127) << 23);
}

// Nearest integer (ties to even) for |x| < 2^22, by the float addition's own rounding.
inline float RoundSmall(float x)
{
    const float kMagic = 12582912.0f; // 1.5 * 2^23
    return (x + kMagic) - kMagic;
}

constexpr float kInf = HUGE_VALF;
constexpr float kSqrt2 = 1.4142135f;
constexpr float kLog2e = 1.442695f;
// ln 2 in two parts: the first has 16 significant bits, so k times it is exact for |k| < 2^8.
constexpr float kLn2Hi = 0.693145751953125f;
constexpr float kLn2Lo = 1.4286068e-06f;

inline float Exp(float x)
{
    // Beyond these the result is infinite or zero in float; clamping keeps 2^k in range.
    float xc = x > 89.0f ? 89.0f : x;
    xc = xc < -104.0f ? -104.0f : xc;
    const bool bNaN = x != x;
    xc = bNaN ? 0.0f : xc;
    // e^x = 2^k e^r, |r| <= ln2 / 2.
    const float kf = RoundSmall(xc * kLog2e);
    const float r = (xc - kf * kLn2Hi) - kf * kLn2Lo;
    // Taylor series to r^7: the first term left out is below 1e-8 relative.
    float p = 1.0f / 5040.0f;
    p = p * r + 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    // Two scale steps so that results below the normal range round once, as subnormals.
    const int k = static_cast<int>(kf);
    const int k1 = k / 2;
    const float fResult = p * Pow2(k1) * Pow2(k - k1);
    return bNaN ? x : fResult;
}

inline float Log(float x)
{
    // Subnormals are scaled into the normal range first.
    const bool bSub = x < 1.17549435e-38f;
    const float xs = bSub ? x * 16777216.0f : x;
    const std::uint32_t u = Bits(xs);
    int e = static_cast<int>(u >> 23) - 127 - (bSub ? 24 : 0);
    float m = FromBits((u & 0x007fffffu) | 0x3f800000u); // [1, 2)
    // Centre the mantissa on 1: m in [sqrt(1/2), sqrt(2)).
    const bool bHigh = m > kSqrt2;
    m = bHigh ? m * 0.5f : m;
    e = bHigh ? e + 1 : e;
    // ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172; m - 1 is exact.
    const float sv = (m - 1.0f) / (m + 1.0f);
    const float z = sv * sv;
    float p = 1.0f / 11.0f;
    p = p * z + 1.0f / 9.0f;
    p = p * z + 1.0f / 7.0f;
    p = p * z + 1.0f / 5.0f;
    p = p * z + 1.0f / 3.0f;
    const float fLnM = 2.0f * sv + 2.0f * sv * z * p;
    const float fe = static_cast<float>(e);
    const float fResult = fe * kLn2Hi + (fLnM + fe * kLn2Lo);
    // log(+0) = -inf, log(negative) = NaN, log(inf) = inf, NaN stays NaN.
    const float fSpecial = x == 0.0f ? -kInf : (x < 0.0f ? std::numeric_limits<float>::quiet_NaN() : x);
    return (x > 0.0f && x < kInf) ? fResult : fSpecial;
}

// Angles up to this magnitude are reduced here; larger ones, infinities and NaN go to the library.
constexpr float kSinCosLimit = 1e5f;
constexpr float k2OverPi = 0.63661975f;
// pi/2 in two doubles: the first has 33 significant bits, so k times it is exact for |k| < 2^20.
constexpr double kPio2Hi = 1.5707963267341256;
constexpr double kPio2Lo = 6.077100506506192e-11;

inline void SinCos(float x, float* pfSin, float* pfCos)
{
    const float xc = std::fabs(x) <= kSinCosLimit ? x : 0.0f;
    const float kf = RoundSmall(xc * k2OverPi);
    // x - k pi/2 in double: exact enough that r keeps full float precision near the zeros.
    const float r = static_cast<float>((static_cast<double>(xc) - kf * kPio2Hi) - kf * kPio2Lo);
    const float z = r * r;
    // Taylor series on |r| <= pi/4 to r^9 and r^10.
    float ps = 1.0f / 362880.0f;
    ps = ps * z - 1.0f / 5040.0f;
    ps = ps * z + 1.0f / 120.0f;
    ps = ps * z - 1.0f / 6.0f;
    const float fS = r + r * z * ps;
    float pc = -1.0f / 3628800.0f;
    pc = pc * z + 1.0f / 40320.0f;
    pc = pc * z - 1.0f / 720.0f;
    pc = pc * z + 1.0f / 24.0f;
    pc = pc * z - 0.5f;
    const float fC = 1.0f + z * pc;
    // Quadrant q = k mod 4: (sin, cos) = (S, C), (C, -S), (-S, -C), (-C, S).
    const int q = static_cast<int>(kf) & 3;
    const float fSin = (q & 1) ? fC : fS;
    const float fCos = (q & 1) ? fS : fC;
    *pfSin = (q & 2) ? -fSin : fSin;
    *pfCos = ((q + 1) & 2) ? -fCos : fCos;
}

constexpr float kPio4 = 0.78539819f;
constexpr float kPio8 = 0.39269909f;
constexpr float kPio2 = 1.5707964f;

inline float Atan2(float y, float x)
{
    const float a = std::fabs(y), b = std::fabs(x);
    const float lo = a < b ? a : b, hi = a < b ? b : a;
    // t = lo / hi in [0, 1]; equal magnitudes (two zeros, two infinities) by rule.
    const float t = a == b ? (a == 0.0f ? 0.0f : 1.0f) : lo / hi;
    // atan t = c + atan u with c a multiple of pi/8 and |u| <= tan(pi/16).
    const bool bMid = t > 0.19891237f, bTop = t > 0.66817862f;
    const float tc = bTop ? 1.0f : (bMid ? 0.41421357f : 0.0f);
    const float c = bTop ? kPio4 : (bMid ? kPio8 : 0.0f);
    const float u = (t - tc) / (1.0f + t * tc);
    const float z = u * u;
    // Taylor series of atan to u^11: the first term left out is below 1e-10.
    float p = -1.0f / 11.0f;
    p = p * z + 1.0f / 9.0f;
    p = p * z - 1.0f / 7.0f;
    p = p * z + 1.0f / 5.0f;
    p = p * z - 1.0f / 3.0f;
    float fAngle = c + (u + u * z * p);
    fAngle = a > b ? kPio2 - fAngle : fAngle;
    fAngle = std::signbit(x) ? kPi - fAngle : fAngle;
    fAngle = std::signbit(y) ? -fAngle : fAngle;
    return (x != x || y != y) ? x + y : fAngle;
}

void VecExp(float* __restrict a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = Exp(a[i]);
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

void VecLog(float* __restrict a, int n, float fThreshold, float fReplacement)
{
    for (int i = 0; i < n; ++i)
        a[i] = Log(a[i] < fThreshold ? fReplacement : a[i]);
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
        pfPhase[k] = Atan2(pfSpec[2 * k + 1], pfSpec[2 * k]);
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
        SinCos(pfAngle[i], pfSin + i, pfCos + i);
    // Angles too large for the reduction above (rare: callers pass wrapped phases).
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(pfAngle[i]) <= kSinCosLimit))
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
