#pragma once

// The polyphonic engine's phase vocoder: identity phase locking driven by channel 0, transient
// handling (pre-echo hold, phase reset, onset alignment) and an optional second input that can
// replace stationary bins above a split bin. One hop is cut into five steps per channel so that
// the owning core can spread its cost.

#include "FFT.h"
#include "ScopedPtr.h"
#include "buffers/TBuffer.h"

class CPhaseVocoderV3
{
public:
    enum BvkTransientState_t : int
    {
        kBvkTransientNone = 0,  // stationary: analysis magnitude, peak's rotation
        kBvkTransientAhead = 1, // onset late in the frame: magnitude held
        kBvkTransientOnset = 2, // onset in this frame: phase reset, offset and gain
        kBvkTransientPassed = 3 // onset early under strong compression: stationary, never replaced
    };

    CPhaseVocoderV3();
    virtual ~CPhaseVocoderV3();

    CPhaseVocoderV3(const CPhaseVocoderV3&) = delete;
    CPhaseVocoderV3& operator=(const CPhaseVocoderV3&) = delete;

    // Sizes every buffer; raises std::bad_alloc. ResetState and SetHopSizes must follow.
    int Init(int iFFTSize, int iAnaHop, int iSynHop, int iNumChannels, float fStretch);
    void ResetState();
    // Returns the synchronisation offset, or the analysis hop when both hops are unchanged.
    int SetHopSizes(int iFFTSize, int iAnaHop, int iSynHop, float fStretch);
    void SetSplitBin(int iBin) { m_iSplitBin = iBin; }
    void SetOption(bool b) { m_bOption = b; }
    bool GetOption() const { return m_bOption; }
    int SetUpperBin(int iBin);
    void SetTwoStage(bool b);
    int SetSyncPosition(int iPos, bool bEnable);
    bool IsReady() const { return m_iSyncPosition <= m_iSyncOffset; }
    int GetNumStepsPerChannel() const { return 5; }
    // One step of the hop (channel iStep / 5, phase iStep % 5); negative steps prime the input.
    // Returns the samples output per channel and hop.
    int ProcessStep(float** ppfIn, float** ppfIn2, float** ppfOut, int iStep);

    // The second input is used when one is passed; the owning core writes it directly.
    bool m_bSecondInput = false;

protected:
    void Phase0(float** ppfIn, int c, bool bPrimeOnly);
    void Phase1(float** ppfIn2, int c, bool bSecondInput);
    void Phase3(int c, bool bSecondInput);
    void Phase4(float** ppfOut, int c, bool bSecondInput);

    int PickPeaks();
    void ClassifyTransients();

    void BuildWindows(int iAnaHop, float fStretch);
    void BuildSecondInputUpperHalf(int iHop);
    void BuildSecondInputLowerHalf(int iHop);
    int SyncOffsetFor(int iPos, int iAnaHop) const;
    // The window sum of the output normalisation before the stream's first frame, for a synthesis
    // hop and the product window in force.
    void StartWindowSum(int iSynHop, bool bAsIfRunning);

    CTBuffer<float> m_InputHistory;
    CTBuffer<float> m_Spectrum;
    CTBuffer<float> m_SecondInputFrame;
    CTBuffer<float> m_OutputAccu;
    CTBuffer<float> m_AnaPhase;
    CTBuffer<float> m_SynPhase;
    CTBuffer<float> m_HeldMagnitude;
    CTBuffer<float> m_SecondInputAccu;
    CTBuffer<float> m_Magnitude;
    // Row 0 is the current frame; rows are rotated by pointer, never copied.
    CTBuffer<float> m_MagnitudeHistory;
    CTBuffer<float> m_OutSpectrum;
    CTBuffer<BvkTransientState_t> m_PeakState;
    CTBuffer<BvkTransientState_t> m_BinState;
    CTBuffer<float> m_CurPhase;
    CTBuffer<float> m_PeakFlux;
    CTBuffer<float> m_Centroid;
    CTBuffer<float> m_PeakRotation;
    CTBuffer<float> m_PeakRotCos;
    CTBuffer<float> m_PeakRotSin;
    CTBuffer<float> m_PhaseAdvance;
    CTBuffer<float> m_TimeWeighted;
    CTBuffer<float> m_PeakEnergy;
    CTBuffer<float> m_Work;
    CTBuffer<float> m_ExpectedAdvance;
    CTBuffer<float> m_AnaWindow;
    CTBuffer<float> m_SynWindow;
    CTBuffer<float> m_ProductWindow;
    CTBuffer<float> m_Norm;
    CTBuffer<float> m_PeakRotWork;
    CTBuffer<float> m_CosTable;
    CTBuffer<float> m_PeakPhase;
    CTBuffer<float> m_SecondInputWindow;
    CTBuffer<float> m_PassMask;
    CTBuffer<float> m_VocoderMask;
    CTBuffer<float> m_TimeRamp;
    CTBuffer<int> m_Peaks;
    CTBuffer<int> m_BinPeak;
    CTBuffer<int> m_PeakWork;
    CScopedPtr<CFFT> m_pFFT;

    int m_iFFTSize = 0;
    int m_iHalfSize = 0;
    int m_iCurSynHop = 0;
    int m_iAnaHop = 0;
    int m_iSynHop = 0;
    int m_iNumChannels = 0;
    int m_iUpperBin = 0;
    int m_iSplitBin = 0;
    int m_iFFTLength = 0;
    int m_iHopCount = 0;
    int m_iNumPeaks = 0;
    int m_iStepPhase = 0;
    int m_iLastStepPhase = 0;
    int m_iNormCountdown = 0;
    float m_fCurrentStretch = 0.0f;
    float m_fStretch = 0.0f;
    float m_fTransientGain = 1.0f;
    int m_iSyncPosition = 0;
    int m_iSyncOffset = 0;
    int m_iTransientOffset = 0;
    bool m_bTwoStage = false;
    bool m_bOption = false;
    bool m_bTransparent = true;
    bool m_bSyncEnabled = true;
    // Samples between the previous synthesis frame and this one: the output hop of the previous
    // hop (its accumulator shift), 0 after a reset.
    int m_iLastSynHop = 0;
    // Whether the classification ran in the phase 3 step in progress (phase resets apply then only).
    bool m_bClassifiedThisStep = false;
};
