#pragma once

// PSOLA synthesis: pitch-synchronous overlap-add of grains cut around the pitch marks of the
// buffered input. Every grain is centred on the mark nearest to the current input position, spans
// up to one period on each side, and is placed one period / pitch after the previous grain; the
// input position advances by that spacing / stretch, so marks repeat when stretching and are
// skipped when compressing. Grains are either copied (the spectral envelope stays) or resampled
// by the pitch factor (formants move with the pitch). An optional transient mode copies transient
// segments whole.

#include <cstdint>

class CPitchMarksIf;

namespace PSOLASynthForFluxanoUltaV3
{
class CPSOLASynthesisIf
{
public:
    // iBufferSize 0 means 131072 frames. 0, or 1000001 with rp null.
    static int Create(CPSOLASynthesisIf*& rp, CPitchMarksIf* pMarks, int iBlockSize, int iNumChannels,
                      int iBufferSize);
    static int Destroy(CPSOLASynthesisIf* p);

    virtual ~CPSOLASynthesisIf() {}

    // Input position 0, history and output emptied (and cleared), factors 1.0.
    virtual int Reset() = 0;
    virtual int SetPosition(int64_t iPos) = 0;
    // Moves the mark indices by d (after the owner dropped marks from the front); never below 0.
    virtual int ShiftMarkIndex(int d) = 0;
    // Appends iNumIn frames and makes one output block of the block size; 0, or -1 when no mark
    // is available for the next grain.
    virtual int Process(float** ppfIn, int iNumIn, float** ppfOut) = 0;
    virtual int GetInputFramesNeeded() = 0;
    virtual int SetBlockSizeGetFramesNeeded(int n) = 0;
    virtual int SetPitchFactor(float f) = 0;
    virtual int SetPlainGrains(bool b) = 0;
    virtual int SetStretchFactor(float f) = 0;
    // The stretch in force: 1.0 after Reset until the next SetStretchFactor.
    virtual float GetStretchFactor() = 0;
    virtual int SetUseMarkThreshold(bool b) = 0;
    virtual int SetTransientSpan(int n) = 0;
    virtual int SetMarkThreshold(float f) = 0;
    virtual int GetNumBufferedFrames() = 0;
    virtual float GetCurrentPeriod() = 0;
    virtual float GetCurrentPower() = 0;
    virtual float GetCurrentPeakWidth() = 0;
    virtual int SetFreeze(bool b) = 0;
    virtual double GetInputPosition() = 0;
    virtual int SetInputPosition(double d) = 0;
    virtual int SetBlockSize(int n) = 0;
    virtual int GetMarkIndex() = 0;
    // End of stream: moves up to iMaxFrames of the output written so far (not yet a whole block)
    // to ppfOut and returns how many.
    virtual int TakeRemainder(float** ppfOut, int iMaxFrames) = 0;
};

class CPSOLASynthesis : public CPSOLASynthesisIf
{
public:
    CPSOLASynthesis(CPitchMarksIf* pMarks, int iBlockSize, int iNumChannels, int iBufferSize);
    ~CPSOLASynthesis() override;
    static void operator delete(void* p);
    int Init();

    int Reset() override;
    int SetPosition(int64_t iPos) override;
    int ShiftMarkIndex(int d) override;
    int Process(float** ppfIn, int iNumIn, float** ppfOut) override;
    int GetInputFramesNeeded() override;
    int SetBlockSizeGetFramesNeeded(int n) override;
    int SetPitchFactor(float f) override;
    int SetPlainGrains(bool b) override;
    int SetStretchFactor(float f) override;
    float GetStretchFactor() override { return m_fStretch; }
    int SetUseMarkThreshold(bool b) override;
    int SetTransientSpan(int n) override;
    int SetMarkThreshold(float f) override;
    int GetNumBufferedFrames() override { return m_iOutputReady; }
    float GetCurrentPeriod() override;
    float GetCurrentPower() override;
    float GetCurrentPeakWidth() override;
    int SetFreeze(bool b) override;
    double GetInputPosition() override;
    int SetInputPosition(double d) override;
    int SetBlockSize(int n) override;
    int GetMarkIndex() override { return m_iPrevMarkIndex; }
    int TakeRemainder(float** ppfOut, int iMaxFrames) override;

    // Frames of zeros kept before the input and output (grains may reach back that far) and
    // after the buffered input (the last grains read past it).
    enum
    {
        kHeadroom = 8192,
        kTailroom = 8192
    };

private:
    int BufferIndex(int64_t iPos) const
    {
        return static_cast<int>(iPos - m_iInputEnd + static_cast<int64_t>(m_iNumInputFrames));
    }
    float Fade(int k, float fStep) const;
    static float FadeStep(int n);
    // The windowed-sinc interpolator at base + t / 32768 of one channel.
    float Interpolate(const float* pfX, int iBase, int64_t t) const;
    bool ReadsInside(int iLo, int iHi) const;
    void WritePlainGrain(int L, int P, int iMark);
    void WriteResampledGrain(int L, int P, int iMark);
    int WriteTransientSegment(int iIdx);
    int LimitSpacing(int iSpacing) const;
    void GrowHistory(int iNeeded);

    CPitchMarksIf* m_pMarks;
    float** m_ppfInput = nullptr;
    float** m_ppfInputAlloc = nullptr;
    float** m_ppfOutput = nullptr;
    float** m_ppfOutputAlloc = nullptr;
    float m_fFadeStep = 0.0f;
    float m_fStretch = 1.0f;
    float m_fInputAdvance = 1.0f;
    float m_fPitch = 1.0f;
    float m_fInvPitch = 1.0f;
    float m_fMarkThreshold = 0.7f;
    float m_fMaxInvPitch = 1.0f;
    float m_fMaxInvStretch = 1.0f;
    float m_fResampleGain = 0.99f;
    float m_fPlainGain = 1.0f; // 1 / sqrt(pitch): plain grains keep the level (see SetPitchFactor)
    float m_fKaiserBeta = 9.0f;
    float m_fCutoff = 0.90234375f;
    float* m_pfSincTable = nullptr;
    float* m_pfSincDiff = nullptr;
    float* m_pfFadeTable = nullptr;
    double m_dInputPosition = 0.0;
    int m_iNumChannels;
    int m_iInputCapacity;
    int m_iOutputCapacity;
    int m_iBlockSize;
    int m_iNumInputFrames = 0;
    int m_iOutputEnd = 0;
    int m_iOutputReady = 0;
    int64_t m_iInputEnd = 0;
    int m_iGrainLength = 0;
    int m_iPeriod = 0;
    int64_t m_iPrevTransientPos = 0;
    int64_t m_iMarkPos = 0;
    int m_iMarkIndex = 0;
    int m_iPrevMarkIndex = 0;
    int m_iRepeatCount = 1;
    int m_iTransientSpan = 1024;
    int m_iSincLength = 768;
    int m_iSincResolution = 256;
    int m_iSincStep = 32768;
    int m_iFadeLength = 16384;
    bool m_bLastWasTransient = false;
    bool m_bResampleGrains = true;
    bool m_bUseMarkThreshold = false;
};
} // namespace PSOLASynthForFluxanoUltaV3
