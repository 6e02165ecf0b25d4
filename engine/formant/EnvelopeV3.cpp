#include "EnvelopeV3.h"

#include "BvkError.h"
#include "vector/bvkfFFT.h"
#include "vector/bvkfVector.h"

#include <cmath>
#include <new>

namespace
{
// Log magnitudes are floored here, so silent bins stay finite (about -55 in natural-log units).
constexpr float kLogFloor = 1e-24f;
constexpr float kInitialExcess = 1e24f;
} // namespace

CSpectralEnvelopeV3::CSpectralEnvelopeV3(int iSize) : m_iSize(iSize), m_iOrder(iSize / 8) {}

CSpectralEnvelopeV3::~CSpectralEnvelopeV3()
{
    bvkfVecFree(&m_pfWork);
    bvkfVecFree(&m_pfCepstrum);
    bvkfVecFree(&m_pfLifter);
    if (m_pFFT)
        bvkfFFTDestroy(&m_pFFT);
}

int CSpectralEnvelopeV3::Create(CSpectralEnvelopeV3*& rp, int iSize)
{
    rp = nullptr;
    if (iSize < 4 || (iSize & (iSize - 1)) != 0)
        return kBvkInvalidArgument;
    bvkfInit(-1);
    CSpectralEnvelopeV3* p = nullptr;
    try
    {
        p = new (bvkfAlloc(static_cast<int>(sizeof(CSpectralEnvelopeV3)), 16)) CSpectralEnvelopeV3(iSize);
        p->Init();
    }
    catch (...)
    {
        if (p)
            Destroy(&p);
        return kBvkMemError;
    }
    rp = p;
    return kBvkNoError;
}

void CSpectralEnvelopeV3::Init()
{
    m_iLayoutLevel = bvkfGetLevel();
    m_fThreshold = 1.0f;
    m_pfWork = bvkfVecAlloc(m_iSize);
    m_pfCepstrum = bvkfVecAlloc(m_iSize);
    m_pfLifter = bvkfVecAlloc(m_iSize);
    bvkfVecZero(m_pfWork, m_iSize);
    bvkfVecZero(m_pfCepstrum, m_iSize);
    bvkfVecZero(m_pfLifter, m_iSize);
    if (bvkfFFTCreate(&m_pFFT, m_iSize, 1, 0) != kBvkNoError || !m_pFFT)
        throw std::bad_alloc();
    SetOrder(m_iOrder);
}

int CSpectralEnvelopeV3::Destroy(CSpectralEnvelopeV3** pp)
{
    if (!pp || !*pp)
        return kBvkInvalidArgument;
    CSpectralEnvelopeV3* p = *pp;
    p->~CSpectralEnvelopeV3();
    bvkfFree(p);
    *pp = nullptr;
    return kBvkNoError;
}

void CSpectralEnvelopeV3::SetOrder(int iOrder)
{
    const int iHalf = m_iSize / 2;
    m_iOrder = iOrder < 0 ? 0 : (iOrder > iHalf ? iHalf : iOrder);
    bvkfVecZero(m_pfLifter, m_iSize);
    const double dPi = 3.14159265358979323846;
    const double dDen = 2.0 * m_iOrder - 1.0;
    for (int k = 0; k < m_iOrder; ++k)
    {
        const double c = std::cos(k * dPi / dDen);
        m_pfLifter[bvkfRealIndex(k, iHalf)] = static_cast<float>(c * c);
    }
    // The window touches only the real positions of the first m_iOrder bins: the first 2 x order
    // positions in the interleaved layout, the first order positions in the split one.
    m_iOrderInLayout = m_iLayoutLevel >= kBvkfLevelSplitLayout ? m_iOrder : 2 * m_iOrder;
    if (m_iOrderInLayout > m_iSize)
        m_iOrderInLayout = m_iSize;
}

void CSpectralEnvelopeV3::ComputeEnvelope(float* pfMagnitude, float* pfEnvelope)
{
    const int N = m_iSize;
    const int iHalf = N / 2;
    const int M = m_iOrderInLayout;
    float* L = pfMagnitude;
    float* S = m_pfWork;
    float* P = m_pfCepstrum;
    float* c = pfEnvelope; // the cepstrum, and the excess, live in the output until the end

    // Even log spectrum of N values.
    bvkfVecLog(L, iHalf, kLogFloor, kLogFloor);
    for (int k = 1; k < iHalf; ++k)
        L[N - k] = L[k];
    L[iHalf] = L[iHalf - 1];

    bvkfVecZero(P, N);
    bvkfVecZero(S, N);
    float fExcess = kInitialExcess;
    const float fInvN = 1.0f / static_cast<float>(N);
    m_iNumIterations = 0;
    // NaN excess (a NaN in the input) ends the loop as well.
    while (fExcess > m_fThreshold && m_iNumIterations < kMaxIterations)
    {
        ++m_iNumIterations;
        m_pFFT->Forward(c, L);
        // c = P + lifter x (c - P); the window is zero beyond M, where P stays zero.
        bvkfVecSub(c, P, M);
        bvkfVecMul(c, m_pfLifter, M);
        bvkfVecAdd(c, P, M);
        bvkfVecZero(c + M, N - M);
        for (int i = 0; i < M; ++i)
            P[i] = c[i];
        m_pFFT->Inverse(S, c);
        bvkfVecMulScalar(S, N, fInvN);
        bvkfVecMaxVec(L, S, N);
        for (int i = 0; i < N; ++i)
            c[i] = L[i] - S[i];
        int iIdx = 0;
        bvkfVecMaxIdx(c, &fExcess, &iIdx, N);
    }

    // exp(S) of bins 0..N/2-1 into both positions of each bin.
    bvkfVecExp(S, iHalf);
    if (m_iLayoutLevel >= kBvkfLevelSplitLayout)
    {
        for (int k = 0; k < iHalf; ++k)
        {
            pfEnvelope[k] = S[k];
            pfEnvelope[iHalf + k] = S[k];
        }
    }
    else
    {
        for (int k = 0; k < iHalf; ++k)
        {
            pfEnvelope[2 * k] = S[k];
            pfEnvelope[2 * k + 1] = S[k];
        }
    }
}
