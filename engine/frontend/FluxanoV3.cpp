#include "FluxanoV3.h"

#include "BvkError.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
int64_t CeilDiv(int64_t a, int64_t b)
{
    return a <= 0 ? 0 : (a + b - 1) / b;
}

int ClampToInt(int64_t i)
{
    return static_cast<int>(std::min<int64_t>(std::max<int64_t>(i, 0), INT_MAX / 8));
}

// The estimated output of one hop, one frame short of it, at least 1.
int64_t FramesPerHopEstimate(int iSynthesisHop, float fRatio)
{
    if (!(fRatio > 0.0f))
        return 1;
    const float e = static_cast<float>(iSynthesisHop) / fRatio - 1.0f;
    return e >= 1.0f ? static_cast<int64_t>(std::min(e, 1.0e9f)) : 1;
}
} // namespace

CFluxanoV3::CFluxanoV3(CFluxanoCoreBase* pCore, int iMaxOutBlockSize, int iNumChannels)
    : m_Direct(pCore, iNumChannels), m_iOutBlockSize(iMaxOutBlockSize), m_iMaxOutBlockSize(iMaxOutBlockSize),
      m_iNumChannels(iNumChannels)
{
}

int CFluxanoV3::Init()
{
    if (m_Direct.Init() != 0)
        return kBvkMemError;
    CFluxanoCoreBase* pCore = GetCore();
    const int N = pCore->GetFFTSize();
    const int iHopCapacity = m_Direct.GetHopCapacity();
    m_iMaxInputFramesNeeded = ComputeMaxInputFramesNeeded();
    // Before a hop runs the output FIFO holds less than a block; the hop adds at most a hop's
    // capacity.
    if (!m_InputFifo.Init(m_iNumChannels, m_iMaxInputFramesNeeded, 0, true) ||
        !m_SecondInputFifo.Init(m_iNumChannels, m_iMaxInputFramesNeeded, 0, true) ||
        !m_OutputFifo.Init(m_iNumChannels,
                           std::max(2 * std::max(m_iMaxOutBlockSize, N), m_iMaxOutBlockSize + iHopCapacity),
                           0, true))
        return kBvkMemError;
    const int iHopFrames = std::max({2 * N, iHopCapacity, m_Direct.GetNumPrimingFrames()});
    m_HopBuffer.SetSize(m_iNumChannels, iHopFrames, true);
    m_SecondHopBuffer.SetSize(m_iNumChannels, iHopFrames, true);
    ResetBuffers();
    return kBvkNoError;
}

void CFluxanoV3::ResetBuffers()
{
    m_InputFifo.Reset(false);
    m_OutputFifo.Reset(false);
    for (int c = 0; c < m_HopBuffer.m_iNumChannels; ++c)
        bvkfVecZero(m_HopBuffer.m_ppT[c], m_HopBuffer.m_iNumFrames);
    m_iOutputSkip = 0;
    m_bFirstBlock = true;
}

int CFluxanoV3::Reset()
{
    ResetBuffers();
    m_Direct.Reset();
    m_iInputFramesNeeded = 0;
    // The factors are back at 1.0, and so is what positions are converted with.
    m_fStretch = 1.0f;
    m_fPositionStretch = 1.0f;
    m_bFlushInputQueued = false;
    return kBvkNoError;
}

int CFluxanoV3::ComputeMaxInputFramesNeeded()
{
    CFluxanoCoreBase* pCore = GetCore();
    // Priming plus the hops that fill the largest block at the minimum factor, with a hop's output
    // estimated one frame short.
    const CFluxanoCoreBase::HopSizes_t kept = pCore->SaveHopSizes();
    float f = pCore->GetMinFactor();
    pCore->CalcHopSizes(&f);
    const int64_t H = m_Direct.GetInputFramesForNextHop();
    const int64_t e = std::max(1, pCore->GetSynthesisHopSize() - 1);
    const int64_t L = m_Direct.GetLatency();
    const int64_t P = m_Direct.GetNumPrimingFrames();
    const int64_t iHops = std::max<int64_t>(1, CeilDiv(m_iMaxOutBlockSize + L, e));
    pCore->RestoreHopSizes(kept);

    // The factors after a reset are used without any SetFactors call: they must fit as well.
    const int64_t iAtReset =
        P + static_cast<int64_t>(pCore->GetCurrentAnalysisHopSize()) *
                std::max<int64_t>(1, CeilDiv(m_iMaxOutBlockSize + L,
                                             FramesPerHopEstimate(pCore->GetCurrentSynthesisHopSize(),
                                                                  pCore->GetResampleFactor())));
    return ClampToInt(std::max(P + H * iHops, iAtReset));
}

bool CFluxanoV3::FactorsFit(const CFluxanoCoreBase::FactorPlan_t& plan)
{
    const int64_t A = plan.iInputPerHop;
    const int S = plan.iOutputPerHop;
    const float fPitch = plan.fPitch;
    if (A <= 0 || S <= 0 || !(fPitch > 0.0f))
        return false;
    // The resampling ratio stays within half to twice the pitch factor.
    if (2.0 * S / fPitch + 8.0 > static_cast<double>(m_Direct.GetHopCapacity()))
        return false;
    const int64_t B = m_iMaxOutBlockSize;
    int64_t iWorst = A * CeilDiv(B, FramesPerHopEstimate(S, 2.0f * fPitch));
    if (m_bFirstBlock)
    {
        // Before the first hop the resampling ratio is the pitch factor.
        const int64_t L = plan.iLatency;
        const int64_t e = FramesPerHopEstimate(S, fPitch);
        iWorst =
            std::max(iWorst, m_Direct.GetNumPrimingFrames() + A * std::max<int64_t>(1, CeilDiv(B + L, e)));
    }
    return iWorst <= m_iMaxInputFramesNeeded;
}

int CFluxanoV3::SetFactors(float fStretch, float fPitch, bool bAdjustPitch, bool bLockPosition,
                           float& rfWritten)
{
    // Factors that are not positive numbers would make hops of no or negative size.
    if (!(fStretch > 0.0f) || !(fPitch > 0.0f) || !std::isfinite(fStretch) || !std::isfinite(fPitch))
        return kBvkFactorsRefused;
    // The pair is tried on the core's hop tables first: a refusal leaves the core, its positions
    // and everything here as they were.
    CFluxanoCoreBase::FactorPlan_t plan;
    if (m_Direct.IsFactorChangePending() ||
        GetCore()->PlanFactors(fStretch, fPitch, bAdjustPitch, bLockPosition, plan) != kBvkNoError ||
        !FactorsFit(plan))
        return kBvkFactorsRefused;
    float fStretchIo = fStretch, fPitchIo = fPitch;
    const int iResult = bAdjustPitch ? m_Direct.SetFactorsAdjustPitch(fStretchIo, fPitchIo, bLockPosition)
                                     : m_Direct.SetFactorsAdjustStretch(fStretchIo, fPitchIo, bLockPosition);
    if (iResult != 0)
        return iResult;
    rfWritten = bAdjustPitch ? fPitchIo : fStretchIo;
    m_fStretch = fStretchIo;
    if (m_bFirstBlock)
        m_iOutputSkip = -m_Direct.GetLatency();
    return kBvkNoError;
}

int CFluxanoV3::SetFactorsAdjustStretch(float& rfStretch, float fPitch, bool bLockPosition)
{
    return SetFactors(rfStretch, fPitch, false, bLockPosition, rfStretch);
}

int CFluxanoV3::SetFactorsAdjustPitch(float fStretch, float& rfPitch, bool bLockPosition)
{
    return SetFactors(fStretch, rfPitch, true, bLockPosition, rfPitch);
}

int CFluxanoV3::SetOutputBlockSize(int iNumOutFrames)
{
    if (iNumOutFrames > m_iMaxOutBlockSize || iNumOutFrames < 1)
        return kBvkNotAvailable;
    m_iOutBlockSize = iNumOutFrames;
    return GetInputFramesNeeded();
}

int CFluxanoV3::GetInputFramesNeeded()
{
    CFluxanoCoreBase* pCore = GetCore();
    // While the core corrects a position error its resampling ratio moves from hop to hop, up to
    // twice the pitch factor; the estimate then assumes the largest ratio, so that the hops find
    // their input. Without a correction the ratio is the pitch factor and stays.
    const float fPitch = pCore->GetPitchFactor();
    const float fRatio = pCore->GetResampleFactor() == fPitch ? fPitch : 2.0f * fPitch;
    const int64_t e = FramesPerHopEstimate(pCore->GetCurrentSynthesisHopSize(), fRatio);
    int64_t iHave = m_OutputFifo.GetNumFramesAvailable();
    int64_t iNeed = -static_cast<int64_t>(m_InputFifo.GetNumFramesAvailable());
    if (m_bFirstBlock)
    {
        iHave += e - m_Direct.GetLatency();
        iNeed += m_Direct.GetNumPrimingFrames();
    }
    for (int k = 0; iHave < m_iOutBlockSize; ++k)
    {
        iNeed += m_Direct.GetInputFramesForHop(k);
        iHave += e;
    }
    m_iInputFramesNeeded = ClampToInt(iNeed);
    if (iNeed > 0)
        m_fPositionStretch = m_fStretch;
    return m_iInputFramesNeeded;
}

void CFluxanoV3::PassOutput(int R)
{
    if (R <= 0)
        return;
    const int s = m_iOutputSkip;
    if (s + R <= 0)
    {
        m_iOutputSkip = s + R;
        return;
    }
    const int iDrop = s < 0 ? -s : 0;
    float** ppf = m_HopBuffer.m_ppTWork;
    for (int c = 0; c < m_iNumChannels; ++c)
        ppf[c] = m_HopBuffer.m_ppT[c] + iDrop;
    m_OutputFifo.Write(ppf, R - iDrop);
    m_OutputFifo.Commit();
    m_iOutputSkip = 0;
}

bool CFluxanoV3::RunHop(float** ppfIn2)
{
    const int n = m_Direct.GetInputFramesForNextHop();
    if (n > 0 && !m_InputFifo.Read(m_HopBuffer.m_ppT, n))
        return false;
    int R;
    if (ppfIn2)
    {
        const int S = GetCore()->GetSynthesisHopSize();
        if (!m_SecondInputFifo.Read(m_SecondHopBuffer.m_ppT, S))
            for (int c = 0; c < m_iNumChannels; ++c)
                bvkfVecZero(m_SecondHopBuffer.m_ppT[c], std::min(S, m_SecondHopBuffer.m_iNumFrames));
        R = m_Direct.ProcessHopWithSecondInput(m_HopBuffer.m_ppT, m_SecondHopBuffer.m_ppT, n,
                                               m_HopBuffer.m_ppT);
    }
    else
        R = m_Direct.ProcessHop(m_HopBuffer.m_ppT, n, m_HopBuffer.m_ppT);
    PassOutput(R);
    return true;
}

int CFluxanoV3::ProcessWithSecondInput(float** ppfIn, float** ppfIn2, int iNumInFrames, float** ppfOut)
{
    if (!ppfOut || iNumInFrames < 0 || (iNumInFrames > 0 && !ppfIn))
        return kBvkInvalidArgument;
    // The need is worked out here and now: an earlier answer may be stale.
    if (iNumInFrames < GetInputFramesNeeded())
        return kBvkInvalidArgument;
    // Input beyond the FIFO's room would be lost.
    if (iNumInFrames > m_InputFifo.GetCapacity() - m_InputFifo.GetNumFramesAvailable())
        return kBvkInvalidArgument;
    if (ppfIn2 &&
        m_iOutBlockSize > m_SecondInputFifo.GetCapacity() - m_SecondInputFifo.GetNumFramesAvailable())
        return kBvkInvalidArgument;

    if (iNumInFrames > 0)
        m_InputFifo.Write(ppfIn, iNumInFrames);
    if (ppfIn2)
        m_SecondInputFifo.Write(ppfIn2, m_iOutBlockSize);

    int iResult = kBvkNoError;
    if (m_bFirstBlock)
    {
        const int P = m_Direct.GetNumPrimingFrames();
        if (m_InputFifo.Read(m_HopBuffer.m_ppT, P))
        {
            PassOutput(m_Direct.ProcessFirstBlock(m_HopBuffer.m_ppT, P, m_HopBuffer.m_ppT));
            m_bFirstBlock = false;
        }
        else
            iResult = kBvkInvalidArgument;
    }
    // A hop that takes no input and yields no output makes no progress; a working core never
    // does that for long.
    int iIdleHops = 0;
    while (iResult == kBvkNoError && m_OutputFifo.GetNumFramesAvailable() < m_iOutBlockSize)
    {
        const int iBefore = m_OutputFifo.GetNumFramesAvailable();
        const int iInBefore = m_InputFifo.GetNumFramesAvailable();
        if (!RunHop(ppfIn2))
            iResult = kBvkInvalidArgument;
        else if (m_OutputFifo.GetNumFramesAvailable() == iBefore &&
                 m_InputFifo.GetNumFramesAvailable() == iInBefore && ++iIdleHops > 64)
            iResult = kBvkInvalidState;
    }
    // What is left of the caller's frames is copied now, so the arrays are free again.
    m_InputFifo.Commit();
    m_SecondInputFifo.Commit();
    if (iResult != kBvkNoError)
        return iResult;
    m_OutputFifo.Read(ppfOut, m_iOutBlockSize);
    return kBvkNoError;
}

void CFluxanoV3::QueueInputForFlush()
{
    // Hops run here first while the driver could not hold what is queued.
    const int iRoom = m_Direct.GetQueueRoom();
    while (m_OutputFifo.GetNumFramesAvailable() < m_iOutBlockSize &&
           m_InputFifo.GetNumFramesAvailable() > iRoom)
    {
        const int n = m_Direct.GetInputFramesForNextHop();
        if (n > m_InputFifo.GetNumFramesAvailable() || !RunHop(nullptr))
            break;
    }
    if (m_OutputFifo.GetNumFramesAvailable() >= m_iOutBlockSize &&
        m_InputFifo.GetNumFramesAvailable() > iRoom)
        return; // a block is ready; the rest is queued at a later call
    int iLeft = m_InputFifo.GetNumFramesAvailable();
    while (iLeft > 0)
    {
        const int n = std::min(iLeft, m_HopBuffer.m_iNumFrames);
        m_InputFifo.Read(m_HopBuffer.m_ppT, n);
        if (!m_Direct.QueueInput(m_HopBuffer.m_ppT, n))
            break;
        iLeft -= n;
    }
    m_InputFifo.Reset(false);
    m_bFlushInputQueued = true;
}

int CFluxanoV3::Flush(float** ppfOut)
{
    // Nothing processed, nothing to drain.
    if (!ppfOut || m_bFirstBlock)
        return kBvkNotAvailable;
    if (!m_bFlushInputQueued)
        QueueInputForFlush();
    while (m_bFlushInputQueued && m_OutputFifo.GetNumFramesAvailable() < m_iOutBlockSize)
    {
        const int R = m_Direct.Flush(m_HopBuffer.m_ppT);
        if (R <= 0)
            break;
        m_OutputFifo.Write(m_HopBuffer.m_ppT, R);
        m_OutputFifo.Commit();
    }
    const int iHeld = m_OutputFifo.GetNumFramesAvailable();
    if (iHeld >= m_iOutBlockSize)
    {
        m_OutputFifo.Read(ppfOut, m_iOutBlockSize);
        return m_iOutBlockSize;
    }
    if (iHeld > 0)
    {
        m_OutputFifo.Read(ppfOut, iHeld);
        return iHeld;
    }
    return kBvkNotAvailable;
}

int CFluxanoV3::SetStereoInputMode(int iMode)
{
    return m_Direct.SetStereoInputMode(iMode);
}

int CFluxanoV3::SetCutoffFrequency(float fFreqHz)
{
    return m_Direct.SetCutoffFrequency(fFreqHz);
}

int64_t CFluxanoV3::GetInputPosition()
{
    const double dBuffered =
        static_cast<double>(GetNumBufferedOutputFrames()) / static_cast<double>(m_fPositionStretch);
    return static_cast<int64_t>(static_cast<double>(m_Direct.GetInputPosition()) - dBuffered);
}

int CFluxanoV3::SetTwoStageMode(bool bEnable, bool bPreAnalysis)
{
    return m_Direct.SetTwoStageMode(bEnable, bPreAnalysis);
}
