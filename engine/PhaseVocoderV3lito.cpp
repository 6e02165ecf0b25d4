/*
 * Runs a peak-locked phase vocoder one channel and one phase at a time through ProcessStep, where
 * step = 5 * channel + phase. Phase 0 windows the newest frame and takes its FFT. Phase 1 derives
 * magnitudes and phases, plus the phase advance and magnitude history on channel 0. Phase 2 picks
 * peaks on channel 0, phase 3 rotates each bin by its peak's rotation, and phase 4 inverts and
 * overlap-adds one synthesis hop. Peaks, bin map and reference phases come from channel 0, so
 * channel 0 must take each phase before the other channels.
 */
#include "PhaseVocoderV3lito.h"

#include "PhaseVocoderCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace pvcommon;

CPhaseVocoderV3lito::CPhaseVocoderV3lito()
{
    bvkfInit(-1);
}

CPhaseVocoderV3lito::~CPhaseVocoderV3lito() = default;

int CPhaseVocoderV3lito::Init(int iFFTSize, int iAnaHop, int iSynHop, int iNumChannels, float fStretch)
{
    bvkfInit(-1);
    const int N = iFFTSize;
    m_iFFTSize = N;
    m_iHalfSize = N / 2;
    m_iCurSynHop = m_iSynHop = iSynHop;
    m_iAnaHop = iAnaHop;
    m_iNumChannels = iNumChannels;
    m_fStretch = fStretch;
    m_fCurrentStretch = 0.0f;
    // P is the next power of two at or above N: N = 1500 gives P = 2048 and H = 1024, and the
    // upper bin starts at H.
    int P = 1;
    while (P < N)
        P <<= 1;
    m_iFFTLength = P;
    const int H = P / 2;
    m_iUpperBin = H;
    m_bTwoStage = false;
    m_iHopCount = 0;
    m_iStepPhase = 0;

    const int Nc = iNumChannels;
    m_InputHistory.SetSize(Nc, 2 * N, true);
    m_Spectrum.SetSize(Nc, P + 1, true);
    m_OutputAccu.SetSize(Nc, 2 * N, true);
    m_AnaPhase.SetSize(Nc, H + 1, true);
    m_SynPhase.SetSize(Nc, H + 1, true);
    m_Magnitude.SetSize(Nc, H + 1, true);
    // These are thirty-two past magnitude frames of channel 0. Phase1 rotates the row pointers so
    // that row d is d hops old.
    m_MagnitudeHistory.SetSize(32, H + 1, true);
    m_OutSpectrum.SetSize(1, P, true);
    m_PeakState.SetSize(1, H, true);
    m_RefAnaPhase.SetSize(1, H + 1, true);
    m_RefSynPhase.SetSize(1, H + 1, true);
    m_CurPhase.SetSize(1, H + 1, true);
    m_PeakFlux.SetSize(1, H, true);
    m_PeakRotation.SetSize(1, H, true);
    m_PeakRotCos.SetSize(1, H, true);
    m_PeakRotSin.SetSize(1, H, true);
    m_PhaseAdvance.SetSize(1, H, true);
    m_Work.SetSize(2, P, true);
    m_ExpectedAdvance.SetSize(1, P, true);
    m_AnaWindow.SetSize(1, N, true);
    m_SynWindow.SetSize(1, N, true);
    m_NormWindow.SetSize(1, N, true);
    m_PeakRotWork.SetSize(3, H, true);
    m_CosTable.SetSize(1, N, false);
    m_PeakPhase.SetSize(1, H, true);
    m_Peaks.SetSize(1, H, true);
    m_BinPeak.SetSize(1, H, true);
    m_PeakWork.SetSize(1, H, true);

    // This builds the cosine table of period N - 1 for the Hamming windows. Both m_Work rows serve
    // as scratch and are cleared afterwards.
    float* pfAngle = m_Work.m_ppT[0];
    const float fStep = N > 1 ? k2Pi / static_cast<float>(N - 1) : 0.0f;
    for (int n = 0; n < N; ++n)
        pfAngle[n] = static_cast<float>(n) * fStep;
    bvkfVecSinCos(m_Work.m_ppT[1], m_CosTable.m_ppT[0], pfAngle, N);
    bvkfVecZero(m_Work.m_ppT[0], P);
    bvkfVecZero(m_Work.m_ppT[1], P);

    m_pFFT.Reset(new CFFT(P));
    m_fCurrentStretch = fStretch;
    return 0;
}

void CPhaseVocoderV3lito::ResetState()
{
    const int N = m_iFFTSize, P = m_iFFTLength, H = P / 2;
    m_iHalfSize = N / 2;
    // Hop sizes go to zero, so the next SetHopSizes call with nonzero hops passes its early return
    // and rebuilds the windows, the normalisation and the expected advance.
    m_iCurSynHop = m_iAnaHop = m_iSynHop = 0;
    m_iUpperBin = H;
    m_bTwoStage = false;
    m_iHopCount = m_iNumPeaks = m_iStepPhase = m_iLastStepPhase = 0;
    m_iLastSynHop = 0;
    m_fCurrentStretch = 0.0f;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        bvkfVecZero(m_InputHistory.m_ppT[c], 2 * N);
        bvkfVecZero(m_Spectrum.m_ppT[c], P + 1);
        bvkfVecZero(m_OutputAccu.m_ppT[c], 2 * N);
        bvkfVecZero(m_AnaPhase.m_ppT[c], H + 1);
        bvkfVecZero(m_SynPhase.m_ppT[c], H + 1);
        bvkfVecZero(m_Magnitude.m_ppT[c], H + 1);
    }
    for (int d = 0; d < 32; ++d)
        bvkfVecZero(m_MagnitudeHistory.m_ppT[d], H + 1);
    bvkfVecZero(m_OutSpectrum.m_ppT[0], P);
    for (int k = 0; k < H; ++k)
    {
        m_PeakState.m_ppT[0][k] = kBvkTransientNone;
        m_Peaks.m_ppT[0][k] = m_BinPeak.m_ppT[0][k] = m_PeakWork.m_ppT[0][k] = 0;
    }
    for (CTBuffer<float>* pBuf : {&m_RefAnaPhase, &m_RefSynPhase, &m_CurPhase, &m_PeakFlux, &m_PeakRotation,
                                  &m_PeakRotCos, &m_PeakRotSin, &m_PhaseAdvance, &m_PeakPhase})
        bvkfVecZero(pBuf->m_ppT[0], pBuf->m_iNumFrames);
    for (int r = 0; r < 3; ++r)
        bvkfVecZero(m_PeakRotWork.m_ppT[r], H);
    bvkfVecZero(m_Work.m_ppT[0], P);
    bvkfVecZero(m_Work.m_ppT[1], P);
}

// Stores per position the inverse of the summed window products that steady-state frames leave at
// n. N = 1024 and Hs = 256 give K = 4, and n = 100 sums p(100), p(356), p(612) and p(868). Beyond
// N / 2 it stores p(n) / S instead.
void CPhaseVocoderV3lito::ComputeNormWindow(int N, int iSynHop)
{
    const float* pfAna = m_AnaWindow.m_ppT[0];
    const float* pfSyn = m_SynWindow.m_ppT[0];
    float* pfNorm = m_NormWindow.m_ppT[0];
    const int Hs = std::max(iSynHop, 1);
    const int K = static_cast<int>(static_cast<double>(N) / Hs + 0.5);
    auto p = [&](int n) { return static_cast<double>(pfAna[n]) * static_cast<double>(pfSyn[n]); };
    for (int n = 0; n < N; ++n)
    {
        if (K >= 1)
        {
            // The steady-state sum of the overlapping frames' products at position n. A frame
            // m hops back covers n only while n + m Hs is inside it (position N is not).
            double S = p(n);
            for (int m = 1; m <= K; ++m)
                if (n < N - m * Hs)
                    S += p(n + m * Hs);
            if (n <= N / 2)
                pfNorm[n] = static_cast<float>(1.0 / S);
            else
                pfNorm[n] = S < 1e-6 ? 1.0f : static_cast<float>(p(n) / S);
        }
        else
            pfNorm[n] = n <= N / 2 ? static_cast<float>(1.0 / p(n)) : 1.0f;
    }
}

// N = 1024, Hs = 256 and n = 100 sum the products at positions 356, 612 and 868.
void CPhaseVocoderV3lito::PendingWindowSum(float* pfSum, int N, int iSynHop) const
{
    // After a hop's output has been taken, position n holds the frames that started m >= 1 hops
    // earlier, each weighted by its window product at n + m Hs.
    const float* pfAna = m_AnaWindow.m_ppT[0];
    const float* pfSyn = m_SynWindow.m_ppT[0];
    const int Hs = std::max(iSynHop, 1);
    for (int n = 0; n < N; ++n)
    {
        double S = 0.0;
        for (int i = n + Hs; i < N; i += Hs)
            S += static_cast<double>(pfAna[i]) * pfSyn[i];
        pfSum[n] = static_cast<float>(S);
    }
}

// Returns at once when neither hop changes. Otherwise it refreshes the expected advance, may
// rebuild the analysis window, copies it to the synthesis window, recomputes the normalisation and
// rescales pending output, then stores the new sizes.
void CPhaseVocoderV3lito::SetHopSizes(int iFFTSize, int iAnaHop, int iSynHop, float fStretch)
{
    if (iSynHop == m_iSynHop && iAnaHop == m_iAnaHop)
        return;
    const int N = m_iFFTSize, P = m_iFFTLength;
    if (iAnaHop != m_iAnaHop)
    {
        float* e = m_ExpectedAdvance.m_ppT[0];
        // e[k] = 2 pi k Ha / P, the per-hop advance of bin k's centre. P = 1024 and Ha = 256 give
        // e[1] = pi / 2.
        const float fStep = k2Pi * static_cast<float>(iAnaHop) / static_cast<float>(P);
        for (int k = 0; k < P; ++k)
            e[k] = static_cast<float>(k) * fStep;
    }
    // Overlap already in the accumulator, per position, under the hops and windows in effect.
    const bool bRescale = m_iHopCount != 0 && m_iSynHop > 0;
    // This is measured before the windows change, because the pending sum depends on the window
    // and hop in effect.
    if (bRescale)
        PendingWindowSum(m_Work.m_ppT[1], N, m_iSynHop);

    const float fAlpha = m_fCurrentStretch;
    // The window is kept only when the new stretch and the current one lie on the same side of
    // 1.5. Otherwise it becomes squared Hamming below 1.5 and cubed Hamming at or above it. A
    // current stretch of zero, as after a reset, always rebuilds it.
    const bool bKeep = fStretch >= 1.5f ? fAlpha >= 1.5f : (fAlpha > 0.0f && fAlpha < 1.5f);
    const float* c = m_CosTable.m_ppT[0];
    float* pfAna = m_AnaWindow.m_ppT[0];
    if (!bKeep)
    {
        const bool bCube = fStretch >= 1.5f;
        for (int n = 0; n < N; ++n)
        {
            const float h = Hamming(c[n]);
            pfAna[n] = bCube ? h * h * h : h * h;
        }
    }
    std::memcpy(m_SynWindow.m_ppT[0], pfAna, sizeof(float) * static_cast<size_t>(N));
    ComputeNormWindow(N, iSynHop);

    if (bRescale)
    {
        // The pending output is rescaled to the overlap that frames at the new spacing would have
        // left, so that the new steady-state normalisation applies to it as well.
        const float* pfOld = m_Work.m_ppT[1];
        float* pfNew = m_Work.m_ppT[0];
        PendingWindowSum(pfNew, N, iSynHop);
        for (int n = 0; n < N; ++n)
            pfNew[n] = pfOld[n] > 1e-9f ? pfNew[n] / pfOld[n] : 1.0f;
        for (int ch = 0; ch < m_iNumChannels; ++ch)
            bvkfVecMul(m_OutputAccu.m_ppT[ch], pfNew, N);
    }
    m_iSynHop = m_iCurSynHop = iSynHop;
    m_iAnaHop = iAnaHop;
    m_iFFTSize = iFFTSize;
    m_fStretch = fStretch;
    // Before the first hop, the current stretch follows the requested one.
    if (m_iHopCount == 0)
        m_fCurrentStretch = fStretch;
}

int CPhaseVocoderV3lito::SetUpperBin(int iBin)
{
    m_iUpperBin = std::max(0, std::min(m_iFFTLength / 2, iBin));
    return m_iUpperBin;
}

// A nonnegative step selects channel iStep / 5 and phase iStep % 5. For example, step 7 is channel
// 1, phase 2, which only updates the phase markers. Step -(c + 1) only slides channel c's input
// history, and steps at or below -512 change only the markers. Channels beyond the count are
// ignored, and every call returns the current synthesis hop.
int CPhaseVocoderV3lito::ProcessStep(float** ppfIn, float** ppfOut, int iStep)
{
    if (iStep < 0)
    {
        if (iStep <= -512)
        {
            m_iStepPhase = -512;
            m_iLastStepPhase = 512;
            return m_iCurSynHop;
        }
        m_iStepPhase = 0;
        const int c = -iStep - 1;
        if (c < m_iNumChannels)
            Phase0(ppfIn, c, true);
        // A last phase of 512 means a phase 3 step directly after priming does not classify
        // transients.
        m_iLastStepPhase = 512;
        return m_iCurSynHop;
    }
    const int c = iStep / 5;
    const int p = iStep % 5;
    if (c >= m_iNumChannels)
        return m_iCurSynHop;
    m_iStepPhase = p;
    switch (p)
    {
    case 0:
        Phase0(ppfIn, c, false);
        break;
    case 1:
        Phase1(c);
        break;
    case 2:
        if (c == 0)
        {
            m_iNumPeaks = PickPeaks();
            ++m_iHopCount;
        }
        break;
    case 3:
        Phase3(c);
        break;
    default:
        Phase4(ppfOut, c);
        break;
    }
    m_iLastStepPhase = p;
    return m_iCurSynHop;
}

void CPhaseVocoderV3lito::Phase0(float** ppfIn, int c, bool bPrimeOnly)
{
    const int N = m_iFFTSize, P = m_iFFTLength, Ha = m_iAnaHop;
    float* x = m_InputHistory.m_ppT[c];
    // The history slides by Ha, and min(Ha, N) new samples are appended at its end.
    const int iKeep = std::max(N - Ha, 0);
    std::memmove(x, x + Ha, sizeof(float) * static_cast<size_t>(iKeep));
    std::memcpy(x + iKeep, ppfIn[c], sizeof(float) * static_cast<size_t>(N - iKeep));
    if (bPrimeOnly)
        return;
    float* work = m_Work.m_ppT[0];
    if (P > N)
        bvkfVecZero(work, P);
    const float* w = m_AnaWindow.m_ppT[0];
    const int N2 = N / 2;
    // In the zero-phase layout, the window's second half goes to the front of the P-sample buffer
    // and its first half to the end, with zeros between when P > N. The spectrum is then scaled by
    // 1 / P.
    for (int j = 0; j < N2; ++j)
    {
        work[j] = x[N2 + j] * w[N2 + j];
        work[P - N2 + j] = x[j] * w[j];
    }
    float* pfSpec = m_Spectrum.m_ppT[c];
    m_pFFT->Forward(pfSpec, work);
    bvkfVecMulScalar(pfSpec, P, 1.0f / static_cast<float>(P));
}

void CPhaseVocoderV3lito::Phase1(int c)
{
    const int P = m_iFFTLength, H = P / 2;
    const float* pfSpec = m_Spectrum.m_ppT[c];
    float* pfPhase = m_CurPhase.m_ppT[0];
    float* M = m_Magnitude.m_ppT[c];
    bvkfSpecPhase(pfPhase, pfSpec, H);
    bvkfSpecMagnitude(M, pfSpec, H);
    // DC and Nyquist come from the packed real slots. Their magnitudes are halved here, and Phase3
    // doubles them back when it rebuilds those slots.
    const float fDC = pfSpec[bvkfRealIndex(0, H)];
    const float fNyq = pfSpec[bvkfImagIndex(0, H)];
    M[0] = 0.5f * std::fabs(fDC);
    M[H] = 0.5f * std::fabs(fNyq);
    if (c == 0)
    {
        const float* pfPrev = m_AnaPhase.m_ppT[0];
        const float* e = m_ExpectedAdvance.m_ppT[0];
        float* a = m_PhaseAdvance.m_ppT[0];
        float* pfDev = m_PeakPhase.m_ppT[0];
        // The advance is the expected advance plus the deviation wrapped into (-pi, pi].
        // m_PeakPhase serves as scratch here and is overwritten in Phase3.
        for (int k = 0; k < H; ++k)
            pfDev[k] = pfPhase[k] - pfPrev[k] - e[k];
        bvkfVecWrapPhase(a, pfDev, H);
        bvkfVecAdd(a, e, H);
        a[0] = 0.0f;
        // The oldest row buffer is reused as the newest one. Only the pointers shift, so the only
        // data copied is this hop's magnitudes.
        float** ppRows = m_MagnitudeHistory.m_ppT;
        float* pfOldest = ppRows[31];
        std::memmove(ppRows + 1, ppRows, sizeof(float*) * 31);
        ppRows[0] = pfOldest;
        std::memcpy(pfOldest, M, sizeof(float) * static_cast<size_t>(H + 1));
    }
    // DC and Nyquist phases are 0 or pi, depending on the sign of their real value.
    pfPhase[0] = fDC >= 0.0f ? 0.0f : kPi;
    pfPhase[H] = fNyq >= 0.0f ? 0.0f : kPi;
    std::memcpy(m_AnaPhase.m_ppT[c], pfPhase, sizeof(float) * static_cast<size_t>(H + 1));
}

// Channel 0 computes one rotation per peak from the previous synthesis phase and stores its phases
// as the reference. The other channels apply channel 0's reference rotation to the same peaks.
// Every bin from 1 below U is then rotated by its governing peak's rotation.
void CPhaseVocoderV3lito::Phase3(int c)
{
    const int P = m_iFFTLength, H = P / 2, U = m_iUpperBin;
    float* out = m_OutSpectrum.m_ppT[0];
    const int n = m_iNumPeaks;
    const int* piPeaks = m_Peaks.m_ppT[0];
    float* pfRotBin = m_PeakRotation.m_ppT[0];
    float* pfCosBin = m_PeakRotCos.m_ppT[0];
    float* pfSinBin = m_PeakRotSin.m_ppT[0];
    float* pfRot = m_PeakRotWork.m_ppT[0];
    float* pfSin = m_PeakRotWork.m_ppT[1];
    float* pfCos = m_PeakRotWork.m_ppT[2];
    m_bClassifiedThisStep = false;

    if (n != 0)
    {
        if (c == 0)
        {
            // Transients are classified only when the previous step had a lower phase, so
            // repeating phase 3 for channel 0 does not classify again.
            if (m_iLastStepPhase < m_iStepPhase)
            {
                ClassifyTransients();
                m_bClassifiedThisStep = true;
            }
            BvkTransientState_t* pState = m_PeakState.m_ppT[0];
            const float* phs = m_SynPhase.m_ppT[0];
            const float* pha = m_AnaPhase.m_ppT[0];
            const float* a = m_PhaseAdvance.m_ppT[0];
            const float* e = m_ExpectedAdvance.m_ppT[0];
            float* psi = m_PeakPhase.m_ppT[0];
            const float fAlpha = AdvanceFactor();
            for (int i = 0; i < n; ++i)
            {
                const int b = piPeaks[i];
                // An onset classified this step resets the peak's phase, because phs + e plus the
                // wrapped remainder equals the analysis phase modulo 2 pi. Otherwise the synthesis
                // phase advances by the scaled measured advance, and a leftover onset mark is
                // cleared.
                if (pState[b] == kBvkTransientOnset && m_bClassifiedThisStep)
                    psi[i] = phs[b] + e[b] + WrapPhase(pha[b] - phs[b] - e[b]);
                else
                {
                    psi[i] = phs[b] + fAlpha * a[b];
                    if (pState[b] == kBvkTransientOnset)
                        pState[b] = kBvkTransientNone;
                }
            }
            // The rotation is the wrapped target phase minus the analysis phase, and it is applied
            // to the peak's whole region.
            bvkfVecWrapPhase(pfRot, psi, n);
            for (int i = 0; i < n; ++i)
                pfRot[i] -= pha[piPeaks[i]];
        }
        else
        {
            // The rotation that channel 0's bin received.
            const float* pfRefSyn = m_RefSynPhase.m_ppT[0];
            const float* pfRefAna = m_RefAnaPhase.m_ppT[0];
            for (int i = 0; i < n; ++i)
                pfRot[i] = pfRefSyn[piPeaks[i]] - pfRefAna[piPeaks[i]];
        }
        bvkfVecSinCos(pfSin, pfCos, pfRot, n);
        for (int i = 0; i < n; ++i)
        {
            const int b = piPeaks[i];
            pfRotBin[b] = pfRot[i];
            pfCosBin[b] = pfCos[i];
            pfSinBin[b] = pfSin[i];
        }

        float* phs = m_SynPhase.m_ppT[c];
        // The previous synthesis phase was read above. It is now replaced by this hop's analysis
        // phase plus the rotation.
        std::memcpy(phs, m_AnaPhase.m_ppT[c], sizeof(float) * static_cast<size_t>(H + 1));
        bvkfVecZero(out, P);
        const float* X = m_Spectrum.m_ppT[c];
        const float* M = m_Magnitude.m_ppT[c];
        const int* piMap = m_BinPeak.m_ppT[0];
        const SpecLayout_t L = GetLayout(H);
        for (int k = 1; k < U; ++k)
        {
            const int p = piMap[k];
            phs[k] += pfRotBin[p];
            const int iRe = L.iReStep * k;
            const int iIm = L.iImBase + iRe;
            // This multiplies the bin by cos + i sin of its peak's rotation.
            const float xr = X[iRe], xi = X[iIm], co = pfCosBin[p], si = pfSinBin[p];
            out[iRe] = xr * co - xi * si;
            out[iIm] = xr * si + xi * co;
        }
        // DC and Nyquist are real: each is twice its halved magnitude times the cosine of its
        // phase.
        out[bvkfRealIndex(0, H)] = 2.0f * M[0] * std::cos(phs[0]);
        out[bvkfImagIndex(0, H)] = 2.0f * M[H] * std::cos(phs[H]);
    }
    else
        bvkfVecZero(out, P);

    // These are stored even when there are no peaks, so that other channels read this hop's
    // channel 0 phases.
    if (c == 0)
    {
        std::memcpy(m_RefAnaPhase.m_ppT[0], m_AnaPhase.m_ppT[0], sizeof(float) * static_cast<size_t>(H + 1));
        std::memcpy(m_RefSynPhase.m_ppT[0], m_SynPhase.m_ppT[0], sizeof(float) * static_cast<size_t>(H + 1));
    }
    m_fCurrentStretch = m_fStretch;
}

void CPhaseVocoderV3lito::Phase4(float** ppfOut, int c)
{
    const int N = m_iFFTSize, P = m_iFFTLength, N2 = N / 2, Hs = m_iCurSynHop;
    float* y = m_OutSpectrum.m_ppT[0];
    // At unit stretch outside two-stage mode, the unrotated analysis spectrum is inverted and the
    // rotated one goes unused.
    const bool bTransparent = m_fCurrentStretch == 1.0f && !m_bTwoStage;
    m_pFFT->Inverse(y, bTransparent ? m_Spectrum.m_ppT[c] : y);
    float* acc = m_OutputAccu.m_ppT[c];
    const float* ws = m_SynWindow.m_ppT[0];
    // The overlap-add undoes the zero-phase layout. The first min(Hs, N) samples are then
    // normalised, Hs of them are output, and the accumulator shifts left by Hs.
    for (int j = 0; j < N2; ++j)
    {
        acc[j] += y[P - N2 + j] * ws[j];
        acc[N2 + j] += y[j] * ws[N2 + j];
    }
    bvkfVecMul(acc, m_NormWindow.m_ppT[0], std::min(Hs, N));
    std::memcpy(ppfOut[c], acc, sizeof(float) * static_cast<size_t>(Hs));
    ShiftLeft(acc, N, Hs);
    if (c == m_iNumChannels - 1)
        m_iLastSynHop = Hs;
}

// Same selection as the V3 vocoder, but without last hop's transients. Fixed points need a
// strictly positive offset before them, and the assignment walk steps back one peak per bin.
int CPhaseVocoderV3lito::PickPeaks()
{
    const int U = m_iUpperBin, P = m_iFFTLength, H = P / 2, s = BandWidth(), Ha = m_iAnaHop;
    int* piPeaks = m_Peaks.m_ppT[0];
    int* piRes = m_PeakWork.m_ppT[0];
    int* piMap = m_BinPeak.m_ppT[0];
    const float* a = m_PhaseAdvance.m_ppT[0];
    const float* M = m_Magnitude.m_ppT[0];

    piRes[0] = 1;
    if (m_bTwoStage)
    {
        for (int k = 0; k < U; ++k)
            piPeaks[k] = piMap[k] = k;
        return U;
    }
    if (U < 1)
        return 0;

    const float fScale = static_cast<float>(P) / (static_cast<float>(Ha) * 6.2831855f);
    for (int k = 0; k < U; ++k)
    {
        const int m = static_cast<int>(std::floor(a[k] * fScale + 0.5f));
        piMap[k] = m < 1 ? k : (m >= H ? H - 1 : m);
    }

    // Candidates: the lowest band, then fixed points of the reassignment. The offset before bin s
    // counts as zero, so bin s itself is not a fixed-point candidate.
    int* piCand = piPeaks;
    int n = 0;
    if (P >= 512)
        for (int k = 1; k < std::min(s, U); ++k)
            piCand[n++] = k;
    int iPrev = 0;
    for (int k = s; k < U; ++k)
    {
        const int d = piMap[k] - k;
        if (d <= 0 && iPrev > 0)
            piCand[n++] = k;
        iPrev = d;
    }

    int iCount;
    if (n == 0)
    {
        piPeaks[0] = U - 1;
        iCount = 1;
    }
    else
    {
        int r = 0;
        while (r < n && piCand[r] < P / 64)
        {
            piRes[r] = piCand[r];
            ++r;
        }
        int i = r;
        if (r == 0)
            r = i = 1;
        if (i == 1)
        {
            if (n > 1 && (n < 3 || M[piCand[2]] <= M[piCand[1]] || M[piCand[0]] > M[piCand[1]]))
                piRes[r++] = piCand[1];
            i = 2;
        }
        if (i < n && piCand[i] < P / 8)
        {
            const int iCur0 = piCand[i];
            const int iPrevCand = piCand[i - 1];
            int b = std::max(iCur0, 1);
            while (b > 0 && std::abs(piMap[b] - iCur0) < std::abs(piMap[b] - iPrevCand))
                --b;
            int lo = b + 1;
            while (i < n && piCand[i] < P / 8)
            {
                const int iCur = piCand[i];
                const int c = std::max(iCur, 1);
                const bool bHasNext = i + 1 < n;
                const int nx = bHasNext ? piCand[i + 1] : 0;
                int hi;
                for (int e = c;; ++e)
                {
                    if (e >= H - 1 || (bHasNext && std::abs(piMap[e] - iCur) >= std::abs(piMap[e] - nx)))
                    {
                        hi = std::min(e - 1, U - 2);
                        break;
                    }
                    if (e >= U - 2)
                    {
                        hi = U - 2;
                        break;
                    }
                }
                hi = std::max(hi, 0);
                if (M[c] >= M[std::min(lo, H)] && M[c] >= M[hi])
                    piRes[r++] = c;
                lo = hi + 1;
                ++i;
            }
        }
        for (i = std::max(i, 1); i < n && piCand[i] < U; ++i)
        {
            const int c = piCand[i];
            const bool bNextLower = i + 1 >= n || M[piCand[i + 1]] <= M[c];
            if (bNextLower && M[piCand[i - 1]] <= M[c])
                piRes[r++] = c;
        }
        // U - 1 closes the list after the last selected peak, never in its place.
        if (r == 0)
            iCount = n;
        else
        {
            std::copy(piRes, piRes + r, piPeaks);
            iCount = r;
        }
        if (piPeaks[iCount - 1] != U - 1)
        {
            if (iCount < H)
                piPeaks[iCount++] = U - 1;
            else
                piPeaks[iCount - 1] = U - 1;
        }
    }

    int i = 1;
    for (int k = 0; k < U; ++k)
    {
        const int t = piMap[k];
        for (;;)
        {
            if (i >= iCount || piPeaks[i] == 0 || std::abs(t - piPeaks[i - 1]) <= std::abs(t - piPeaks[i]))
            {
                piMap[k] = piPeaks[i - 1];
                break;
            }
            ++i;
        }
        // For example, i = 5 becomes 4; index 1 is the floor.
        i = std::max(i - 1, 1);
    }
    return iCount;
}

// Compares each peak region's magnitudes against the frame min((N / Ha) / 4, 2) hops back; N =
// 2048 and Ha = 256 give row 2. A flux above 1 marks the peak as an onset, except in the quiet
// hops.
void CPhaseVocoderV3lito::ClassifyTransients()
{
    const int N = m_iFFTSize, P = m_iFFTLength, H = P / 2, Ha = m_iAnaHop;
    const int* piPeaks = m_Peaks.m_ppT[0];
    const int* piMap = m_BinPeak.m_ppT[0];
    const float* M = m_Magnitude.m_ppT[0];
    BvkTransientState_t* pState = m_PeakState.m_ppT[0];
    float* pfFlux = m_PeakFlux.m_ppT[0];
    const int n = m_iNumPeaks;

    pState[0] = kBvkTransientNone;
    const int d = std::min((N / Ha) / 4, 2);
    const float* O = m_MagnitudeHistory.m_ppT[std::max(d, 0)];
    int j = 0;
    for (int i = 0; i < n; ++i)
    {
        const int b = piPeaks[i];
        float F = 0.0f, Eold = 1e-24f;
        while (j < H && piMap[j] <= b)
        {
            const float diff = M[j] - O[j];
            const float sq = diff * diff;
            if (sq > 1e-14f)
                F += sq;
            Eold += O[j] * O[j];
            ++j;
        }
        pfFlux[i] = F / Eold;
    }
    // Right after a reset the comparison frames are still empty: no onsets for a few hops.
    const bool bQuiet = m_iHopCount >= 2 && m_iHopCount <= (N / 8) / Ha;
    // N = 2048 and Ha = 128 give (N / 8) / Ha = 2, so only hop 2 is quiet.
    for (int i = 0; i < n; ++i)
        pState[piPeaks[i]] = (!bQuiet && pfFlux[i] > 1.0f) ? kBvkTransientOnset : kBvkTransientNone;
}
