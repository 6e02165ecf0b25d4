#include "FluxanoUltaCore.h"

#include "BvkError.h"
#include "FFTSplitV3.h"
#include "frontend/FluxanoV3Direct.h"
#include "psola/PSOLAAnalysis.h"
#include "psola/PSOLASynthesis.h"
#include "psola/PitchMarks.h"
#include "vocoder/FluxanoNimbV3Core.h"

#include <algorithm>
#include <cmath>
#include <new>

using PSOLASynthForFluxanoUltaV3::CPSOLASynthesisIf;

namespace
{
constexpr float kSplitFrequencyHz = 1500.0f;
constexpr int kMarkCapacity = 2048;
// The mark store is trimmed by this many marks once it holds twice as many and the synthesis has
// passed them.
constexpr int kMarkTrim = 128;
constexpr float kMarkThreshold = 0.7f;
// Steps of this core's own per hop: split, analysis, PSOLA, output.
constexpr int kOwnSteps = 4;
// Capacity of the full-band FIFO in frames (N): a hop's split output of up to a frame (scaled inner
// hops reach one) and the rest of an inner hop.
constexpr int kFullBandFrames = 2;
} // namespace

CFluxanoUltaCore::CFluxanoUltaCore(int iNumChannels, float fSampleRate, float fMinFactor)
    : CFluxanoCoreBase(iNumChannels, fSampleRate, fMinFactor), m_Resampler(iNumChannels, 4096, 1)
{
}

CFluxanoUltaCore::~CFluxanoUltaCore()
{
    Exit();
    bvkfFree(m_ppfHighBandAt);
}

void CFluxanoUltaCore::Exit()
{
    if (m_pPitchMarks)
        CPitchMarksIf::Destroy(m_pPitchMarks);
    m_pPitchMarks = nullptr;
    if (m_pAnalysis)
        CPSOLAAnalysisIf::Destroy(m_pAnalysis);
    m_pAnalysis = nullptr;
    if (m_pSynthesis)
        CPSOLASynthesisIf::Destroy(m_pSynthesis);
    m_pSynthesis = nullptr;
    if (m_pSplit)
        CFFTSplitV3::Destroy(&m_pSplit);
    if (m_pInnerDriver)
    {
        m_pInnerDriver->Exit();
        delete m_pInnerDriver; // deletes the inner core too
    }
    m_pInnerDriver = nullptr;
    m_pInnerCore = nullptr;
}

int CFluxanoUltaCore::InitCore()
{
    CFluxanoCoreBase::Reset();
    return 0;
}

int CFluxanoUltaCore::Init()
{
    m_pInnerDriver = nullptr;
    if (CFluxanoCoreBase::Init() != 0)
        return 1;
    const int N = m_iFFTSize;
    try
    {
        CFluxanoNimbV3Core* pInner = new CFluxanoNimbV3Core(m_iNumChannels, m_fSampleRate, m_fMinFactor);
        try
        {
            m_pInnerDriver = new CFluxanoV3Direct(pInner, m_iNumChannels);
        }
        catch (...)
        {
            delete pInner;
            throw;
        }
        m_pInnerCore = pInner;
        if (m_pInnerDriver->Init() != kBvkNoError)
        {
            Exit();
            return kBvkMemError;
        }

        m_iSplitFFTSize = N / 4;
        m_HighBand.SetSize(m_iNumChannels, N, true);
        m_FullBand.SetSize(m_iNumChannels, N, true);
        // Room for what the split yields in one hop, up to a frame, beside what inner hops left.
        if (!m_FullBandFifo.Init(m_iNumChannels, kFullBandFrames * N, 0, true))
            return kBvkMemError;
        m_ppfHighBandAt =
            static_cast<float**>(bvkfAlloc(static_cast<int>(sizeof(float*)) * m_iNumChannels, 8));
        RefreshHopFields();

        m_iMaxInputFrames = GetMaxNumInputFrames();

        if (CPitchMarksIf::Create(m_pPitchMarks) != kBvkNoError || !m_pPitchMarks ||
            m_pPitchMarks->Init(kMarkCapacity) != kBvkNoError)
            return kBvkMemError;
        if (m_Resampler.Init(N) != 0)
            return 1;
        if (CPSOLAAnalysisIf::Create(m_pAnalysis, m_pPitchMarks, -1, m_iNumChannels, false, 1,
                                     m_iMaxInputFrames, m_fSampleRate) != kBvkNoError)
            return kBvkMemError;
        if (CPSOLASynthesisIf::Create(m_pSynthesis, m_pPitchMarks, m_iSynthesisHopSize, m_iNumChannels,
                                      4 * m_iMaxInputFrames) != kBvkNoError)
            return kBvkMemError;
        m_pSynthesis->SetPlainGrains(true);
        m_pSynthesis->SetMarkThreshold(kMarkThreshold);
        if (CFFTSplitV3::Create(m_pSplit, static_cast<int>(m_fSampleRate), m_iNumChannels, m_iSplitFFTSize,
                                m_iMaxInputFrames, kSplitFrequencyHz) != kBvkNoError)
            return kBvkMemError;
    }
    catch (const std::bad_alloc&)
    {
        return kBvkMemError;
    }
    ResetBody();
    return 0;
}

void CFluxanoUltaCore::ResetBody()
{
    m_Resampler.Reset();
    m_pInnerDriver->Reset();
    m_pPitchMarks->Clear();
    m_pAnalysis->Reset();
    m_pSplit->Reset();
    m_pSynthesis->Reset();
    m_FullBandFifo.Reset(false);
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        bvkfVecZero(m_HighBand.m_ppT[c], m_HighBand.m_iNumFrames);
        bvkfVecZero(m_FullBand.m_ppT[c], m_FullBand.m_iNumFrames);
    }
    m_pInnerCore->SetBypassResampling(true);
    m_pInnerCore->SetSplitFrequency(kSplitFrequencyHz);
    m_fVocoderSplitHz = kSplitFrequencyHz;
    m_iNumSteps = kOwnSteps;
    m_fHopScale = 1.0f;
    m_iNumSplitFrames = 0;
    m_iInnerOutputOffset = 0;
    m_iInnerHopStartStep = 3;
    m_bInputExhausted = false;
    RefreshHopFields();
}

int CFluxanoUltaCore::Reset()
{
    CFluxanoCoreBase::Reset();
    // Only a core whose Init completed has every part to reset.
    if (m_pSplit)
        ResetBody();
    return 0;
}

// ---- hop fields ------------------------------------------------------------------------------

int CFluxanoUltaCore::InnerHopsPerHop() const
{
    const int iInnerHop = m_pInnerCore->GetAnalysisHopSize();
    const int k = iInnerHop > 0 ? m_iCurrentAnalysisHopSize / iInnerHop : 1;
    return k > 1 ? k : 1;
}

bool CFluxanoUltaCore::IsFullInnerHop(int i) const
{
    const int iCounter = m_pInnerCore->GetStageCounter();
    if (m_pInnerCore->GetTwoStageFlag())
        return i == 0 && iCounter == 0;
    const int iStages = m_pInnerCore->GetNumStages();
    return iStages <= 1 || (iCounter + i) % iStages == 0;
}

int CFluxanoUltaCore::CountInnerHopSteps() const
{
    const int k = InnerHopsPerHop();
    int iSteps = 0;
    for (int i = 0; i < k; ++i)
        iSteps +=
            (IsFullInnerHop(i) ? m_pInnerCore->GetNumStepsPerHop() : m_pInnerCore->GetNumTrailingSteps()) + 1;
    return iSteps;
}

void CFluxanoUltaCore::RefreshHopSizes()
{
    CFluxanoNimbV3Core* pInner = m_pInnerCore;
    m_iAnalysisHopSize = pInner->GetAnalysisHopSize();
    m_iSynthesisHopSize = pInner->GetSynthesisHopSize();
    const int iSplitHop = m_iFFTSize / 8;
    m_iCurrentAnalysisHopSize = m_iAnalysisHopSize > iSplitHop ? m_iAnalysisHopSize : iSplitHop;
    m_iCurrentSynthesisHopSize = m_iSynthesisHopSize * InnerHopsPerHop();
}

void CFluxanoUltaCore::RefreshHopFields()
{
    RefreshHopSizes();
    m_iInnerStepsPerHop = m_pInnerDriver->GetNumSteps();
    m_iInnerHopSteps = CountInnerHopSteps();
}

float** CFluxanoUltaCore::HighBandAt(int iOffset)
{
    for (int c = 0; c < m_iNumChannels; ++c)
        m_ppfHighBandAt[c] = m_HighBand.m_ppT[c] + iOffset;
    return m_ppfHighBandAt;
}

// ---- steps -----------------------------------------------------------------------------------

int CFluxanoUltaCore::ProcessStepWithSecondInput(float** ppfIn, float** ppfIn2, float** ppfOut, int iStep)
{
    (void)ppfIn2;
    return ProcessStep(ppfIn, ppfOut, iStep);
}

int CFluxanoUltaCore::ProcessStep(float** ppfIn, float** ppfOut, int iStep)
{
    const int S = GetNumSteps(0);
    m_iNextStep = (iStep + 1) % S;
    CFluxanoNimbV3Core* pInner = m_pInnerCore;

    if (iStep == 0)
    {
        m_iNumSplitFrames =
            m_pSplit->Process(ppfIn, m_FullBand.m_ppT, m_HighBand.m_ppT, GetNumInputFramesPerHop(), 0.0f);
        QueueFullBand(m_iNumSplitFrames);
        // The vocoder's option also rebuilds its second-input window: off while stages, pre-analysis
        // or scaled-up hops are in play, back on at the start of a plain hop.
        if (pInner->GetNumStages() > 1 || pInner->GetPreAnalysisFlag() || m_fHopScale > 1.0f)
            pInner->SetPVOption(false);
        else if (pInner->GetStageCounter() == 0 && m_fHopScale == 1.0f)
            pInner->SetPVOption(true);
        if (m_fHopScale <= 1.0f)
            pInner->SetOption(true);
        m_iInnerOutputOffset = 0;
        return 0;
    }
    if (iStep == 1)
    {
        m_pAnalysis->Analyse(m_HighBand.m_ppT, m_iNumSplitFrames);
        const int iMarks = m_pPitchMarks->GetNumMarks();
        if (iMarks > 2 * kMarkTrim && m_pSynthesis->GetMarkIndex() > kMarkTrim)
        {
            m_pPitchMarks->KeepLast(iMarks - kMarkTrim);
            m_pSynthesis->ShiftMarkIndex(-kMarkTrim);
        }
        return 0;
    }
    if (iStep == 2)
    {
        // The PSOLA stage reads the same input time as the vocoder's next hop.
        m_pSynthesis->SetInputPosition(static_cast<double>(m_pInnerDriver->GetAnalysisPosition()) +
                                       static_cast<double>(pInner->GetAnalysisHopSize()));
        m_pSynthesis->SetBlockSizeGetFramesNeeded(m_iCurrentSynthesisHopSize);
        // Without a mark it writes nothing and the split's high band stays.
        m_pSynthesis->Process(m_HighBand.m_ppT, m_iNumSplitFrames, m_HighBand.m_ppT);
        m_iNumSplitFrames = 0;
        m_bInputExhausted = false;
        m_iInnerHopStartStep = 3;
        return 0;
    }
    if (iStep < S - 1)
    {
        if (m_bInputExhausted)
            return 0;
        const int j = (iStep - m_iInnerHopStartStep) % (m_iInnerStepsPerHop + 1);
        if (j == 0)
        {
            const int n = m_pInnerDriver->GetInputFramesForNextHop();
            // The driver's hop buffer serves as scratch for the full band of this inner hop.
            if (m_FullBandFifo.GetNumFramesAvailable() < n || !m_FullBandFifo.Read(ppfIn, n))
            {
                m_bInputExhausted = true;
                return 0;
            }
            m_pInnerDriver->PushInputHopWithSecondInput(ppfIn, HighBandAt(m_iInnerOutputOffset), n);
            m_pInnerDriver->ProcessStep();
        }
        else if (j == m_iInnerStepsPerHop)
        {
            // The inner hop's unresampled output replaces the PSOLA signal it consumed.
            m_pInnerDriver->CollectOutput(HighBandAt(m_iInnerOutputOffset));
            m_iInnerHopStartStep += m_iInnerStepsPerHop + 1;
            m_iInnerStepsPerHop = m_pInnerDriver->GetNumSteps();
            m_iInnerOutputOffset += m_iSynthesisHopSize;
        }
        else
        {
            m_pInnerDriver->ProcessStep();
        }
        return 0;
    }

    // The output step.
    m_FullBandFifo.Commit();
    m_iInnerStepsPerHop = m_pInnerDriver->GetNumSteps();
    m_iInnerHopSteps = CountInnerHopSteps();
    m_bFirstHop = false;
    const float r = GetCorrectedResampleFactor(m_dOutputPosition - m_dTargetOutputPosition);
    m_fResampleFactor = r;
    const float a = static_cast<float>(m_iCurrentSynthesisHopSize) / m_fPitch;
    const float b = static_cast<float>(m_iCurrentSynthesisHopSize) / r;
    m_dTargetOutputPosition += a;
    m_dSynthesisPosition += a;
    m_dOutputPosition += b;
    if (m_fHopScale < 1.0f)
        m_fHopScale = 1.0f;
    return Resample(m_HighBand.m_ppT, m_iCurrentSynthesisHopSize, ppfOut, r);
}

void CFluxanoUltaCore::QueueFullBand(int iNumFrames)
{
    // The FIFO holds what one hop of the split yields (at most a frame) and less than an inner
    // hop besides; should it ever fall short, the oldest frames give way, so that the frames
    // queued are always the newest and the caller's pending pointers never go stale.
    m_FullBandFifo.Commit();
    const int iExcess = m_FullBandFifo.GetNumFramesAvailable() + iNumFrames - m_FullBandFifo.GetCapacity();
    if (iExcess > 0)
        m_FullBandFifo.Skip(std::min(iExcess, m_FullBandFifo.GetNumFramesAvailable()));
    if (!m_FullBandFifo.Write(m_FullBand.m_ppT, std::min(iNumFrames, m_FullBandFifo.GetCapacity())))
        m_FullBandFifo.Reset(false);
}

int CFluxanoUltaCore::Resample(float** ppfIn, int iNumFrames, float** ppfOut, float fRatio)
{
    return m_Resampler.Process(ppfIn, iNumFrames, ppfOut, fRatio);
}

int CFluxanoUltaCore::PreAnalyseHop(float** ppfIn)
{
    const int iFrames =
        m_pSplit->Process(ppfIn, m_FullBand.m_ppT, m_HighBand.m_ppT, GetNumInputFramesPerHop(), 0.0f);
    m_pAnalysis->Analyse(m_HighBand.m_ppT, iFrames);
    // History only: the PSOLA stage makes no output while priming.
    m_pSynthesis->SetBlockSizeGetFramesNeeded(0);
    m_pSynthesis->Process(m_HighBand.m_ppT, iFrames, m_HighBand.m_ppT);
    QueueFullBand(iFrames);
    const int iHop = m_pInnerCore->GetAnalysisHopSize();
    int iResult = 0;
    while (iHop > 0 && m_FullBandFifo.GetNumFramesAvailable() >= iHop &&
           m_FullBandFifo.Read(m_HighBand.m_ppT, iHop))
        iResult = m_pInnerCore->PreAnalyseHop(m_HighBand.m_ppT);
    m_FullBandFifo.Commit();
    return iResult;
}

int CFluxanoUltaCore::GetNumSteps(int iFramesAhead)
{
    if (iFramesAhead == 0)
        return m_iInnerHopSteps + kOwnSteps;
    if (iFramesAhead < 0 || m_iCurrentSynthesisHopSize <= 0)
        return 0;
    const int k = InnerHopsPerHop();
    double x = -static_cast<double>(iFramesAhead);
    double dOut = m_dOutputPosition;
    double dTarget = m_dTargetOutputPosition;
    int iTotal = 0;
    int iInnerHop = 0;
    do
    {
        for (int i = 0; i < k; ++i, ++iInnerHop)
            iTotal += (IsFullInnerHop(iInnerHop) ? m_pInnerCore->GetNumStepsPerHop()
                                                 : m_pInnerCore->GetNumTrailingSteps()) +
                      1;
        iTotal += kOwnSteps;
        const float r = GetCorrectedResampleFactor(dOut - dTarget);
        dTarget += static_cast<float>(m_iCurrentSynthesisHopSize) / m_fPitch;
        const float fStep = static_cast<float>(m_iCurrentSynthesisHopSize) / r;
        dOut += fStep;
        x += fStep;
    } while (static_cast<int>(x) < 1);
    return iTotal;
}

bool CFluxanoUltaCore::IsProcessingStep(int iHopOffset)
{
    if (!m_pInnerCore)
        return true;
    if (m_pInnerCore->GetPreAnalysisFlag())
        return true;
    const int k = InnerHopsPerHop();
    bool bAnalyses = false;
    for (int h = iHopOffset * k; h < (iHopOffset + 1) * k && !bAnalyses; ++h)
        bAnalyses = IsFullInnerHop(h);
    return bAnalyses && m_FullBandFifo.GetNumFramesAvailable() < (iHopOffset + 1) * m_iCurrentAnalysisHopSize;
}

// ---- factors ---------------------------------------------------------------------------------

bool CFluxanoUltaCore::HopOutputFits(int iSynthesisHop, float fPitch) const
{
    // One hop's output must fit this core's buffers (N frames before resampling) and the caller's
    // hop buffer (2 N frames) after resampling at the lowest corrected ratio, half the pitch.
    if (iSynthesisHop > m_iFFTSize)
        return false;
    const double dOut = static_cast<double>(iSynthesisHop) / (0.5 * fPitch) + 4.0;
    return dOut <= 2.0 * m_iFFTSize;
}

int CFluxanoUltaCore::PlanFactors(float fStretch, float fPitchIn, bool bAdjustPitch, bool bLockPosition,
                                  FactorPlan_t& rPlan)
{
    if (!m_pSplit)
        return kBvkFactorsRefused;
    // NaN, infinite, zero or negative factors would reach the hop tables and the resampler.
    if (!(std::isfinite(fStretch) && std::isfinite(fPitchIn) && fStretch > 0.0f && fPitchIn > 0.0f))
        return kBvkFactorsRefused;
    const float p = fStretch * fPitchIn;
    if (!(p >= m_fMinFactor) || !std::isfinite(p))
        return kBvkFactorsRefused;

    // The inner core stretches by p at pitch 1.0 and quantises p to its hop grid.
    FactorPlan_t inner;
    if (m_pInnerDriver->IsFactorChangePending() ||
        m_pInnerCore->PlanFactors(p, 1.0f, false, false, inner) != kBvkNoError)
        return kBvkFactorsRefused;
    const float fStretchAll = inner.fWritten;

    const int iSplitHop = m_iFFTSize / 8;
    const int iInnerA = inner.iAnalysisHop;
    const int iCurA = iInnerA > iSplitHop ? iInnerA : iSplitHop;
    const int k = iInnerA > 0 && iCurA / iInnerA > 1 ? iCurA / iInnerA : 1;
    const float fPitch = bAdjustPitch ? fStretchAll / fStretch : fPitchIn;
    if (!HopOutputFits(inner.iSynthesisHop * k, fPitch))
        return kBvkFactorsRefused;

    FactorPlan_t& r = rPlan;
    r.iNumStages = inner.iNumStages;
    r.fStretchInternal = inner.fStretchInternal;
    r.iAnalysisHop = iInnerA;
    r.iSynthesisHop = inner.iSynthesisHop;
    r.iInputPerHop = iCurA;
    r.iOutputPerHop = inner.iSynthesisHop * k;
    r.fPitch = fPitch;
    const float fInvPitch = 1.0f / fPitch;
    r.fWritten = bAdjustPitch ? fPitch : fStretchAll * fInvPitch;
    const double d = TargetFor(iInnerA, fInvPitch);
    const bool bAgree = !bLockPosition || m_bFirstHop || m_dOutputPosition == d;
    r.iLatency =
        LatencyFor(inner.iLatency, iInnerA, d - m_dSynthesisPosition, bAgree, r.fStretchInternal, fInvPitch);
    return kBvkNoError;
}

double CFluxanoUltaCore::TargetFor(int iAnalysisHop, float fInvPitch) const
{
    const float x = static_cast<float>(m_iFFTSize / 2 - m_iPrevAnalysisHopSize + iAnalysisHop);
    return m_dSynthesisPosition - static_cast<double>(fInvPitch * x - x);
}

int CFluxanoUltaCore::SetFactors(float* pfStretch, float* pfPitch, bool bAdjustPitch, bool bLockPosition)
{
    if (!pfStretch || !pfPitch)
        return kBvkFactorsRefused;
    // Everything is checked before anything changes: a refused pair leaves the core as it was.
    FactorPlan_t plan;
    if (PlanFactors(*pfStretch, *pfPitch, bAdjustPitch, bLockPosition, plan) != kBvkNoError)
        return kBvkFactorsRefused;

    CFluxanoNimbV3Core* pInner = m_pInnerCore;
    // The inner core's vocoder option is on while the hops change, so that the second-input
    // window is rebuilt.
    const bool bOption = pInner->GetPVOption();
    pInner->SetPVOption(true);
    float fStretchAll = *pfStretch * *pfPitch;
    m_pInnerDriver->SetFactorsAdjustStretch(fStretchAll, 1.0f, false);
    pInner->SetPVOption(bOption);

    m_fPitch = plan.fPitch;
    m_fInvPitch = 1.0f / m_fPitch;
    m_fStretchInternal = fStretchAll;
    m_iAnalysisHopSize = pInner->GetAnalysisHopSize();
    m_iSynthesisHopSize = pInner->GetSynthesisHopSize();
    m_fInvStretchInternal = 1.0f / m_fStretchInternal;
    if (bAdjustPitch)
        *pfPitch = plan.fWritten;
    else
        *pfStretch = plan.fWritten;

    // The PSOLA stage stretches the high band by the quantised stretch x pitch at pitch 1.0.
    m_pSynthesis->SetStretchFactor(m_fStretchInternal);
    SetCutoffFrequency(false, m_fSampleRate * 0.5f * m_fInvPitch);
    RefreshHopFields();

    // The PSOLA signal takes less of the spectrum the more the sound is stretched.
    const float s = *pfStretch;
    float fSplitHz = kSplitFrequencyHz;
    if (s > 2.0f)
    {
        const float d = s - 1.0f;
        fSplitHz = kSplitFrequencyHz * d * d * d;
        if (fSplitHz > m_fSampleRate * 0.5f)
            fSplitHz = m_fSampleRate * 0.5f;
    }
    pInner->SetSplitFrequency(fSplitHz);
    m_fVocoderSplitHz = fSplitHz;

    const double d = TargetFor(m_iAnalysisHopSize, m_fInvPitch);
    if (!bLockPosition || m_bFirstHop)
    {
        m_dOutputPosition = m_dTargetOutputPosition = d;
        m_fResampleFactor = m_fPitch;
    }
    else
    {
        m_dTargetOutputPosition = d;
        m_fResampleFactor = GetCorrectedResampleFactor(m_dOutputPosition - d);
    }
    m_iInnerStepsPerHop = m_pInnerDriver->GetNumSteps();
    m_iInnerHopSteps = CountInnerHopSteps();
    m_fStretchInternal = pInner->GetInternalStretchFactor();
    return 0;
}

int CFluxanoUltaCore::SetCutoffFrequency(bool bInternal, float fFreqHz)
{
    (void)bInternal;
    return m_pInnerDriver ? m_pInnerDriver->SetCutoffFrequency(fFreqHz) : 0;
}

int CFluxanoUltaCore::SetTwoStageMode(bool bEnable, bool bPreAnalysis)
{
    if (!m_pInnerDriver || m_pInnerDriver->SetTwoStageMode(bEnable, bPreAnalysis) != 0)
        return kBvkInvalidArgument;
    RefreshHopFields();
    return 0;
}

int CFluxanoUltaCore::ScaleHopSizes(float fFactor)
{
    m_pInnerCore->ScaleHopSizes(fFactor);
    m_fHopScale = fFactor;
    RefreshHopFields();
    return 0;
}

int CFluxanoUltaCore::CalcHopSizes(float* pfFactor)
{
    // A trial: this core's hop fields take the hops of the factor, which a caller may restore
    // verbatim; the inner core keeps running on the hops its factors set.
    const HopSizes_t kept = m_pInnerCore->SaveHopSizes();
    const int iResult = m_pInnerCore->CalcHopSizes(pfFactor);
    RefreshHopSizes();
    m_pInnerCore->RestoreHopSizes(kept);
    return iResult;
}

// ---- positions and sizes ---------------------------------------------------------------------

int64_t CFluxanoUltaCore::GetAnalysisPosition()
{
    if (!m_pInnerDriver)
        return CFluxanoCoreBase::GetAnalysisPosition();
    return m_pInnerDriver->GetAnalysisPosition() - m_iFFTSize / 8;
}

void CFluxanoUltaCore::SetAnalysisPosition(int64_t iPos)
{
    if (!m_pInnerCore)
    {
        CFluxanoCoreBase::SetAnalysisPosition(iPos);
        return;
    }
    const int64_t iDelta = iPos - GetAnalysisPosition();
    m_pInnerCore->SetAnalysisPosition(m_pInnerCore->GetAnalysisPosition() + iDelta);
}

int64_t CFluxanoUltaCore::GetInputPosition()
{
    if (!m_pInnerDriver)
        return CFluxanoCoreBase::GetInputPosition();
    return m_pInnerDriver->GetInputPosition() - m_iFFTSize / 8;
}

int CFluxanoUltaCore::GetLatency()
{
    return LatencyFor(m_pInnerCore->GetLatency(), m_iAnalysisHopSize,
                      m_dTargetOutputPosition - m_dSynthesisPosition,
                      m_dTargetOutputPosition - m_dOutputPosition == 0.0, m_fStretchInternal, m_fInvPitch);
}

int CFluxanoUltaCore::LatencyFor(int iInnerLatency, int iAnalysisHop, double dLead, bool bPositionsAgree,
                                 float fStretchInternal, float fInvPitch) const
{
    const int L = iInnerLatency;
    const int iSplitHop = m_iFFTSize / 8;
    const int F = iSplitHop != iAnalysisHop ? iSplitHop : 0;
    // The target's lead over the synthesis position is what the factors add to the inner latency:
    // the same value as the target itself before the first hop, and it stays put while both advance.
    if (bPositionsAgree)
        return static_cast<int>(static_cast<float>(L - dLead) +
                                static_cast<float>(F) * fStretchInternal * fInvPitch * fInvPitch + 2.0f);
    return static_cast<int>(static_cast<float>(L) - static_cast<float>(F) * fStretchInternal * fInvPitch) + 2;
}

int CFluxanoUltaCore::GetMaxNumInputFrames()
{
    CFluxanoNimbV3Core* pInner = m_pInnerCore;
    const HopSizes_t keptInner = pInner->SaveHopSizes();
    const int iKeptA = m_iAnalysisHopSize, iKeptS = m_iSynthesisHopSize;
    float f = m_fMinFactor;
    pInner->CalcHopSizes(&f);
    m_iAnalysisHopSize = pInner->GetAnalysisHopSize();
    m_iSynthesisHopSize = pInner->GetSynthesisHopSize();
    // The input of a hop that takes input (a hop that takes none would divide by zero).
    const float I = static_cast<float>(m_iCurrentAnalysisHopSize);
    const int iResult = static_cast<int>(
        I *
        (static_cast<float>(GetNumPrimingFrames() + m_iCurrentSynthesisHopSize) / (I * m_fMinFactor) + 1.0f));
    // Restored verbatim: quantising an already quantised factor again need not give the same hops.
    pInner->RestoreHopSizes(keptInner);
    m_iAnalysisHopSize = iKeptA;
    m_iSynthesisHopSize = iKeptS;
    return iResult;
}

int CFluxanoUltaCore::GetNumTrailingSteps()
{
    return kOwnSteps + m_pInnerCore->GetNumStepsPerHop() + 1;
}

int CFluxanoUltaCore::GetNumStepsPerHop()
{
    const int iSub = m_pInnerCore->GetSubBlockSize();
    const int iSplitHop = m_iFFTSize / 8;
    return (iSub > 0 ? iSplitHop / iSub : 1) * (m_pInnerCore->GetNumStepsPerHop() + 1) + kOwnSteps;
}

int CFluxanoUltaCore::GetStageCounter()
{
    return m_pInnerCore ? m_pInnerCore->GetStageCounter() : 0;
}
int CFluxanoUltaCore::GetNumStages()
{
    return m_pInnerCore ? m_pInnerCore->GetNumStages() : 1;
}
bool CFluxanoUltaCore::GetPreAnalysisFlag()
{
    return m_pInnerCore ? m_pInnerCore->GetPreAnalysisFlag() : false;
}
void CFluxanoUltaCore::SetSyncPosition(int iPos, bool bFlag)
{
    m_pInnerCore->SetSyncPosition(iPos, bFlag);
}
bool CFluxanoUltaCore::IsReady()
{
    return m_pInnerCore->IsReady();
}

int CFluxanoUltaCore::GetNumPitchMarks() const
{
    return m_pPitchMarks ? m_pPitchMarks->GetNumMarks() : 0;
}

// ---- formant settings ------------------------------------------------------------------------

int CFluxanoUltaCore::SetFormantFactor(float fFactor)
{
    if (!m_pSplit)
        return kBvkInvalidState;
    if (!(std::isfinite(fFactor) && fFactor > 0.0f))
        return kBvkInvalidArgument;
    m_pSplit->SetEnvelopeFactor(fFactor);
    return 0;
}

float CFluxanoUltaCore::GetFormantFactor()
{
    return m_pSplit ? m_pSplit->GetEnvelopeFactor() : -1.0f;
}

int CFluxanoUltaCore::SetEnvelopeOrder(int iOrder)
{
    if (!m_pSplit)
        return kBvkInvalidState;
    m_pSplit->SetEnvelopeOrder(iOrder);
    return 0;
}

int CFluxanoUltaCore::GetEnvelopeOrder()
{
    return m_pSplit ? m_pSplit->GetEnvelopeOrder() : -1;
}
