#include "FFTSplitV3.h"

#include "BvkError.h"
#include "EnvelopeV3.h"
#include "vector/bvkfFFT.h"
#include "vector/bvkfVector.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Envelope values are divided by; a bin whose envelope underflowed is treated as this small.
constexpr float kMinEnvelope = 1e-30f;
} // namespace

CFFTSplitV3::CFFTSplitV3(int iSampleRate, int iNumChannels, int iFFTSize, int iBufferSize, float fSplitFreqHz)
    : m_fSampleRate(static_cast<float>(iSampleRate)), m_fSplitFrequency(fSplitFreqHz),
      m_iNumChannels(iNumChannels), m_iBufferSize(iBufferSize == 0 ? 32 * iFFTSize : iBufferSize),
      m_iFFTSize(iFFTSize), m_iHopSize(iFFTSize / 2)
{
    // floor(N x split / rate), held to the bins that exist (a NaN split counts as 0).
    const double dBin = std::floor(static_cast<double>(iFFTSize) * fSplitFreqHz / iSampleRate);
    m_iSplitBin = dBin >= 0.0 ? (dBin < iFFTSize / 2 ? static_cast<int>(dBin) : iFFTSize / 2) : 0;
}

CFFTSplitV3::~CFFTSplitV3()
{
    for (int c = 0; c < kMaxChannels; ++c)
    {
        bvkfVecFree(&m_apfInput[c]);
        bvkfVecFree(&m_apfFullAccu[c]);
        bvkfVecFree(&m_apfHighAccu[c]);
    }
    bvkfVecFree(&m_pfSpectrum);
    bvkfVecFree(&m_pfWork);
    bvkfVecFree(&m_pfEnvelope);
    bvkfVecFree(&m_pfWindow);
    if (m_pFFT)
        bvkfFFTDestroy(&m_pFFT);
    if (m_pEnvelope)
        CSpectralEnvelopeV3::Destroy(&m_pEnvelope);
}

int CFFTSplitV3::Create(CFFTSplitV3*& rp, int iSampleRate, int iNumChannels, int iFFTSize, int iBufferSize,
                        float fSplitFreqHz)
{
    rp = nullptr;
    if (iSampleRate < 8000)
        return kBvkInvalidSampleRate;
    // The per-channel arrays hold the engine's channel limit.
    if (iNumChannels < 1 || iNumChannels > kMaxChannels)
        return kBvkInvalidNumChannels;
    if (iFFTSize < 16 || (iFFTSize & (iFFTSize - 1)) != 0 || iFFTSize > (1 << 24))
        return kBvkInvalidArgument;
    // A buffer must hold at least one frame, else no input could ever be taken.
    if (iBufferSize < 0 || (iBufferSize > 0 && iBufferSize < iFFTSize) ||
        (iBufferSize == 0 && iFFTSize > (1 << 20)))
        return kBvkInvalidArgument;
    bvkfInit(-1);
    CFFTSplitV3* p = nullptr;
    int iResult = kBvkNoError;
    try
    {
        p = new (bvkfAlloc(static_cast<int>(sizeof(CFFTSplitV3)), 16))
            CFFTSplitV3(iSampleRate, iNumChannels, iFFTSize, iBufferSize, fSplitFreqHz);
        iResult = p->Init();
    }
    catch (...)
    {
        iResult = kBvkMemError;
    }
    if (iResult != kBvkNoError)
    {
        if (p)
            Destroy(&p);
        return kBvkMemError;
    }
    rp = p;
    return kBvkNoError;
}

int CFFTSplitV3::Destroy(CFFTSplitV3** pp)
{
    if (!pp || !*pp)
        return kBvkInvalidArgument;
    CFFTSplitV3* p = *pp;
    p->~CFFTSplitV3();
    bvkfFree(p);
    *pp = nullptr;
    return kBvkNoError;
}

int CFFTSplitV3::Init()
{
    const int N = m_iFFTSize;
    m_iLayoutLevel = bvkfGetLevel();
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        m_apfInput[c] = bvkfVecAlloc(m_iBufferSize);
        bvkfVecZero(m_apfInput[c], m_iBufferSize);
        // Between frames only the first hop of an accumulator holds anything: N values suffice.
        m_apfFullAccu[c] = bvkfVecAlloc(N);
        bvkfVecZero(m_apfFullAccu[c], N);
        m_apfHighAccu[c] = bvkfVecAlloc(N);
        bvkfVecZero(m_apfHighAccu[c], N);
    }
    m_pfSpectrum = bvkfVecAlloc(N);
    m_pfWork = bvkfVecAlloc(N);
    m_pfEnvelope = bvkfVecAlloc(N);
    m_pfWindow = bvkfVecAlloc(N);
    bvkfVecZero(m_pfSpectrum, N);
    bvkfVecZero(m_pfWork, N);
    bvkfVecZero(m_pfEnvelope, N);
    // sin(pi i / N) / sqrt(N), applied before and after: N w^2 = sin^2 sums to 1 at hop N/2.
    const double dPi = 3.14159265358979323846;
    const double dScale = 1.0 / std::sqrt(static_cast<double>(N));
    for (int i = 0; i < N; ++i)
        m_pfWindow[i] = static_cast<float>(std::sin(dPi * i / N) * dScale);
    if (bvkfFFTCreate(&m_pFFT, N, 1, 0) != kBvkNoError || !m_pFFT)
        return kBvkMemError;
    if (CSpectralEnvelopeV3::Create(m_pEnvelope, N) != kBvkNoError)
        return kBvkMemError;

    float fOrder = m_fSampleRate / 44100.0f * 128.0f;
    if (fOrder > static_cast<float>(N / 4))
        fOrder = static_cast<float>(N / 4);
    const int iOrder = static_cast<int>(fOrder);
    m_pEnvelope->SetOrder(iOrder);
    m_iNumUnwarpedBins = NumUnwarpedBins(m_pEnvelope->GetOrder());
    // A fresh split behaves like a reset one: one hop of silence in front of the input.
    Reset();
    return kBvkNoError;
}

int CFFTSplitV3::NumUnwarpedBins(int iOrder) const
{
    if (iOrder <= 0)
        return m_iFFTSize / 2; // no envelope to move: every bin keeps its spectrum
    const int iBins = m_iFFTSize / iOrder;
    return iBins < 0 ? 0 : iBins;
}

void CFFTSplitV3::Reset()
{
    const int H = m_iHopSize;
    // Everything up to the old fill may hold input of the previous stream; a hop of silence taken
    // later relies on the buffers being zero beyond the fill.
    int iClear = m_iInputFill > H ? m_iInputFill : H;
    if (iClear > m_iBufferSize)
        iClear = m_iBufferSize;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        bvkfVecZero(m_apfInput[c], iClear);
        bvkfVecZero(m_apfFullAccu[c], m_iFFTSize);
        bvkfVecZero(m_apfHighAccu[c], m_iFFTSize);
    }
    bvkfVecZero(m_pfSpectrum, m_iFFTSize);
    m_iInputFill = H;
    m_iOutputFill = H;
    m_fEnvelopeFactor = 1.0f;
}

void CFFTSplitV3::SetEnvelopeFactor(float f)
{
    // A NaN or infinite factor would turn into an undefined bin index; zero or negative ones
    // into indexes below 0.
    if (std::isfinite(f) && f > 0.0f)
        m_fEnvelopeFactor = f;
}

int CFFTSplitV3::SetEnvelopeOrder(int iOrder)
{
    const int N = m_iFFTSize;
    float fOrder = static_cast<float>(iOrder > 16 ? iOrder : 16) * m_fSampleRate / 44100.0f;
    if (fOrder > static_cast<float>(N / 4))
        fOrder = static_cast<float>(N / 4);
    const int iNewOrder = static_cast<int>(fOrder);
    m_pEnvelope->SetOrder(iNewOrder);
    m_iNumUnwarpedBins = NumUnwarpedBins(m_pEnvelope->GetOrder());
    return m_iNumUnwarpedBins;
}

int CFFTSplitV3::GetEnvelopeOrder() const
{
    return m_pEnvelope->GetOrder();
}

int CFFTSplitV3::Process(float** ppfIn, float** ppfFull, float** ppfHigh, int iNumFrames, float fOffset)
{
    const int N = m_iFFTSize;
    const int H = m_iHopSize;
    int iRemaining = ppfIn ? (iNumFrames > 0 ? iNumFrames : 0) : H;
    int iSource = 0;
    int iWritten = 0;
    // Input that does not fit beside the frames still held is taken in slices, each followed by
    // the frames it completes.
    do
    {
        int m = m_iBufferSize - m_iInputFill;
        if (m > iRemaining)
            m = iRemaining;
        if (ppfIn && m > 0)
        {
            for (int c = 0; c < m_iNumChannels; ++c)
            {
                float* pfDst = m_apfInput[c] + m_iInputFill;
                std::memcpy(pfDst, ppfIn[c] + iSource, sizeof(float) * static_cast<size_t>(m));
                if (fOffset != 0.0f)
                    bvkfVecAddScalar(pfDst, m, fOffset);
            }
        }
        // Without input the buffers are already zero beyond the fill: a hop of silence.
        m_iInputFill += m;
        iRemaining -= m;
        iSource += m;
        while (m_iInputFill >= N)
        {
            ProcessFrame(ppfFull, ppfHigh, iWritten);
            iWritten += H;
        }
    } while (iRemaining > 0);
    return iWritten;
}

void CFFTSplitV3::ProcessFrame(float** ppfFull, float** ppfHigh, int iOffset)
{
    const int N = m_iFFTSize;
    const int H = m_iHopSize;
    const float* w = m_pfWindow;
    float* pfWork = m_pfWork;
    const float fN = static_cast<float>(N);
    // Exactly 1.0 passes the frame itself; a NaN never gets here (SetEnvelopeFactor).
    const bool bShift = m_fEnvelopeFactor != 1.0f;

    for (int c = 0; c < m_iNumChannels; ++c)
    {
        const float* pfIn = m_apfInput[c];
        for (int i = 0; i < N; ++i)
            pfWork[i] = pfIn[i] * w[i];
        m_pFFT->Forward(m_pfSpectrum, pfWork);

        if (bShift)
        {
            bvkfSpecMagnitude(pfWork, m_pfSpectrum, N / 2);
            m_pEnvelope->ComputeEnvelope(pfWork, m_pfEnvelope);
            ShiftEnvelope();
            m_pFFT->Inverse(pfWork, m_pfSpectrum);
        }
        else
        {
            // The frame itself, scaled like an inverse transform.
            for (int i = 0; i < N; ++i)
                pfWork[i] = pfIn[i] * fN * w[i];
        }
        float* pfFull = m_apfFullAccu[c];
        for (int i = 0; i < N; ++i)
            pfFull[i] += pfWork[i] * w[i];

        SplitHighBand();
        m_pFFT->Inverse(pfWork, m_pfSpectrum);
        float* pfHigh = m_apfHighAccu[c];
        for (int i = 0; i < N; ++i)
            pfHigh[i] += pfWork[i] * w[i];
    }

    m_iOutputFill += H;
    m_iInputFill -= H;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        float* pfIn = m_apfInput[c];
        std::memmove(pfIn, pfIn + H, sizeof(float) * static_cast<size_t>(m_iInputFill));
        bvkfVecZero(pfIn + m_iInputFill, H);
    }

    m_iOutputFill -= H;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        float* pfFull = m_apfFullAccu[c];
        float* pfHigh = m_apfHighAccu[c];
        std::memcpy(ppfFull[c] + iOffset, pfFull, sizeof(float) * static_cast<size_t>(H));
        std::memcpy(ppfHigh[c] + iOffset, pfHigh, sizeof(float) * static_cast<size_t>(H));
        std::memmove(pfFull, pfFull + H, sizeof(float) * static_cast<size_t>(N - H));
        std::memmove(pfHigh, pfHigh + H, sizeof(float) * static_cast<size_t>(N - H));
        bvkfVecZero(pfFull + N - H, H);
        bvkfVecZero(pfHigh + N - H, H);
    }
}

void CFFTSplitV3::ShiftEnvelope()
{
    // X = X / E x E', with E' the envelope read at k x f: both factors in one gain per bin. Bins
    // below the unwarped count keep their spectrum; sources at or beyond N/2 give 0.
    const int iHalf = m_iFFTSize / 2;
    const bool bSplit = m_iLayoutLevel >= kBvkfLevelSplitLayout;
    const int iReStride = bSplit ? 1 : 2;
    const int iImOffset = bSplit ? iHalf : 1;
    const float f = m_fEnvelopeFactor;
    const float fHalf = static_cast<float>(iHalf);
    float* X = m_pfSpectrum;
    const float* E = m_pfEnvelope;
    for (int k = m_iNumUnwarpedBins; k < iHalf; ++k)
    {
        const int iRe = k * iReStride;
        const float fSource = static_cast<float>(k) * f + 0.5f;
        float fGain = 0.0f;
        if (fSource < fHalf)
        {
            const int j = static_cast<int>(fSource);
            const float fOwn = E[iRe];
            fGain = E[j * iReStride] / (fOwn > kMinEnvelope ? fOwn : kMinEnvelope);
        }
        X[iRe] *= fGain;
        X[iRe + iImOffset] *= fGain;
    }
}

void CFFTSplitV3::SplitHighBand()
{
    const int N = m_iFFTSize;
    const int iHalf = N / 2;
    const bool bSplit = m_iLayoutLevel >= kBvkfLevelSplitLayout;
    const int r = N / 64 < 16 ? N / 64 : 16;
    const int iRampStart = m_iSplitBin - r / 2;
    float* X = m_pfSpectrum;
    // Bins below the ramp go, with the Nyquist value packed beside bin 0.
    const int iZero = iRampStart > 0 ? (iRampStart < iHalf ? iRampStart : iHalf) : 0;
    if (bSplit)
    {
        bvkfVecZero(X, iZero);
        bvkfVecZero(X + iHalf, iZero);
    }
    else
    {
        bvkfVecZero(X, 2 * iZero);
    }
    for (int i = 0; i < r / 2; ++i)
    {
        const int k = iRampStart + i;
        if (k < 0)
            continue;
        if (k >= iHalf)
            break;
        const float fGain = 2.0f * static_cast<float>(i) / static_cast<float>(r);
        if (bSplit)
        {
            X[k] *= fGain;
            X[iHalf + k] *= fGain;
        }
        else
        {
            X[2 * k] *= fGain;
            X[2 * k + 1] *= fGain;
        }
    }
}
