#pragma once

// A multichannel second-order (biquad) filter with seven types, parameters in Hz, dB and Q, and
// coefficients recomputed lazily at the first processing call after a parameter change. The pitch
// tracker runs two mono instances at 11025 Hz: a low-pass at 4000 Hz and a high-pass at 30 Hz.
//
// Usage:
//   monola::CEqIf* p = nullptr;
//   monola::CEqIf::Create(p, 11025, 1, monola::CEqIf::kLowPass);
//   p->SetParams(4000.f, 0.f, 1.f);
//   p->ProcessInterleaved(pfBuf, pfBuf, n);
//   monola::CEqIf::Destroy(p);

#include <cstddef>

namespace monola
{
class CEqIf
{
public:
    enum
    {
        kLowShelf = 0,
        kHighShelf = 1,
        kPeak = 2,
        kLowPass = 3,      // second-order Butterworth; bypassed above 0.45 of the sample rate
        kHighPass = 4,     // second-order Butterworth; bypassed below 0.01 of the sample rate
        kPeakNoDirect = 5, // the peak filter without its direct term (b0 = 0)
        kOnePoleLowPass = 6,
        kNumTypes = 7
    };

    // Returns 0, or 5000003 (nothing created) for a rate or channel count below 1 or an unknown
    // type. Raises std::bad_alloc when memory cannot be had.
    static int Create(CEqIf*& rp, int iSampleRate, int iNumChannels, int iType);
    static int Destroy(CEqIf*& rp);

    // Interleaved samples (channel c of frame n at n * channels + c); pfIn may equal pfOut. Adds
    // 1e-24 to every output so that the recursion stays out of denormal numbers.
    virtual void ProcessInterleaved(const float* pfIn, float* pfOut, int iNumFrames) = 0;
    // One array per channel; in place allowed.
    virtual void Process(float** ppfIn, float** ppfOut, int iNumFrames) = 0;
    // Takes effect at the next processing call.
    virtual int SetParams(float fFreqHz, float fGainDb, float fQ) = 0;
    // The parameters in force; while bypassed a high-pass reports 0 Hz and a low-pass half the rate.
    virtual int GetParams(float* pfFreqHz, float* pfGainDb, float* pfQ) = 0;
    virtual int GetType() = 0;
    virtual void ClearState() = 0;
    virtual ~CEqIf() = default;

    static void* operator new(std::size_t n);
    static void operator delete(void* p);
};

class CEQ : public CEqIf
{
public:
    CEQ(int iSampleRate, int iNumChannels, int iType);
    ~CEQ() override;
    CEQ(const CEQ&) = delete;
    CEQ& operator=(const CEQ&) = delete;

    void ProcessInterleaved(const float* pfIn, float* pfOut, int iNumFrames) override;
    void Process(float** ppfIn, float** ppfOut, int iNumFrames) override;
    int SetParams(float fFreqHz, float fGainDb, float fQ) override;
    int GetParams(float* pfFreqHz, float* pfGainDb, float* pfQ) override;
    int GetType() override { return m_iType; }
    void ClearState() override;

    // Allocates the state arrays; raises std::bad_alloc.
    void Init();

private:
    void UpdateCoefficients();

    int m_iNumChannels;
    int m_iType;
    float m_fSampleRate;
    float* m_pfX1 = nullptr;
    float* m_pfX2 = nullptr;
    float* m_pfY1 = nullptr;
    float* m_pfY2 = nullptr;
    float m_fB0 = 0.0f;
    float m_fB1 = 0.0f;
    float m_fB2 = 0.0f;
    float m_fC1 = 0.0f; // -a1
    float m_fC2 = 0.0f; // -a2
    bool m_bDirty = false;
    bool m_bBypass = false;
    float m_fFreq; // normalised (Hz / sample rate)
    float m_fGainDb = 0.0f;
    float m_fQ = 1.0f;
    float m_fPendingFreq;
    float m_fPendingGainDb = 0.0f;
    float m_fPendingQ = 1.0f;
};
} // namespace monola
