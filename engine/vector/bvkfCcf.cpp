/*
 * Computes the cross-correlation of two real sequences. Both are zero-padded into power-of-two
 * buffers and transformed with the engine FFT, then one spectrum is multiplied by the conjugate of
 * the other and the product is transformed back. Create allocates the object in engine memory and
 * runs Init, which sizes the FFT and its two work buffers. Every Process call then reuses those
 * same buffers and FFT object, so calls on one object share that state.
 */
#include "bvkfCcf.h"

#include "BvkError.h"
#include "bvkfFFT.h"
#include "bvkfVector.h"

#include <algorithm>
#include <new>

int CbvkfCcf_If::Create(CbvkfCcf_If*& rp, int iLength, int iNormalise)
{
    rp = nullptr;
    if (iLength < 2 || iLength > (1 << 27))
        return kBvkInvalidArgument;
    bvkfInit(-1);
    // Placement-new into engine memory: the object is released only through Destroy, which runs
    // the destructor and then bvkfFree.
    CbvkfCcf_If* p = new (bvkfAlloc(static_cast<int>(sizeof(CbvkfCcf_If)), 8)) CbvkfCcf_If();
    try
    {
        // Only the low byte of iNormalise counts: 1 turns normalisation on, 256 leaves it off.
        p->Init(iLength, (iNormalise & 0xff) != 0);
    }
    catch (...)
    {
        // An exception from Init destroys and frees the half-built object before it propagates, so
        // the caller gets no object and no error code.
        p->~CbvkfCcf_If();
        bvkfFree(p);
        throw;
    }
    rp = p;
    return kBvkNoError;
}

int CbvkfCcf_If::Destroy(CbvkfCcf_If*& rp)
{
    if (!rp)
        return kBvkInvalidArgument;
    rp->~CbvkfCcf_If();
    bvkfFree(rp);
    rp = nullptr;
    return kBvkNoError;
}

CbvkfCcf_If::~CbvkfCcf_If()
{
    if (m_pFFT)
        bvkfFFTDestroy(&m_pFFT);
    bvkfVecFree(&m_pfBufA);
    bvkfVecFree(&m_pfBufB);
}

void CbvkfCcf_If::Init(int iLength, bool bNormalise)
{
    m_bNormalise = bNormalise;
    m_iFFTSize = 1;
    // Smallest power of two of at least 2 * iLength. For example, 300 needs 600 and gives 1024, so
    // two inputs of up to iLength samples correlate without wrapping around.
    while (m_iFFTSize < 2 * iLength)
        m_iFFTSize <<= 1;
    m_pfBufA = bvkfVecAlloc(m_iFFTSize);
    m_pfBufB = bvkfVecAlloc(m_iFFTSize);
    // A failed FFT creation is reported as bad_alloc so that Create's handler releases the object.
    if (bvkfFFTCreate(&m_pFFT, m_iFFTSize, 1, 0) != kBvkNoError)
        throw std::bad_alloc();
}

void CbvkfCcf_If::Process(float* pfResult, const float* pfA, const float* pfB, const int aiLength[2])
{
    const int N = m_iFFTSize;
    // Lengths are clamped to 0..N; a zero length returns before anything, including pfResult, is
    // written.
    const int iLA = std::min(std::max(aiLength[0], 0), N);
    const int iLB = std::min(std::max(aiLength[1], 0), N);
    if (iLA == 0 || iLB == 0)
        return;

    bvkfVecZero(m_pfBufA, N);
    bvkfVecZero(m_pfBufB, N);
    std::copy(pfA, pfA + iLA, m_pfBufA);
    std::copy(pfB, pfB + iLB, m_pfBufB);

    float fStdA = 0.0f, fStdB = 0.0f;
    if (m_bNormalise)
    {
        // The spread is taken from the buffers before the in-place forward transforms overwrite
        // them.
        bvkfVecStdDev(m_pfBufA, &fStdA, iLA);
        bvkfVecStdDev(m_pfBufB, &fStdB, iLB);
    }

    m_pFFT->Forward(m_pfBufA, m_pfBufA);
    m_pFFT->Forward(m_pfBufB, m_pfBufB);
    bvkfSpecConjugate(m_pfBufB, N);
    bvkfSpecMul(m_pfBufA, m_pfBufB, N / 2);
    // Divides by N ahead of time because Inverse returns N times the signal; scaling the spectrum
    // scales the result equally.
    bvkfVecMulScalar(m_pfBufA, N, 1.0f / static_cast<float>(N));

    const int iMin = std::min(iLA, iLB);
    if (m_bNormalise)
    {
        // Silent or constant input has no spread to normalise by.
        const float fDenominator = static_cast<float>(iMin) * fStdA * fStdB;
        if (fDenominator > 0.0f)
            bvkfVecMulScalar(m_pfBufA, N, 1.0f / fDenominator);
    }

    m_pFFT->Inverse(m_pfBufA, m_pfBufA);

    if (!pfResult)
        return;
    // Negative lags come from the top of the circular result, then lags 0 onward.
    int iOut = 0;
    // For example, N = 8, LA = 3, LB = 2 gives iMin = 2. Index 7 yields lag -1, then indices 0 to
    // 2 yield lags 0 to 2: four values, LA + LB - 1.
    for (int i = N - iMin + 1; i < N; ++i)
        pfResult[iOut++] = m_pfBufA[i];
    for (int i = 0; i <= iLA + iLB - 1 - iMin; ++i)
        pfResult[iOut++] = m_pfBufA[i];
}
