// The Accelerate real FFT: vDSP_fft_zrip on the even/odd samples as split complex data; the
// spectrum is stored in the split layout (Re0..ReN/2, then Im1..ImN/2-1).

#include "BvkError.h"
#include "bvkfFFT.h"
#include "bvkfVector.h"

#include <Accelerate/Accelerate.h>

int CbvkfFFTAltiVec::Create(CbvkfFFT_If** pp, int iSize, int iPadFactor, int iWindow)
{
    return CreateObject<CbvkfFFTAltiVec>(pp, iSize, iPadFactor, iWindow);
}

CbvkfFFTAltiVec::~CbvkfFFTAltiVec()
{
    DestroySetup();
    bvkfVecFree(&m_pfSplitRe);
    bvkfVecFree(&m_pfSplitIm);
}

int CbvkfFFTAltiVec::CreateSetup()
{
    // Setup for 2^m_iLog2Size points at radix 2; a null result is reported as a memory error.
    m_Setup = vDSP_create_fftsetup(static_cast<vDSP_Length>(m_iLog2Size), kFFTRadix2);
    return m_Setup ? kBvkNoError : kBvkMemError;
}

void CbvkfFFTAltiVec::DestroySetup()
{
    if (m_Setup)
        vDSP_destroy_fftsetup(static_cast<FFTSetup>(m_Setup));
    m_Setup = nullptr;
}

int CbvkfFFTAltiVec::Init()
{
    m_iHalfSize = m_iFFTSize / 2;
    m_iLog2Size = 0;
    // Exponent of the power-of-two FFT size; for example, 1024 gives 10.
    while ((1 << m_iLog2Size) < m_iFFTSize)
        ++m_iLog2Size;
    m_pfWindow = bvkfVecAlloc(m_iInputSize);
    m_pfSplitRe = bvkfVecAlloc(m_iHalfSize);
    m_pfSplitIm = bvkfVecAlloc(m_iHalfSize);
    m_pfTemp = bvkfVecAlloc(m_iFFTSize);
    BuildWindow();
    // The setup status is ORed in, so any non-zero code reaches CreateObject, which turns it into
    // bad_alloc.
    m_iSetupStatus |= CreateSetup();
    return m_iSetupStatus;
}

void CbvkfFFTAltiVec::Forward(float* pfSpec, const float* pfIn)
{
    PrepareInput(pfSpec, pfIn);
    DSPSplitComplex split = {m_pfSplitRe, m_pfSplitIm};
    // Views the N real samples as N/2 complex pairs: even samples go to the real array and odd
    // samples to the imaginary one, as vDSP's real transform expects.
    vDSP_ctoz(reinterpret_cast<const DSPComplex*>(pfSpec), 2, &split, 1, static_cast<vDSP_Length>(m_iHalfSize));
    vDSP_fft_zrip(static_cast<FFTSetup>(m_Setup), &split, m_iStride, static_cast<vDSP_Length>(m_iLog2Size),
                  kFFTDirection_Forward);
    // vDSP packs the Nyquist bin into the imaginary slot of bin 0. Copying the halves unchanged
    // therefore puts it at pfSpec[N/2], in the split layout.
    for (int k = 0; k < m_iHalfSize; ++k)
    {
        pfSpec[k] = m_pfSplitRe[k];
        pfSpec[m_iHalfSize + k] = m_pfSplitIm[k];
    }
    // vDSP's forward transform is twice the DFT.
    const float fHalf = 0.5f;
    vDSP_vsmul(pfSpec, 1, &fHalf, pfSpec, 1, static_cast<vDSP_Length>(m_iFFTSize));
}

void CbvkfFFTAltiVec::Inverse(float* pfOut, const float* pfSpec)
{
    for (int k = 0; k < m_iHalfSize; ++k)
    {
        m_pfSplitRe[k] = pfSpec[k];
        m_pfSplitIm[k] = pfSpec[m_iHalfSize + k];
    }
    DSPSplitComplex split = {m_pfSplitRe, m_pfSplitIm};
    vDSP_fft_zrip(static_cast<FFTSetup>(m_Setup), &split, m_iStride, static_cast<vDSP_Length>(m_iLog2Size),
                  kFFTDirection_Inverse);
    // The result is unpacked into the N-float temporary first, so pfOut needs room only for the
    // input-size samples copied next.
    vDSP_ztoc(&split, 1, reinterpret_cast<DSPComplex*>(m_pfTemp), 2, static_cast<vDSP_Length>(m_iHalfSize));
    for (int i = 0; i < m_iInputSize; ++i)
        pfOut[i] = m_pfTemp[i];
}
