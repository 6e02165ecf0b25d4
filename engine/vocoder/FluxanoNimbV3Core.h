#pragma once

// The standard polyphonic core (mode 1, and the inner core of the formant-preserving core): the
// full phase vocoder with transients and second input, then the fast resampler.

#include "FluxanoNimbV3CoreT.h"
#include "PhaseVocoderV3.h"

class CFluxanoNimbV3Core : public CFluxanoNimbV3CoreT<CPhaseVocoderV3, true>
{
public:
    CFluxanoNimbV3Core(int iNumChannels, float fSampleRate, float fMinFactor);

    void ResetCore() override;
    void SetSyncPosition(int iPos, bool bFlag) override { m_PhaseVocoder.SetSyncPosition(iPos, bFlag); }
    bool IsReady() override { return m_PhaseVocoder.IsReady(); }

    // For the formant-preserving core: the second input's split, its replacement option and
    // whether a step uses the second input it is given.
    void SetSplitFrequency(float fFreqHz);
    void SetPVOption(bool b) { m_PhaseVocoder.SetOption(b); }
    bool GetPVOption() const { return m_PhaseVocoder.GetOption(); }
    void SetOption(bool b) { m_PhaseVocoder.m_bSecondInput = b; }
};

// The reduced polyphonic core (every polyphonic mode but 0 and 1): the reduced phase vocoder, then
// the fast resampler.
#include "PhaseVocoderV3lito.h"

class CFluxanoNimbV3litoCore : public CFluxanoNimbV3CoreT<CPhaseVocoderV3lito, false>
{
public:
    CFluxanoNimbV3litoCore(int iNumChannels, float fSampleRate, float fMinFactor);

    void ResetCore() override;
};
