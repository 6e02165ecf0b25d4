// The Accelerate back end: vDSP and vForce behind the table's entries, and the split spectrum
// layout (Re0..ReN/2 in the first half, Im1..ImN/2-1 in the second).

#include "bvkfFFT.h"
#include "bvkfVector.h"

#include <Accelerate/Accelerate.h>
#include <cmath>
#include <emmintrin.h>

namespace
{
using L = vDSP_Length;

// Takes square roots in place, four floats at a time with unaligned loads and stores, then one at
// a time for the rest; for n = 10 the SSE loop covers 0..7 and the scalar loop 8 and 9.
void VecSqrtSse(float* a, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(a + i, _mm_sqrt_ps(_mm_loadu_ps(a + i)));
    for (; i < n; ++i)
        a[i] = std::sqrt(a[i]);
}

float* VecAlloc(int n)
{
    // For n below 1, bvkfFloatBytes gives 0 and bvkfAlloc turns that into a one-byte request, so a
    // pointer still comes back; failures raise std::bad_alloc.
    return static_cast<float*>(bvkfAlloc(bvkfFloatBytes(n), 16));
}

// With n below 1, the sentinel -1e37 and index 0 are what the caller gets back.
void VecMaxIdx(const float* a, float* pfMax, int* piIdx, int n)
{
    *pfMax = -1e37f;
    *piIdx = 0;
    if (n <= 0)
        return;
    L i = 0;
    vDSP_maxvi(a, 1, pfMax, &i, static_cast<L>(n));
    *piIdx = static_cast<int>(i);
}

// With n below 1, the sentinel 1e37 and index 0 are left in place.
void VecMinIdx(const float* a, float* pfMin, int* piIdx, int n)
{
    *pfMin = 1e37f;
    *piIdx = 0;
    if (n <= 0)
        return;
    L i = 0;
    vDSP_minvi(a, 1, pfMin, &i, static_cast<L>(n));
    *piIdx = static_cast<int>(i);
}

void VecMaxVec(float* a, const float* b, int n)
{
    if (n > 0)
        vDSP_vmax(a, 1, b, 1, a, 1, static_cast<L>(n));
}

void VecMean(const float* a, float* pfRes, int n)
{
    if (n > 0)
        vDSP_meanv(a, 1, pfRes, static_cast<L>(n));
}

void VecStdDev(const float* a, float* pfRes, int n)
{
    if (n <= 0)
        return;
    // The mean comes from vDSP; the squared deviations are summed in a plain loop and divided by n
    // - 1.
    float fMean = 0.0f;
    vDSP_meanv(a, 1, &fMean, static_cast<L>(n));
    float fSq = 0.0f;
    for (int i = 0; i < n; ++i)
        fSq += (a[i] - fMean) * (a[i] - fMean);
    *pfRes = std::sqrt(fSq / static_cast<float>(n - 1));
}

void VecRms(const float* a, float* pfRes, int n)
{
    if (n > 0)
        vDSP_rmsqv(a, 1, pfRes, static_cast<L>(n));
}

void VecAdd(float* a, const float* b, int n)
{
    if (n > 0)
        vDSP_vadd(a, 1, b, 1, a, 1, static_cast<L>(n));
}

void VecSub(float* a, const float* b, int n)
{
    // vDSP_vsub takes the subtrahend first, so this stores a - b into a.
    if (n > 0)
        vDSP_vsub(b, 1, a, 1, a, 1, static_cast<L>(n));
}

void VecMul(float* a, const float* b, int n)
{
    if (n > 0)
        vDSP_vmul(a, 1, b, 1, a, 1, static_cast<L>(n));
}

void VecMulScalar(float* a, int n, float c)
{
    if (n > 0)
        vDSP_vsmul(a, 1, &c, a, 1, static_cast<L>(n));
}

void VecDiv(float* a, const float* b, int n)
{
    // vDSP_vdiv takes the divisor first, so this stores a / b into a.
    if (n > 0)
        vDSP_vdiv(b, 1, a, 1, a, 1, static_cast<L>(n));
}

void VecMulAdd(float* a, const float* b, const float* c, int n)
{
    // vDSP_vma stores b * c + a, accumulating into a.
    if (n > 0)
        vDSP_vma(b, 1, c, 1, a, 1, a, 1, static_cast<L>(n));
}

void VecAbs(float* a, int n)
{
    if (n > 0)
        vDSP_vabs(a, 1, a, 1, static_cast<L>(n));
}

void VecExp(float* a, int n)
{
    // vForce takes the count by pointer, so n itself is passed by address.
    if (n > 0)
        vvexpf(a, a, &n);
}

void VecSqrt(float* a, int n)
{
    if (n > 0)
        vvsqrtf(a, a, &n);
}

void VecLog(float* a, int n, float fThreshold, float fReplacement)
{
    if (n <= 0)
        return;
    // Values below the threshold are swapped for the replacement before the log, so the log only
    // sees those values in their place; the natural log is then taken in place.
    for (int i = 0; i < n; ++i)
        a[i] = a[i] < fThreshold ? fReplacement : a[i];
    vvlogf(a, a, &n);
}

void VecDotProduct(const float* a, const float* b, float* pfRes, int n)
{
    *pfRes = 0.0f;
    if (n > 0)
        vDSP_dotpr(a, 1, b, 1, pfRes, static_cast<L>(n));
}

void SpecFromSplit(float* pfSpec, const float* pfRe, const float* pfIm, int iFFTSize)
{
    // pfRe holds nHalf + 1 real parts and pfIm the nHalf - 1 imaginary parts of bins 1..nHalf-1;
    // for iFFTSize 8, pfRe[0..4] goes to slots 0..4 and pfIm[0..2] to slots 5..7.
    const int nHalf = iFFTSize / 2;
    for (int k = 0; k <= nHalf; ++k)
        pfSpec[k] = pfRe[k];
    for (int k = 0; k < nHalf - 1; ++k)
        pfSpec[nHalf + 1 + k] = pfIm[k];
}

void SpecToSplit(float* pfRe, float* pfIm, const float* pfSpec, int iFFTSize)
{
    const int nHalf = iFFTSize / 2;
    for (int k = 0; k <= nHalf; ++k)
        pfRe[k] = pfSpec[k];
    for (int k = 0; k < nHalf - 1; ++k)
        pfIm[k] = pfSpec[nHalf + 1 + k];
}

void SpecMul(float* a, const float* b, int nBins)
{
    if (nBins <= 0)
        return;
    // Bins 0 and N/2 are real and share no imaginary slot, so they are multiplied as plain floats
    // before the complex loop.
    a[0] *= b[0];
    a[nBins] *= b[nBins];
    float* ar = a;
    // With nBins = N/2, ai[k] is slot nBins + k, the imaginary part of bin k for k from 1 to nBins
    // - 1.
    float* ai = a + nBins;
    const float* br = b;
    const float* bi = b + nBins;
    for (int k = 1; k < nBins; ++k)
    {
        const float r = ar[k] * br[k] - ai[k] * bi[k];
        const float i = ar[k] * bi[k] + ai[k] * br[k];
        ar[k] = r;
        ai[k] = i;
    }
}

void SpecMulAdd(float* a, const float* b, const float* c, int nBins)
{
    if (nBins <= 0)
        return;
    a[0] += b[0] * c[0];
    a[nBins] += b[nBins] * c[nBins];
    // With one bin there is no complex bin left, and vDSP_zvma would get a count of zero.
    if (nBins < 2)
        return;
    DSPSplitComplex B = {const_cast<float*>(b) + 1, const_cast<float*>(b) + nBins + 1};
    DSPSplitComplex C = {const_cast<float*>(c) + 1, const_cast<float*>(c) + nBins + 1};
    DSPSplitComplex A = {a + 1, a + nBins + 1};
    // The split views start one slot in, so element j is bin j + 1; the nBins - 1 complex bins get
    // a += b * c.
    vDSP_zvma(&B, 1, &C, 1, &A, 1, &A, 1, static_cast<L>(nBins - 1));
}

void SpecPhase(float* pfPhase, const float* pfSpec, int nBins)
{
    if (nBins <= 0)
        return;
    // The slot beside Re(bin 0) holds Re(bin N/2); zero it for the call so that bin 0's phase is
    // 0 or pi by the sign of its real value, then restore it.
    float* pfSlot = const_cast<float*>(pfSpec) + nBins;
    const float fSaved = *pfSlot;
    *pfSlot = 0.0f;
    // Pairing slot k with slot nBins + k gives Re and Im of bin k, so nBins phases for bins
    // 0..nBins-1 are written; bin N/2 gets none.
    DSPSplitComplex A = {const_cast<float*>(pfSpec), const_cast<float*>(pfSpec) + nBins};
    vDSP_zvphas(&A, 1, pfPhase, 1, static_cast<L>(nBins));
    *pfSlot = fSaved;
}

void SpecMagnitude(float* pfMag, const float* pfSpec, int nBins)
{
    if (nBins <= 0)
        return;
    DSPSplitComplex A = {const_cast<float*>(pfSpec), const_cast<float*>(pfSpec) + nBins};
    vDSP_zvabs(&A, 1, pfMag, 1, static_cast<L>(nBins));
    // vDSP pairs Re(bin 0) with the packed Re(bin N/2); bin 0 is real, as in the generic layout.
    pfMag[0] = std::fabs(pfSpec[0]);
}

void SpecConjugate(float* pfSpec, int iFFTSize)
{
    const int nHalf = iFFTSize / 2;
    if (nHalf > 1)
    {
        const float fMinusOne = -1.0f;
        // Only the imaginary block is negated: for iFFTSize 8 that is slots 5..7; with nHalf of 1
        // or less there is no imaginary slot.
        vDSP_vsmul(pfSpec + nHalf + 1, 1, &fMinusOne, pfSpec + nHalf + 1, 1, static_cast<L>(nHalf - 1));
    }
}

void VecWrapPhase(float* pfOut, const float* pfIn, int n)
{
    constexpr float kPi = 3.1415927f;
    constexpr float kInv2Pi = 0.15915494f;
    constexpr float k2Pi = 6.2831855f;
    const __m128 vPi = _mm_set1_ps(kPi);
    const __m128 vMinusInv2Pi = _mm_set1_ps(-kInv2Pi);
    const __m128 v2Pi = _mm_set1_ps(k2Pi);
    const __m128 vOne = _mm_set1_ps(1.0f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // With t = x + pi, the result is t + pi + 2pi * floor(-t / 2pi), which lies in (-pi, pi];
        // for x = 4, floor(-1.137) is -2 and the output is about -2.283, that is 4 - 2pi.
        const __m128 t = _mm_add_ps(_mm_loadu_ps(pfIn + i), vPi);
        const __m128 q = _mm_mul_ps(t, vMinusInv2Pi);
        // floor with SSE2: truncate, then step down where truncation rounded up.
        __m128 f = _mm_cvtepi32_ps(_mm_cvttps_epi32(q));
        f = _mm_sub_ps(f, _mm_and_ps(_mm_cmpgt_ps(f, q), vOne));
        _mm_storeu_ps(pfOut + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(f, v2Pi), t), vPi));
    }
    for (; i < n; ++i)
    {
        const float t = pfIn[i] + kPi;
        pfOut[i] = std::floor(t * -kInv2Pi) * k2Pi + t + kPi;
    }
}

void VecSinCos(float* pfSin, float* pfCos, const float* pfAngle, int n)
{
    if (n > 0)
        vvsincosf(pfSin, pfCos, pfAngle, &n);
}

// In the split layout bin k's real part sits at k and its imaginary part at k + nBins; for nBins
// 4, bin 2 maps to slots 2 and 6, and the slot for bin 0's imaginary part holds Re(bin N/2).
int RealIndex(int iBin, int /*nBins*/) { return iBin; }
int ImagIndex(int iBin, int nBins) { return iBin + nBins; }
} // namespace

bool bvkfHasAccelerate() { return true; }

// Overwrites the entries over the generic fill, so it must run after bvkfInitGeneric, as bvkfInit
// orders it; entries not assigned here keep their generic functions.
int bvkfInitAccelerate()
{
    // Entries that both back ends share (zero, replace below/above, spectrum add, no-op, vector
    // free) keep what the generic fill stored; entry 10 keeps its generic form by design.
    bvkfOps.pVecSqrtSse = VecSqrtSse;
    bvkfOps.pVecAlloc = VecAlloc;
    bvkfOps.pVecMaxIdx = VecMaxIdx;
    bvkfOps.pVecMaxVec = VecMaxVec;
    bvkfOps.pVecStdDev = VecStdDev;
    bvkfOps.pVecMean = VecMean;
    bvkfOps.pVecRms = VecRms;
    bvkfOps.pVecAdd = VecAdd;
    bvkfOps.pVecSub = VecSub;
    bvkfOps.pVecMul = VecMul;
    bvkfOps.pVecMulScalar = VecMulScalar;
    bvkfOps.pVecDiv = VecDiv;
    bvkfOps.pVecMulAdd = VecMulAdd;
    bvkfOps.pVecAbs = VecAbs;
    bvkfOps.pVecExp = VecExp;
    bvkfOps.pVecSqrt = VecSqrt;
    bvkfOps.pVecLog = VecLog;
    bvkfOps.pVecDotProduct = VecDotProduct;
    bvkfOps.pSpecFromSplit = SpecFromSplit;
    bvkfOps.pSpecToSplit = SpecToSplit;
    bvkfOps.pSpecMul = SpecMul;
    bvkfOps.pSpecPhase = SpecPhase;
    bvkfOps.pSpecMulAdd = SpecMulAdd;
    bvkfOps.pSpecMagnitude = SpecMagnitude;
    bvkfOps.pSpecConjugate = SpecConjugate;
    bvkfOps.pVecWrapPhase = VecWrapPhase;
    bvkfOps.pVecSinCos = VecSinCos;
    bvkfOps.pFFTCreate = CbvkfFFTAltiVec::Create;
    bvkfOps.pFFTDestroy = CbvkfFFTBase::Destroy;
    bvkfOps.pVecMinIdx = VecMinIdx;
    bvkfOps.pRealIndex = RealIndex;
    bvkfOps.pImagIndex = ImagIndex;
    // This level is at least kBvkfLevelSplitLayout, which tells callers the spectrum is in the
    // split layout.
    return kBvkfLevelAccelerate;
}
