#pragma once

// Cross-correlation of two real sequences through the real FFT: both are zero-padded to a power
// of two at least twice the configured length, so inputs no longer than it correlate without
// circular overlap.

class CbvkfFFT_If;

class CbvkfCcf_If
{
public:
    // 5000003 below length 2 (a length of 1 would give an FFT size the FFT refuses).
    static int Create(CbvkfCcf_If*& rp, int iLength, int iNormalise);
    static int Destroy(CbvkfCcf_If*& rp);

    // aiLength = {LA, LB}, each at most GetFFTSize(). pfResult (optional) receives LA + LB - 1
    // values: lags -(min(LA, LB) - 1) up to LA - 1, pfA advanced by the lag.
    void Process(float* pfResult, const float* pfA, const float* pfB, const int aiLength[2]);

    int GetFFTSize() const { return m_iFFTSize; }

    virtual ~CbvkfCcf_If();

private:
    CbvkfCcf_If() = default;
    void Init(int iLength, bool bNormalise);

    int m_iFFTSize = 0;
    float* m_pfBufA = nullptr;
    float* m_pfBufB = nullptr;
    CbvkfFFT_If* m_pFFT = nullptr;
    bool m_bNormalise = false;
};
