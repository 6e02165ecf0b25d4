// The generic real FFT: the object, its tables and the choice of instruction set. The stages
// themselves are in bvkfFFTGenKernel.h.

#include "BvkError.h"
#include "bvkfFFT.h"
#include "bvkfFFTGenAvx2.h"
#include "bvkfVector.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BVKF_FFT_HAVE_SSE2 1
#else
#define BVKF_FFT_HAVE_SSE2 0
#endif

#include "bvkfFFTGenKernel.h"

namespace
{
#if BVKF_FFT_HAVE_SSE2
// The kernel's vector operations for SSE2, four floats per vector.
struct VSse2
{
    using T = __m128;
    static constexpr int W = 4;
    static T Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, T v) { _mm_storeu_ps(p, v); }
    static T Set1(float f) { return _mm_set1_ps(f); }
    static T Add(T a, T b) { return _mm_add_ps(a, b); }
    static T Sub(T a, T b) { return _mm_sub_ps(a, b); }
    static T Mul(T a, T b) { return _mm_mul_ps(a, b); }
    static T MulAdd(T a, T b, T c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    static T MulSub(T a, T b, T c) { return _mm_sub_ps(_mm_mul_ps(a, b), c); }
    // Reverses the lane order, so that bin k lines up with bin M-k in the real split.
    static T Reverse(T v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }
    static void LoadDeinterleaved(const float* p, T& re, T& im)
    {
        // Splits four interleaved pairs: r0 i0 r1 i1 r2 i2 r3 i3 gives re = r0 r1 r2 r3 and im =
        // i0 i1 i2 i3.
        const T v0 = _mm_loadu_ps(p), v1 = _mm_loadu_ps(p + 4);
        re = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void StoreInterleaved(float* p, T re, T im)
    {
        // The inverse of LoadDeinterleaved: the low halves of re and im form the first four
        // floats, the high halves the next four.
        _mm_storeu_ps(p, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re, im));
    }
    // p[4l + k] = c_k[l]: a 4 x 4 transpose.
    template <int S> static void Store4(float* p, T c0, T c1, T c2, T c3)
    {
        static_assert(S == 1, "only the first stage is narrower than four lanes");
        const T t0 = _mm_unpacklo_ps(c0, c1), t1 = _mm_unpackhi_ps(c0, c1);
        const T t2 = _mm_unpacklo_ps(c2, c3), t3 = _mm_unpackhi_ps(c2, c3);
        _mm_storeu_ps(p, _mm_movelh_ps(t0, t2));
        _mm_storeu_ps(p + 4, _mm_movehl_ps(t2, t0));
        _mm_storeu_ps(p + 8, _mm_movelh_ps(t1, t3));
        _mm_storeu_ps(p + 12, _mm_movehl_ps(t3, t1));
    }
};
#endif

// Process-wide cap read by each Init. It is atomic so that it can be changed and read from
// different threads.
std::atomic<int> g_iMaxInstructionSet{CbvkfFFTGen::kInstrAvx2};

// AVX2 needs the processor and the operating system (saved YMM state); the check covers both.
bool ProcessorHasAvx2Fma()
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

// Floats of the tables for M complex points: the radix-4 stages' rows, the expanded rows of
// stage 1 and the real-split twiddles.
int TableSize(int M, int* pnRadix4)
{
    // Counts radix-4 stages while 4^(n+1) is at most M. M = 256 gives 4 stages with nothing left
    // over; M = 512 gives 4 with a factor 2 left for the radix-2 stage.
    int nRadix4 = 0;
    while ((4 << (2 * nRadix4)) <= M)
        ++nRadix4;
    int iSize = 0;
    for (int t = 0; t < nRadix4; ++t)
        iSize += 6 * (M >> (2 * t + 2));
    if (nRadix4 >= 2)
        iSize += 6 * (M / 4);
    // For M = 256: 510 stage floats, 384 expanded stage-1 floats and 258 split floats, 1152 in
    // all.
    iSize += 2 * (M / 2 + 1);
    if (pnRadix4)
        *pnRadix4 = nRadix4;
    return iSize;
}
} // namespace

int CbvkfFFTGen::LimitInstructionSet(int iMax)
{
    // Returns the previous cap; objects already created keep the kernel they chose.
    return g_iMaxInstructionSet.exchange(iMax);
}

int CbvkfFFTGen::Create(CbvkfFFT_If** pp, int iSize, int iPadFactor, int iWindow)
{
    return CreateObject<CbvkfFFTGen>(pp, iSize, iPadFactor, iWindow);
}

CbvkfFFTGen::~CbvkfFFTGen()
{
    bvkfFree(m_piBitReverse);
    bvkfVecFree(&m_pfTwiddle);
}

int CbvkfFFTGen::Init()
{
    const int N = m_iFFTSize;
    const int M = N / 2;
    m_pfWindow = bvkfVecAlloc(m_iInputSize);
    // Both counters start at 0, so the first Forward or Inverse builds the tables. BuildTables
    // sets them to N/4, after which the check no longer triggers.
    m_piBitReverse = static_cast<int*>(bvkfAlloc(static_cast<int>(sizeof(int)) * 2, 8));
    m_piBitReverse[0] = 0;
    m_piBitReverse[1] = 0;
    m_pfTwiddle = bvkfVecAlloc(TableSize(M, nullptr));
    // Two split-complex work areas of N floats each, plus room to align them to a cache line.
    m_pfTemp = bvkfVecAlloc(2 * N + 16);
    BuildWindow();

    // The widest form whose vectors fit the first stage (M/4 lanes at least one vector wide).
    const int iMax = g_iMaxInstructionSet.load();
    // Scalar is the fallback. A wider form replaces it only if the cap allows it and M/4 fills at
    // least one vector: SSE2 needs N of at least 32, the 8-wide AVX2 form at least 64.
    m_pKernel = &FFTKernel<VScalar>::kKernel;
    m_iInstructionSet = kInstrScalar;
#if BVKF_FFT_HAVE_SSE2
    if (iMax >= kInstrSse2 && M / 4 >= VSse2::W)
    {
        m_pKernel = &FFTKernel<VSse2>::kKernel;
        m_iInstructionSet = kInstrSse2;
    }
#endif
    // Static, so the processor is queried once per process, on the first Init.
    static const bool bAvx2 = bvkfFFTKernelAvx2 && ProcessorHasAvx2Fma();
    if (iMax >= kInstrAvx2 && bAvx2 && M / 4 >= bvkfFFTKernelAvx2->iWidth)
    {
        m_pKernel = bvkfFFTKernelAvx2;
        m_iInstructionSet = kInstrAvx2;
    }
    return kBvkNoError;
}

void CbvkfFFTGen::BuildTables()
{
    const int N = m_iFFTSize;
    const int M = N / 2;
    const double d2Pi = 2.0 * 3.14159265358979323846;
    BvkfFFTPlan_t& P = m_Plan;
    P.iM = M;
    TableSize(M, &P.nRadix4);
    // A factor of 2 left after the radix-4 stages means log2 M is odd and a radix-2 stage ends the
    // transform.
    P.bRadix2 = (M >> (2 * P.nRadix4)) == 2;

    float* pf = m_pfTwiddle;
    for (int t = 0; t < P.nRadix4; ++t)
    {
        const int m = M >> (2 * t + 2);
        P.apfStage[t] = pf;
        // Six rows of m values: for k = 1, 2, 3, the real part of w^pk and then its imaginary
        // part, in the order StageWide reads them.
        for (int k = 1; k <= 3; ++k)
            for (int p = 0; p < m; ++p)
            {
                const double dAngle = d2Pi * (p * k) / (4.0 * m);
                pf[(2 * k - 2) * m + p] = static_cast<float>(std::cos(dAngle));
                pf[(2 * k - 1) * m + p] = static_cast<float>(-std::sin(dAngle));
            }
        pf += 6 * m;
    }
    if (P.nRadix4 >= 2)
    {
        const int Q = M / 4;
        const int m = M / 16;
        P.pfStride4 = pf;
        // Each stage-1 value is repeated across four consecutive lanes, because at stride 4 four
        // neighbouring flat indices share one p.
        for (int r = 0; r < 6; ++r)
            for (int i = 0; i < Q; ++i)
                pf[r * Q + i] = P.apfStage[1][r * m + i / 4];
        pf += 6 * Q;
    }
    const int H = M / 2;
    P.pfSplitRe = pf;
    P.pfSplitIm = pf + H + 1;
    // H + 1 entries each, for k = 0 up to N/4: real parts first, imaginary parts after.
    for (int k = 0; k <= H; ++k)
    {
        pf[k] = static_cast<float>(std::cos(d2Pi * k / N));
        pf[H + 1 + k] = static_cast<float>(-std::sin(d2Pi * k / N));
    }
    m_piBitReverse[0] = N / 4;
    m_piBitReverse[1] = N / 4;
}

float* CbvkfFFTGen::Work() const
{
    const std::uintptr_t u = reinterpret_cast<std::uintptr_t>(m_pfTemp);
    // Rounds up to the next 64-byte boundary; for example, 4112 becomes 4160. The 16 spare floats
    // allocated in Init cover this shift.
    return reinterpret_cast<float*>((u + 63) & ~static_cast<std::uintptr_t>(63));
}

void CbvkfFFTGen::Forward(float* pfSpec, const float* pfIn)
{
    if (m_piBitReverse[0] * 4 < m_iFFTSize)
        BuildTables();
    // Without padding or window the stages read the caller's input directly.
    if (m_iInputSize != m_iFFTSize || m_iWindowType != 0)
    {
        PrepareInput(pfSpec, pfIn);
        pfIn = pfSpec;
    }
    // The forward kernels ignore the last argument; their input may be pfSpec itself.
    m_pKernel->pForward(m_Plan, pfSpec, pfIn, Work(), m_iFFTSize);
}

void CbvkfFFTGen::Inverse(float* pfOut, const float* pfSpec)
{
    if (m_piBitReverse[0] * 4 < m_iFFTSize)
        BuildTables();
    // Passing the input size makes the kernel write only that many samples. When it equals N, the
    // last stage writes pfOut directly.
    m_pKernel->pInverse(m_Plan, pfOut, pfSpec, Work(), m_iInputSize);
}
