#pragma once

// The abstract base of the polyphonic cores. A core turns one hop of input into one hop of output:
// its phase vocoder stretches by stretch x pitch (in one or more stages), then it resamples by the
// pitch factor, so the duration changes by the stretch and the pitch by the pitch factor.
//
// The base holds what every core shares (factors, hop sizes, FFT size, the step schedule, stages,
// position bookkeeping) and implements what is the same for all: the FFT size by sample rate, the
// number of stages for a factor, the two-channel weighting and the correction of the resampling
// ratio from a position error. The hop driver drives a core through these operations only.

#include <cstdint>

class CFluxanoCoreBase
{
public:
    CFluxanoCoreBase(int iNumChannels, float fSampleRate, float fMinFactor);
    virtual ~CFluxanoCoreBase() {}

    CFluxanoCoreBase(const CFluxanoCoreBase&) = delete;
    CFluxanoCoreBase& operator=(const CFluxanoCoreBase&) = delete;

    // Releases what Init made; the base holds nothing.
    virtual void Exit() {}
    // FFT size and hop sizes by the sample rate, then the core's own set-up.
    virtual int Init();
    // Builds the core's parts and ends with Reset. Non-zero when a part cannot be built.
    virtual int InitCore() = 0;
    // The core's part of Reset, run at the end of the base part.
    virtual void ResetCore() = 0;
    virtual int ProcessStep(float** ppfIn, float** ppfOut, int iStep) = 0;
    // One step of the hop: 0, or the output frames of the hop the step finished.
    virtual int ProcessStepWithSecondInput(float** ppfIn, float** ppfIn2, float** ppfOut, int iStep) = 0;
    // Returns the output frames.
    virtual int Resample(float** ppfIn, int iNumFrames, float** ppfOut, float fRatio) = 0;
    // Analyses one hop of input without producing output (priming).
    virtual int PreAnalyseHop(float** ppfIn) = 0;
    // The steps needed to produce more than iFramesAhead output frames.
    virtual int GetNumSteps(int iFramesAhead) = 0;
    virtual int GetNextStep() = 0;
    // 0, or 2 (nothing changed) when stretch x pitch is below the minimum factor.
    virtual int SetFactors(float* pfStretch, float* pfPitch, bool bAdjustPitch, bool bLockPosition) = 0;

    // What SetFactors would put in force, worked out without changing anything, so that a caller
    // can check the new hops against its own buffers before it touches the core.
    struct FactorPlan_t
    {
        int iNumStages;         // stages of the stretch
        float fStretchInternal; // the per-stage factor, quantised to the hop grid
        int iAnalysisHop;       // GetAnalysisHopSize and GetSynthesisHopSize afterwards
        int iSynthesisHop;
        int iInputPerHop;  // GetCurrentAnalysisHopSize and GetCurrentSynthesisHopSize
        int iOutputPerHop; // afterwards: what one hop takes and yields before resampling
        float fPitch;      // the pitch factor in force afterwards
        float fWritten;    // the stretch (or, adjusting the pitch, the pitch) written back
        int iLatency;      // GetLatency right afterwards
    };
    // SetFactors' result (0 or 2) for the same arguments; rPlan is filled when it is 0.
    virtual int PlanFactors(float fStretch, float fPitch, bool bAdjustPitch, bool bLockPosition,
                            FactorPlan_t& rPlan) = 0;
    virtual void SetStereoInputMode(int iMode) { m_iStereoInputMode = iMode; }
    virtual int SetCutoffFrequency(bool bInternal, float fFreqHz) = 0;
    virtual int SetTwoStageMode(bool bEnable, bool bPreAnalysis) = 0;
    // Factors 1.0, hops FFT size / 8, first hop pending; then ResetCore. Returns 0.
    virtual int Reset();
    virtual int64_t GetAnalysisPosition();
    virtual int64_t GetInputPosition() { return GetAnalysisPosition() + m_iInputPositionOffset; }
    virtual void SetAnalysisPosition(int64_t iPos) { m_dAnalysisPosition = static_cast<double>(iPos); }
    virtual int SetFormantFactor(float fFactor) = 0;
    virtual float GetFormantFactor() = 0;
    virtual int SetEnvelopeOrder(int iOrder) = 0;
    virtual int GetEnvelopeOrder() = 0;
    virtual int ScaleHopSizes(float fFactor) = 0;
    // Input frames analysed before the first output.
    virtual int GetNumPrimingFrames() = 0;
    virtual int GetAnalysisHopSize() { return m_iAnalysisHopSize; }
    virtual int GetSynthesisHopSize() { return m_iSynthesisHopSize; }
    virtual int GetNumInputFramesPerHop() { return m_iCurrentAnalysisHopSize; }
    virtual int GetCurrentAnalysisHopSize() { return m_iCurrentAnalysisHopSize; }
    virtual int GetCurrentSynthesisHopSize() { return m_iCurrentSynthesisHopSize; }
    virtual float GetSampleRate() { return m_fSampleRate; }
    virtual int GetFFTSize() { return m_iFFTSize; }
    virtual float GetInternalStretchFactor() { return m_fStretchInternal; }
    virtual float GetPitchFactor() { return m_fPitch; }
    virtual float GetResampleFactor() { return m_fResampleFactor; }
    virtual float GetInversePitchFactor() { return m_fInvPitch; }
    virtual int GetStageCounter() { return m_iStageCounter; }
    virtual int GetNumStages() { return m_iNumStages; }
    virtual bool GetPreAnalysisFlag() { return m_bPreAnalysis; }
    virtual bool GetTwoStageFlag() { return m_bTwoStageMode; }
    // Output frames of delay.
    virtual int GetLatency() = 0;
    // Input frames per hop at the minimum factor, for buffer sizing.
    virtual int GetMaxNumInputFrames() = 0;
    // Hop sizes for a factor; quantises *pfFactor to the hop grid.
    virtual int CalcHopSizes(float* pfFactor) = 0;
    virtual void SetBypassResampling(bool bBypass) { m_bBypassResampling = bBypass; }
    // Steps of a synthesis-only hop, and of a full hop.
    virtual int GetNumTrailingSteps() = 0;
    virtual int GetNumStepsPerHop() = 0;
    virtual int GetSubBlockSize() { return m_iFFTSize / 64; }
    // Whether the hop iHopOffset hops ahead takes new input.
    virtual bool IsProcessingStep(int iHopOffset)
    {
        (void)iHopOffset;
        return true;
    }
    virtual float GetMinFactor() { return m_fMinFactor; }
    virtual void SetSyncPosition(int iPos, bool bFlag)
    {
        (void)iPos;
        (void)bFlag;
    }
    virtual bool IsReady() { return true; }
    virtual float GetMaxSingleStageFactor() { return m_fMaxSingleStageFactor; }
    // 1 up to the single-stage limit; above it the fewest stages whose per-stage factor is at most
    // 4 and not a whole number.
    virtual int GetNumStagesForFactor(float fFactor);
    // The two-channel weighting before analysis and its inverse after synthesis (over the
    // synthesis hop). More than two channels are turned into suffix sums and back.
    virtual void MixChannelsForward(float** ppfBuf, int iNumFrames);
    virtual void MixChannelsInverse(float** ppfBuf);
    // The pitch factor, corrected so that the output drifts back toward its target position;
    // dPositionError is output position minus target. Always within 0.5 to 2 times the pitch.
    virtual float GetCorrectedResampleFactor(double dPositionError);

    // FFT size for a sample rate: 2048 below 32 kHz, doubling at 32, 64, 128 and 256 kHz.
    static int FFTSizeForSampleRate(float fSampleRate);

    // The hop fields that CalcHopSizes may change, kept so that a trial CalcHopSizes can be undone
    // exactly (running CalcHopSizes again on a quantised factor need not give the same hops).
    struct HopSizes_t
    {
        int iAnalysis;
        int iSynthesis;
        int iCurrentAnalysis;
        int iCurrentSynthesis;
    };
    HopSizes_t SaveHopSizes() const
    {
        return {m_iAnalysisHopSize, m_iSynthesisHopSize, m_iCurrentAnalysisHopSize,
                m_iCurrentSynthesisHopSize};
    }
    void RestoreHopSizes(const HopSizes_t& r)
    {
        m_iAnalysisHopSize = r.iAnalysis;
        m_iSynthesisHopSize = r.iSynthesis;
        m_iCurrentAnalysisHopSize = r.iCurrentAnalysis;
        m_iCurrentSynthesisHopSize = r.iCurrentSynthesis;
    }

protected:
    float m_fStretchInternal = 1.0f;
    float m_fPitch = 1.0f;
    float m_fResampleFactor = 1.0f;
    float m_fInvPitch = 1.0f;
    float m_fMinFactor;
    float m_fSampleRate;
    float m_fInvStretchInternal = 1.0f;
    float m_fMaxSingleStageFactor = 6.0f;
    float m_fCutoffFrequency;
    float m_fPositionErrorPeak = 0.0f;
    int m_iNumChannels;
    int m_iAnalysisHopSize = 0;
    int m_iPrevAnalysisHopSize = 0;
    int m_iSynthesisHopSize = 0;
    int m_iCurrentAnalysisHopSize = 0;
    int m_iCurrentSynthesisHopSize = 0;
    int m_iFFTSize = 0;
    int m_iNextStep = 0;
    int m_iNumSteps = 0;
    int m_iHopStartStep = 0;
    int m_iInputPositionOffset = 0;
    int m_iInputPositionBase = 0;
    double m_dAnalysisPosition = 0.0;
    bool m_bFirstHop = true;
    bool m_bBypassResampling = false;
    double m_dSynthesisPosition = 0.0;
    double m_dOutputPosition = 0.0;
    double m_dTargetOutputPosition = 0.0;
    bool m_bTwoStageMode = false;
    bool m_bPreAnalysis = false;
    int m_iNumStages = 1;
    int m_iStageCounter = 0;
    int m_iStereoInputMode = 0;

private:
    void SetSizesBySampleRate();
};
