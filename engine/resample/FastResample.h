#pragma once

// Four-point cubic Hermite (Catmull-Rom) resampler of a multichannel block stream at a per-call
// ratio. The polyphonic cores use it to shift pitch after the phase vocoder has stretched time.
// Its latency is two input samples; the fractional read position carries across blocks, so a
// stream cut into blocks of any size resamples seamlessly.

class CFastResample
{
public:
    // Every user passes (channels, 4096, 1); mode 1 is the Hermite interpolation.
    CFastResample(int iNumChannels, int iMaxFrames, int iMode);
    virtual ~CFastResample();

    CFastResample(const CFastResample&) = delete;
    CFastResample& operator=(const CFastResample&) = delete;

    // Allocates the channel blocks (each with three history samples in front). Raises
    // std::bad_alloc on failure.
    int Init(int iMaxFrames);
    void Reset();
    // Resamples iNumIn new samples per channel (at most the capacity given to Init); fRatio is the
    // read step in input samples per output sample. Returns the output samples per channel,
    // ceil((iNumIn - p0) / fRatio) with p0 the read position at entry. In place is allowed.
    int Process(float** ppfIn, int iNumIn, float** ppfOut, float fRatio);

private:
    void Release();

    float** m_ppfBuffer = nullptr;
    float m_afCoeff[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_fFrac = 0.0f;
    float m_fFrac2 = 0.0f;
    float m_fFrac3 = 0.0f;
    float m_fSlope1 = 0.0f;
    float m_fSlope2 = 0.0f;
    int m_iPos = 0;
    int m_iNumChannels = 0;
    int m_iMaxFrames = 0;
    double m_dPos = 0.0;
    bool m_bHermite = true;
};
