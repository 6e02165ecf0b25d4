#pragma once

// Spectral envelope of one magnitude spectrum by iterated cepstral smoothing in the log domain
// (a "true envelope"): the log spectrum is smoothed with a tapered cepstral window and raised to
// the smooth curve wherever the curve lies above it, until the curve lies over every peak within
// the threshold. Made, ordered and destroyed by CFFTSplitV3 only.

class CbvkfFFT_If;

class CSpectralEnvelopeV3
{
public:
    // Far above what real material needs (a few tens of iterations); it only keeps pathological
    // spectra, whose excess shrinks ever more slowly, from holding the caller for long.
    static constexpr int kMaxIterations = 1000;

    static int Create(CSpectralEnvelopeV3*& rp, int iSize);
    static int Destroy(CSpectralEnvelopeV3** pp);

    // Builds the cepstral window for iOrder coefficients (limited to 0..N/2).
    void SetOrder(int iOrder);
    int GetOrder() const { return m_iOrder; }

    // pfMagnitude: N/2 magnitudes of bins 0..N/2-1, used as working space (N values).
    // pfEnvelope: N values; the envelope of bin k lands in both the real and the imaginary
    // position of bin k in the library's spectrum layout.
    void ComputeEnvelope(float* pfMagnitude, float* pfEnvelope);

    // Iterations the last ComputeEnvelope ran (at most kMaxIterations).
    int GetNumIterations() const { return m_iNumIterations; }

    virtual ~CSpectralEnvelopeV3();

private:
    explicit CSpectralEnvelopeV3(int iSize);
    CSpectralEnvelopeV3(const CSpectralEnvelopeV3&) = delete;
    CSpectralEnvelopeV3& operator=(const CSpectralEnvelopeV3&) = delete;
    void Init();

    int m_iSize = 0;
    int m_iOrder = 0;
    int m_iOrderInLayout = 0;
    int m_iLayoutLevel = 0;
    float m_fThreshold = 1.0f;
    float* m_pfWork = nullptr;
    float* m_pfCepstrum = nullptr;
    float* m_pfLifter = nullptr;
    CbvkfFFT_If* m_pFFT = nullptr;
    int m_iNumIterations = 0;
};
