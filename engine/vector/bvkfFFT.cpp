/*
 * Holds the state that both FFT back ends share and the steps common to them: creating an object
 * in engine memory, destroying it, building the window and preparing input. CreateObject checks
 * the sizes, constructs the back end with FFT size iSize * iPadFactor and input size iSize, and
 * runs its Init. Each shown Init allocates m_pfWindow before calling BuildWindow, which writes it.
 * Forward implementations call PrepareInput to copy, zero-pad and window the samples before
 * transforming.
 */
#include "bvkfFFT.h"

#include "BvkError.h"
#include "bvkfVector.h"

#include <cmath>
#include <new>

CbvkfFFTBase::CbvkfFFTBase(int iFFTSize, int iInputSize, int iWindowType)
    : m_iFFTSize(iFFTSize), m_iInputSize(iInputSize), m_iWindowType(iWindowType)
{
}

CbvkfFFTBase::~CbvkfFFTBase()
{
    bvkfVecFree(&m_pfWindow);
    bvkfVecFree(&m_pfTemp);
}

template <class T>
int CbvkfFFTBase::CreateObject(CbvkfFFT_If** pp, int iSize, int iPadFactor, int iWindow)
{
    if (!pp)
        return kBvkInvalidArgument;
    *pp = nullptr;
    auto isPowerOfTwo = [](int i) { return i > 0 && (i & (i - 1)) == 0; };
    // iSize must be a power of two of at least 4, and iPadFactor must be a power of two. Dividing
    // the limit rather than multiplying the sizes keeps the check free of overflow. For example,
    // 1024 with pad 4 gives an FFT of 4096 over 1024 input samples.
    if (!isPowerOfTwo(iSize) || iSize < 4 || !isPowerOfTwo(iPadFactor) || iSize > (1 << 28) / iPadFactor)
        return kBvkInvalidArgument;
    // An unknown window type would leave the window unset.
    if (iWindow < 0 || iWindow >= kNumWindowTypes)
        return kBvkInvalidArgument;

    T* pFFT = new (bvkfAlloc(static_cast<int>(sizeof(T)), 16)) T(iSize * iPadFactor, iSize, iWindow);
    try
    {
        // A setup the back end could not make counts as an allocation failure.
        if (pFFT->Init() != kBvkNoError)
            throw std::bad_alloc();
    }
    catch (...)
    {
        // On any failure the half-built object is destroyed and freed before the exception
        // propagates, so the caller sees an exception rather than an error code.
        pFFT->~T();
        bvkfFree(pFFT);
        throw;
    }
    *pp = pFFT;
    return kBvkNoError;
}

template int CbvkfFFTBase::CreateObject<CbvkfFFTGen>(CbvkfFFT_If**, int, int, int);
template int CbvkfFFTBase::CreateObject<CbvkfFFTAltiVec>(CbvkfFFT_If**, int, int, int);

int CbvkfFFTBase::Destroy(CbvkfFFT_If** pp)
{
    if (!pp || !*pp)
        return kBvkInvalidArgument;
    // Objects of either back end go through their own virtual destructor, so a table re-filled
    // in between leaks nothing.
    CbvkfFFT_If* pFFT = *pp;
    pFFT->~CbvkfFFT_If();
    bvkfFree(pFFT);
    *pp = nullptr;
    return kBvkNoError;
}

void CbvkfFFTBase::BuildWindow()
{
    const int L = m_iInputSize;
    const double dPi = 3.14159265358979323846;
    for (int i = 0; i < L; ++i)
    {
        double w = 1.0;
        // Type 0 and unknown types keep 1. The types are: 1 sine, 2 a Hann form without zero ends,
        // 3 Hamming, 4 Blackman, 5 triangular, 6 its square, 7 all zero.
        switch (m_iWindowType)
        {
        case 1: w = std::sin(dPi * (i + 1) / (L + 1)); break;
        case 2: w = 0.5 * (1.0 - std::cos(2.0 * dPi * (i + 1) / (L + 1))); break;
        case 3: w = 0.54 - 0.46 * std::cos(2.0 * dPi * i / (L - 1)); break;
        case 4: w = 0.42 - 0.5 * std::cos(2.0 * dPi * i / (L - 1)) + 0.08 * std::cos(4.0 * dPi * i / (L - 1)); break;
        case 5:
        case 6:
        {
            // Distance from the nearer end. L = 5 gives 0, 1, 2, 1, 0, which becomes weights 0,
            // 0.5, 1, 0.5, 0 after dividing by 2.
            const int iMirror = i < L / 2 ? i : L - 1 - i;
            w = iMirror / ((L - 1) / 2.0);
            if (m_iWindowType == 6)
                w *= w;
            break;
        }
        case 7: w = 0.0; break;
        default: break;
        }
        m_pfWindow[i] = static_cast<float>(w);
    }
}

void CbvkfFFTBase::PrepareInput(float* pfSpec, const float* pfIn) const
{
    // In place, the samples are already where they belong, so only the padding and window remain.
    if (pfSpec != pfIn)
        for (int i = 0; i < m_iInputSize; ++i)
            pfSpec[i] = pfIn[i];
    for (int i = m_iInputSize; i < m_iFFTSize; ++i)
        pfSpec[i] = 0.0f;
    // Only the first m_iInputSize samples are windowed; the zero padding is left as it is.
    if (m_iWindowType != 0)
        bvkfVecMul(pfSpec, m_pfWindow, m_iInputSize);
}
