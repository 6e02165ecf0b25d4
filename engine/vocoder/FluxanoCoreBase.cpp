#include "FluxanoCoreBase.h"

#include <algorithm>
#include <climits>
#include <cmath>

CFluxanoCoreBase::CFluxanoCoreBase(int iNumChannels, float fSampleRate, float fMinFactor)
    : m_fMinFactor(fMinFactor), m_fSampleRate(fSampleRate), m_fCutoffFrequency(fSampleRate * 0.5f),
      m_iNumChannels(iNumChannels)
{
    SetSizesBySampleRate();
}

int CFluxanoCoreBase::FFTSizeForSampleRate(float fSampleRate)
{
    if (fSampleRate < 32000.0f)
        return 2048;
    if (fSampleRate < 64000.0f)
        return 4096;
    if (fSampleRate < 128000.0f)
        return 8192;
    if (fSampleRate < 256000.0f)
        return 16384;
    return 32768;
}

void CFluxanoCoreBase::SetSizesBySampleRate()
{
    m_iFFTSize = FFTSizeForSampleRate(m_fSampleRate);
    m_iAnalysisHopSize = m_iFFTSize / 8;
    m_iPrevAnalysisHopSize = m_iAnalysisHopSize;
    m_iSynthesisHopSize = m_iAnalysisHopSize;
    m_iCurrentAnalysisHopSize = m_iAnalysisHopSize;
    m_iCurrentSynthesisHopSize = m_iAnalysisHopSize;
}

int CFluxanoCoreBase::Init()
{
    SetSizesBySampleRate();
    return InitCore();
}

int CFluxanoCoreBase::Reset()
{
    m_fStretchInternal = 1.0f;
    m_fPitch = 1.0f;
    m_fResampleFactor = 1.0f;
    m_fInvPitch = 1.0f;
    m_fInvStretchInternal = 1.0f;
    m_iAnalysisHopSize = m_iFFTSize / 8;
    m_iSynthesisHopSize = m_iAnalysisHopSize;
    m_iCurrentAnalysisHopSize = m_iAnalysisHopSize;
    m_iCurrentSynthesisHopSize = m_iAnalysisHopSize;
    m_iNumStages = 1;
    // The stage schedule and the position references restart too: a stage counter left over from
    // a multi-stage run would make the first hop of a two-stage run a synthesis-only hop, and a
    // reset instance must run exactly like a fresh one.
    m_iStageCounter = 0;
    m_iPrevAnalysisHopSize = m_iAnalysisHopSize;
    m_iInputPositionBase = 0;
    m_iNextStep = 0;
    m_iNumSteps = 0;
    m_iHopStartStep = 0;
    m_iInputPositionOffset = 0;
    m_dAnalysisPosition = -static_cast<double>(m_iFFTSize / 2);
    m_bFirstHop = true;
    m_bBypassResampling = false;
    m_bTwoStageMode = false;
    m_bPreAnalysis = false;
    m_fPositionErrorPeak = 0.0f;
    m_dSynthesisPosition = 0.0;
    m_dOutputPosition = 0.0;
    m_dTargetOutputPosition = 0.0;
    ResetCore();
    return 0;
}

int64_t CFluxanoCoreBase::GetAnalysisPosition()
{
    double dPos = m_dAnalysisPosition;
    if (m_iNumStages > 1)
    {
        // Later stages of a hop sit proportionally further into the hop's input.
        const int iStage = (m_iStageCounter + m_iNumStages - 1) % m_iNumStages;
        const float fFraction = static_cast<float>(iStage) / static_cast<float>(m_iNumStages);
        dPos += static_cast<double>(static_cast<float>(m_iCurrentAnalysisHopSize) * fFraction);
    }
    return static_cast<int64_t>(dPos);
}

int CFluxanoCoreBase::GetNumStagesForFactor(float fFactor)
{
    if (!(fFactor > m_fMaxSingleStageFactor))
        return 1;
    if (!std::isfinite(fFactor))
        return 1;
    // Below f / 4 stages the per-stage factor is above 4 anyway: start just short of there.
    const double dStart = std::floor(static_cast<double>(fFactor) / 4.0) - 1.0;
    int n = dStart > 2.0 ? static_cast<int>(std::min(dStart, static_cast<double>(INT_MAX / 2))) : 2;
    for (; n < INT_MAX; ++n)
    {
        const float q = fFactor / static_cast<float>(n);
        if (q <= 4.0f && q - std::trunc(q) != 0.0f)
            return n;
    }
    return n;
}

void CFluxanoCoreBase::MixChannelsForward(float** ppfBuf, int iNumFrames)
{
    if (m_iNumChannels < 2 || iNumFrames <= 0)
        return;
    if (m_iNumChannels == 2)
    {
        if (m_iStereoInputMode != 0)
            return;
        // Mid-weighted pair: the reference channel 0 carries both, so shared peaks and phases
        // follow the louder content of either side.
        float* pfA = ppfBuf[0];
        float* pfB = ppfBuf[1];
        for (int i = 0; i < iNumFrames; ++i)
        {
            const float a = pfA[i];
            const float b = pfB[i];
            pfA[i] = 0.6f * a + 0.4f * b;
            pfB[i] = 0.6f * a - 0.4f * b;
        }
        return;
    }
    // Each channel becomes the sum of itself and all channels after it.
    for (int k = m_iNumChannels - 2; k >= 0; --k)
    {
        float* pfK = ppfBuf[k];
        const float* pfNext = ppfBuf[k + 1];
        for (int i = 0; i < iNumFrames; ++i)
            pfK[i] += pfNext[i];
    }
}

void CFluxanoCoreBase::MixChannelsInverse(float** ppfBuf)
{
    const int iNumFrames = m_iSynthesisHopSize;
    if (m_iNumChannels < 2 || iNumFrames <= 0)
        return;
    if (m_iNumChannels == 2)
    {
        if (m_iStereoInputMode != 0)
            return;
        float* pfA = ppfBuf[0];
        float* pfB = ppfBuf[1];
        for (int i = 0; i < iNumFrames; ++i)
        {
            const float a = pfA[i];
            const float b = pfB[i];
            pfA[i] = (a + b) / 1.2f;
            pfB[i] = (a - b) / 0.8f;
        }
        return;
    }
    // Ascending, so every channel subtracts its not yet restored successor.
    for (int k = 0; k < m_iNumChannels - 1; ++k)
    {
        float* pfK = ppfBuf[k];
        const float* pfNext = ppfBuf[k + 1];
        for (int i = 0; i < iNumFrames; ++i)
            pfK[i] -= pfNext[i];
    }
}

float CFluxanoCoreBase::GetCorrectedResampleFactor(double dPositionError)
{
    // Below one frame (or not a number) there is nothing to correct.
    if (!(std::fabs(dPositionError) >= 1.0))
    {
        m_fPositionErrorPeak = 0.0f;
        return m_fPitch;
    }
    m_fPositionErrorPeak =
        std::max(m_fPositionErrorPeak, 1.25f * static_cast<float>(std::fabs(dPositionError)));
    const float fSpan = std::max(3.0f * static_cast<float>(m_iCurrentSynthesisHopSize), m_fPositionErrorPeak);
    const double dSpan = static_cast<double>(fSpan);
    const double dRatio = std::min(2.0, std::max(0.5, (dPositionError + dSpan) / dSpan));
    return static_cast<float>(dRatio * static_cast<double>(m_fPitch));
}
