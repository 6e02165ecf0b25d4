#pragma once

// The reduced twin of the phase vocoder, owned by the reduced polyphonic core: the same frame,
// steps, analysis, peak picking and identity phase locking, but onsets are only detected and reset
// (no hold, offset or gain), there is no time-weighted spectrum, no second input and no
// synchronisation, and the output is normalised by a precomputed window.

#include "FFT.h"
#include "ScopedPtr.h"
#include "buffers/TBuffer.h"

class CPhaseVocoderV3lito
{
public:
    enum BvkTransientState_t : int
    {
        kBvkTransientNone = 0,
        kBvkTransientOnset = 2
    };

    CPhaseVocoderV3lito();
    virtual ~CPhaseVocoderV3lito();

    CPhaseVocoderV3lito(const CPhaseVocoderV3lito&) = delete;
    CPhaseVocoderV3lito& operator=(const CPhaseVocoderV3lito&) = delete;

    // Sizes (and clears) every buffer; raises std::bad_alloc.
    int Init(int iFFTSize, int iAnaHop, int iSynHop, int iNumChannels, float fStretch);
    void ResetState();
    void SetHopSizes(int iFFTSize, int iAnaHop, int iSynHop, float fStretch);
    int SetUpperBin(int iBin);
    void SetTwoStage(bool b) { m_bTwoStage = b; }
    int GetNumStepsPerChannel() const { return 5; }
    int ProcessStep(float** ppfIn, float** ppfOut, int iStep);

protected:
    void Phase0(float** ppfIn, int c, bool bPrimeOnly);
    void Phase1(int c);
    void Phase3(int c);
    void Phase4(float** ppfOut, int c);
    int PickPeaks();
    void ClassifyTransients();
    void ComputeNormWindow(int N, int iSynHop);
    void PendingWindowSum(float* pfSum, int N, int iSynHop) const;

    CTBuffer<float> m_InputHistory;
    CTBuffer<float> m_Spectrum;
    CTBuffer<float> m_OutputAccu;
    CTBuffer<float> m_AnaPhase;
    CTBuffer<float> m_SynPhase;
    CTBuffer<float> m_Magnitude;
    // Row 0 is the current frame; rows are rotated by pointer, never copied.
    CTBuffer<float> m_MagnitudeHistory;
    CTBuffer<float> m_OutSpectrum;
    CTBuffer<BvkTransientState_t> m_PeakState;
    CTBuffer<float> m_CurPhase;
    CTBuffer<float> m_PeakFlux;
    CTBuffer<float> m_PeakRotation;
    CTBuffer<float> m_PeakRotCos;
    CTBuffer<float> m_PeakRotSin;
    CTBuffer<float> m_PhaseAdvance;
    CTBuffer<float> m_Work;
    CTBuffer<float> m_ExpectedAdvance;
    CTBuffer<float> m_AnaWindow;
    CTBuffer<float> m_SynWindow;
    CTBuffer<float> m_NormWindow;
    CTBuffer<float> m_PeakRotWork;
    CTBuffer<float> m_CosTable;
    CTBuffer<float> m_PeakPhase;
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
    int m_iFFTLength = 0;
    int m_iHopCount = 0;
    int m_iNumPeaks = 0;
    int m_iStepPhase = 0;
    int m_iLastStepPhase = 0;
    float m_fCurrentStretch = 0.0f;
    float m_fStretch = 0.0f;
    bool m_bTwoStage = false;
    // Samples between the previous synthesis frame and this one: the output hop of the previous
    // hop (its accumulator shift), 0 after a reset.
    int m_iLastSynHop = 0;
    // Whether the classification ran in the phase 3 step in progress.
    bool m_bClassifiedThisStep = false;
};
