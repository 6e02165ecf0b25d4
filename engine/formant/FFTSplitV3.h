#pragma once

// Formant split: a short-time Fourier analysis and resynthesis (sine window applied before and
// after, 50 % overlap) on every channel, returning two signals per hop:
//  - the full band, whose spectral envelope is moved along the frequency axis by the envelope
//    factor (a factor of exactly 1.0 passes the input through, delayed by one hop);
//  - the part of that signal above the split frequency, with a short ramp below the split bin.
// The output lags the input by one hop (H frames of silence put in front of it by Reset).

class CbvkfFFT_If;
class CSpectralEnvelopeV3;

class CFFTSplitV3
{
public:
    enum
    {
        kMaxChannels = 48
    };

    // iFFTSize N: a power of two, at least 16. iBufferSize: frames per channel input buffer; 0 means
    // 32 x N, otherwise at least N (the largest block one call appends should fit beside a frame).
    static int Create(CFFTSplitV3*& rp, int iSampleRate, int iNumChannels, int iFFTSize, int iBufferSize,
                      float fSplitFreqHz);
    static int Destroy(CFFTSplitV3** pp);

    // Appends iNumFrames of every channel (null ppfIn: one hop of silence) and writes every frame
    // that can be completed to ppfFull and ppfHigh; returns the frames written (a multiple of the
    // hop). The outputs must hold the input frames held plus those appended, rounded down to a hop.
    int Process(float** ppfIn, float** ppfFull, float** ppfHigh, int iNumFrames, float fOffset);
    void Reset();

    // Non-finite and non-positive factors are ignored: the factor in force stays.
    void SetEnvelopeFactor(float f);
    float GetEnvelopeFactor() const { return m_fEnvelopeFactor; }
    // Returns the number of bins below which the envelope shift leaves the spectrum alone.
    int SetEnvelopeOrder(int iOrder);
    int GetEnvelopeOrder() const;
    int GetHopSize() const { return m_iHopSize; }

    virtual ~CFFTSplitV3();

private:
    CFFTSplitV3(int iSampleRate, int iNumChannels, int iFFTSize, int iBufferSize, float fSplitFreqHz);
    CFFTSplitV3(const CFFTSplitV3&) = delete;
    CFFTSplitV3& operator=(const CFFTSplitV3&) = delete;
    int Init();
    // One frame of every channel from the first N input frames, then the hop's output at iOffset.
    void ProcessFrame(float** ppfFull, float** ppfHigh, int iOffset);
    void ShiftEnvelope();
    void SplitHighBand();
    int NumUnwarpedBins(int iOrder) const;

    float m_fSampleRate = 0.0f;
    float m_fSplitFrequency = 0.0f;
    float m_fEnvelopeFactor = 1.0f;
    int m_iNumChannels = 0;
    int m_iInputFill = 0;
    int m_iOutputFill = 0;
    int m_iBufferSize = 0;
    int m_iFFTSize = 0;
    int m_iHopSize = 0;
    int m_iSplitBin = 0;
    int m_iNumUnwarpedBins = 0;
    int m_iLayoutLevel = 0;
    float* m_apfInput[kMaxChannels] = {};
    float* m_apfFullAccu[kMaxChannels] = {};
    float* m_apfHighAccu[kMaxChannels] = {};
    float* m_pfSpectrum = nullptr;
    float* m_pfWork = nullptr;
    float* m_pfEnvelope = nullptr;
    float* m_pfWindow = nullptr;
    CbvkfFFT_If* m_pFFT = nullptr;
    CSpectralEnvelopeV3* m_pEnvelope = nullptr;
};
