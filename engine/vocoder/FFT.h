#pragma once

// Holder of one real FFT of the vector library, as the phase vocoders own it.

#include "vector/bvkfFFT.h"

class CFFT
{
public:
    // Creates the transform of length iLength (no padding, no window). Raises std::bad_alloc when
    // the vector library cannot make it.
    explicit CFFT(int iLength);
    virtual ~CFFT();

    CFFT(const CFFT&) = delete;
    CFFT& operator=(const CFFT&) = delete;

    bool IsValid() const { return m_pFFT != nullptr; }
    // Unscaled, e^(-i) sign; the layout is the vector library's.
    void Forward(float* pfSpec, const float* pfFrame)
    {
        if (m_pFFT)
            m_pFFT->Forward(pfSpec, pfFrame);
    }
    // Returns the length times the signal.
    void Inverse(float* pfFrame, const float* pfSpec)
    {
        if (m_pFFT)
            m_pFFT->Inverse(pfFrame, pfSpec);
    }

private:
    CbvkfFFT_If* m_pFFT = nullptr;
};
