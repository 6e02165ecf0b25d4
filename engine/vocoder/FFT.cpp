/*
 * Owns one real FFT of the vector library: built in the constructor, which throws std::bad_alloc
 * on failure, and destroyed in the destructor.
 */
#include "FFT.h"

#include "vector/bvkfVector.h"

#include <new>

CFFT::CFFT(int iLength)
{
    bvkfInit(-1);
    // Either a non-zero result or a null handle counts as failure.
    if (bvkfFFTCreate(&m_pFFT, iLength, 1, 0) != 0 || !m_pFFT)
    {
        m_pFFT = nullptr;
        throw std::bad_alloc();
    }
}

CFFT::~CFFT()
{
    if (m_pFFT)
        bvkfFFTDestroy(&m_pFFT);
}
