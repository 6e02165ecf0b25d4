#pragma once

// The formant-preserving core (engine mode 0, the plug-in's general mode). Per hop it
//  1. splits the input (CFFTSplitV3, frame N / 4) into the full band, whose spectral envelope is
//     moved by the formant factor, and the part of that signal above 1500 Hz;
//  2. runs the high band through a PSOLA analysis and synthesis, which stretch it by
//     stretch x pitch with unresampled grains;
//  3. runs the full band through an inner hop driver over a standard core, whose phase vocoder
//     stretches it by stretch x pitch and takes the PSOLA signal as its second input (stationary
//     bins above the vocoder's split bin come from PSOLA);
//  4. resamples the result by the pitch factor (corrected for position error).
// With the formant factor equal to the pitch factor the envelope is moved down before the
// resampling moves everything up, so the formants stay in place.
//
// A hop is cut into steps: split, analysis, PSOLA, the steps of the k inner hops (each inner hop's
// own steps plus one that collects its output), and the output step.

#include "buffers/BuffSrc.h"
#include "buffers/TBuffer.h"
#include "resample/FastResample.h"
#include "vocoder/FluxanoCoreBase.h"

class CFFTSplitV3;
class CFluxanoNimbV3Core;
class CFluxanoV3Direct;
class CPitchMarksIf;
class CPSOLAAnalysisIf;
namespace PSOLASynthForFluxanoUltaV3
{
class CPSOLASynthesisIf;
}

class CFluxanoUltaCore : public CFluxanoCoreBase
{
public:
    CFluxanoUltaCore(int iNumChannels, float fSampleRate, float fMinFactor);
    ~CFluxanoUltaCore() override;

    void Exit() override;
    int Init() override;
    int InitCore() override;
    void ResetCore() override {}
    int ProcessStep(float** ppfIn, float** ppfOut, int iStep) override;
    int ProcessStepWithSecondInput(float** ppfIn, float** ppfIn2, float** ppfOut, int iStep) override;
    int Resample(float** ppfIn, int iNumFrames, float** ppfOut, float fRatio) override;
    int PreAnalyseHop(float** ppfIn) override;
    int GetNumSteps(int iFramesAhead) override;
    int GetNextStep() override { return m_iNextStep; }
    int SetFactors(float* pfStretch, float* pfPitch, bool bAdjustPitch, bool bLockPosition) override;
    int PlanFactors(float fStretch, float fPitch, bool bAdjustPitch, bool bLockPosition,
                    FactorPlan_t& rPlan) override;
    int SetCutoffFrequency(bool bInternal, float fFreqHz) override;
    int SetTwoStageMode(bool bEnable, bool bPreAnalysis) override;
    int Reset() override;
    int64_t GetAnalysisPosition() override;
    int64_t GetInputPosition() override;
    // Moves the inner driver's analysis position so that this core's reads iPos.
    void SetAnalysisPosition(int64_t iPos) override;
    // Non-finite and non-positive factors are refused with 5000003; the factor in force stays.
    int SetFormantFactor(float fFactor) override;
    float GetFormantFactor() override;
    int SetEnvelopeOrder(int iOrder) override;
    int GetEnvelopeOrder() override;
    int ScaleHopSizes(float fFactor) override;
    int GetNumPrimingFrames() override { return m_iFFTSize / 2 + m_iFFTSize / 8; }
    int GetNumInputFramesPerHop() override { return IsProcessingStep(0) ? m_iCurrentAnalysisHopSize : 0; }
    int GetStageCounter() override;
    int GetNumStages() override;
    bool GetPreAnalysisFlag() override;
    int GetLatency() override;
    int GetMaxNumInputFrames() override;
    int CalcHopSizes(float* pfFactor) override;
    int GetNumTrailingSteps() override;
    int GetNumStepsPerHop() override;
    int GetSubBlockSize() override { return m_iFFTSize / 8; }
    bool IsProcessingStep(int iHopOffset) override;
    void SetSyncPosition(int iPos, bool bFlag) override;
    bool IsReady() override;

    // The split frequency last given to the inner vocoder (1500 Hz up to a stretch of 2).
    float GetVocoderSplitFrequency() const { return m_fVocoderSplitHz; }
    // Marks in the pitch-mark store; the store keeps only what the synthesis may still read.
    int GetNumPitchMarks() const;

private:
    // The inner hop driver's core (owned by the driver).
    CFluxanoNimbV3Core* InnerCore() const { return m_pInnerCore; }
    // Hop fields from the inner core's hops: analysis and synthesis hop, this core's input and
    // output per hop and the inner step counts.
    void RefreshHopFields();
    // The four hop fields alone.
    void RefreshHopSizes();
    // Inner hops per hop: the split's hop over the inner analysis hop, at least 1.
    int InnerHopsPerHop() const;
    // Whether inner hop i of the coming hops analyses new input.
    bool IsFullInnerHop(int i) const;
    int CountInnerHopSteps() const;
    void ResetBody();
    // Queues the split's full band of this hop (m_FullBand) for the inner driver.
    void QueueFullBand(int iNumFrames);
    // Channel pointers into m_HighBand from frame iOffset on.
    float** HighBandAt(int iOffset);
    // The largest output one hop may produce for the given synthesis hop and pitch.
    bool HopOutputFits(int iSynthesisHop, float fPitch) const;
    // The target output position SetFactors re-bases on, for an inner analysis hop and a pitch.
    double TargetFor(int iAnalysisHop, float fInvPitch) const;
    // The latency for the inner core's latency, the inner analysis hop, the target's lead over the
    // synthesis position and whether output and target positions agree.
    int LatencyFor(int iInnerLatency, int iAnalysisHop, double dLead, bool bPositionsAgree,
                   float fStretchInternal, float fInvPitch) const;

    CFluxanoV3Direct* m_pInnerDriver = nullptr;
    CPitchMarksIf* m_pPitchMarks = nullptr;
    CPSOLAAnalysisIf* m_pAnalysis = nullptr;
    PSOLASynthForFluxanoUltaV3::CPSOLASynthesisIf* m_pSynthesis = nullptr;
    CFastResample m_Resampler;
    CFFTSplitV3* m_pSplit = nullptr;
    int m_iSplitFFTSize = 0;
    int m_iNumSplitFrames = 0;
    int m_iInnerOutputOffset = 0;
    int m_iMaxInputFrames = 0;
    int m_iInnerStepsPerHop = 0;
    int m_iInnerHopSteps = 0;
    int m_iInnerHopStartStep = 3;
    float m_fHopScale = 1.0f;
    bool m_bInputExhausted = false;
    CTBuffer<float> m_HighBand;
    CTBuffer<float> m_FullBand;
    CBuffSrc m_FullBandFifo;

    CFluxanoNimbV3Core* m_pInnerCore = nullptr;
    float** m_ppfHighBandAt = nullptr;
    float m_fVocoderSplitHz = 1500.0f;
};
