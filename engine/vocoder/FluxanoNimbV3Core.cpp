/*
 * Builds the standard and reduced polyphonic cores. Both resets clear the vocoder and reapply the
 * current hops at stretch 1.0. The standard core also maps a split frequency to an FFT bin.
 */
#include "FluxanoNimbV3Core.h"

CFluxanoNimbV3Core::CFluxanoNimbV3Core(int iNumChannels, float fSampleRate, float fMinFactor)
    : CFluxanoNimbV3CoreT(iNumChannels, fSampleRate, fMinFactor)
{
    m_PhaseVocoder.SetOption(false);
}

void CFluxanoNimbV3Core::ResetCore()
{
    m_PhaseVocoder.ResetState();
    // The option lets the hop change rebuild the second input's window; it is off afterwards.
    m_PhaseVocoder.SetOption(true);
    m_PhaseVocoder.SetHopSizes(m_iFFTSize, m_iAnalysisHopSize, m_iSynthesisHopSize, 1.0f);
    m_PhaseVocoder.SetOption(false);
}

void CFluxanoNimbV3Core::SetSplitFrequency(float fFreqHz)
{
    float fRatio = fFreqHz / m_fSampleRate;
    // Negative or NaN ratios give bin 0. For example, 11025 Hz at 44100 Hz with a 4096 FFT gives
    // bin 1024.
    fRatio = fRatio >= 0.0f ? std::min(fRatio, 1.0f) : 0.0f;
    m_PhaseVocoder.SetSplitBin(static_cast<int>(static_cast<float>(m_iFFTSize) * fRatio));
}

CFluxanoNimbV3litoCore::CFluxanoNimbV3litoCore(int iNumChannels, float fSampleRate, float fMinFactor)
    : CFluxanoNimbV3CoreT(iNumChannels, fSampleRate, fMinFactor)
{
}

void CFluxanoNimbV3litoCore::ResetCore()
{
    m_PhaseVocoder.ResetState();
    m_PhaseVocoder.SetHopSizes(m_iFFTSize, m_iAnalysisHopSize, m_iSynthesisHopSize, 1.0f);
}
