#include "PhaseVocoderV3lito.h"

#include "PhaseVocoderCommon.h"

#include <algorithm>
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
    const int P = FFTLengthFor(N);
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
    m_MagnitudeHistory.SetSize(32, H + 1, true);
    m_OutSpectrum.SetSize(1, P, true);
    m_PeakState.SetSize(1, H, true);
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

    BuildCosTable(m_CosTable.m_ppT[0], m_Work.m_ppT[1], m_Work.m_ppT[0], N);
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
    for (CTBuffer<float>* pBuf :
         {&m_CurPhase, &m_PeakFlux, &m_PeakRotation, &m_PeakRotCos, &m_PeakRotSin, &m_PhaseAdvance, &m_PeakPhase})
        bvkfVecZero(pBuf->m_ppT[0], pBuf->m_iNumFrames);
    for (int r = 0; r < 3; ++r)
        bvkfVecZero(m_PeakRotWork.m_ppT[r], H);
    bvkfVecZero(m_Work.m_ppT[0], P);
    bvkfVecZero(m_Work.m_ppT[1], P);
}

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

void CPhaseVocoderV3lito::SetHopSizes(int iFFTSize, int iAnaHop, int iSynHop, float fStretch)
{
    if (iSynHop == m_iSynHop && iAnaHop == m_iAnaHop)
        return;
    const int N = m_iFFTSize;
    if (iAnaHop != m_iAnaHop)
        BuildExpectedAdvance(m_ExpectedAdvance.m_ppT[0], iAnaHop, m_iFFTLength);
    // Overlap already in the accumulator, per position, under the hops and windows in effect.
    const bool bRescale = m_iHopCount != 0 && m_iSynHop > 0;
    if (bRescale)
        PendingWindowSum(m_Work.m_ppT[1], N, m_iSynHop);

    const float fAlpha = m_fCurrentStretch;
    const bool bKeep = fStretch >= 1.5f ? fAlpha >= 1.5f : (fAlpha > 0.0f && fAlpha < 1.5f);
    float* pfAna = m_AnaWindow.m_ppT[0];
    // Hamming squared, cubed from 1.5 on; analysis and synthesis alike, never the plain Hamming.
    if (!bKeep)
        BuildHammingPower(pfAna, m_CosTable.m_ppT[0], N, fStretch >= 1.5f ? 3 : 2);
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
    if (m_iHopCount == 0)
        m_fCurrentStretch = fStretch;
}

int CPhaseVocoderV3lito::SetUpperBin(int iBin)
{
    m_iUpperBin = ClampUpperBin(iBin, m_iFFTLength);
    return m_iUpperBin;
}

int CPhaseVocoderV3lito::ProcessStep(float** ppfIn, float** ppfOut, int iStep)
{
    RunStep(
        iStep, m_iNumChannels, m_iStepPhase, m_iLastStepPhase, [&](int c) { Phase0(ppfIn, c, true); },
        [&](int c, int p)
        {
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
        });
    return m_iCurSynHop;
}

void CPhaseVocoderV3lito::Phase0(float** ppfIn, int c, bool bPrimeOnly)
{
    const int N = m_iFFTSize;
    float* x = m_InputHistory.m_ppT[c];
    PushInput(x, ppfIn[c], N, m_iAnaHop);
    if (bPrimeOnly)
        return;
    // No time-weighted spectrum: onsets are told by the spectral change alone.
    AnalyseFrame(m_Spectrum.m_ppT[c], m_Work.m_ppT[0], x, m_AnaWindow.m_ppT[0], N, m_iFFTLength,
                 *m_pFFT.Get());
}

void CPhaseVocoderV3lito::Phase1(int c)
{
    const ReferenceAnalysis_t ref{m_PhaseAdvance.m_ppT[0], m_PeakPhase.m_ppT[0], m_ExpectedAdvance.m_ppT[0],
                                  m_MagnitudeHistory.m_ppT};
    AnalyseBins(m_AnaPhase.m_ppT[c], m_Magnitude.m_ppT[c], m_CurPhase.m_ppT[0], m_Spectrum.m_ppT[c],
                m_iFFTLength / 2, c == 0 ? &ref : nullptr);
}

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
    m_bClassifiedThisStep = false;

    if (n != 0)
    {
        // Channel 0 works out each peak's rotation; every other channel takes the same rotation of
        // the same peak (a peak's own bin may be governed by a neighbouring peak, so channel 0's
        // phases at that bin would give the neighbour's rotation instead).
        if (c == 0)
        {
            if (m_iLastStepPhase < m_iStepPhase)
            {
                ClassifyTransients();
                m_bClassifiedThisStep = true;
            }
            PeakRotations(pfRot, m_PeakPhase.m_ppT[0], m_PeakState.m_ppT[0], piPeaks, n, m_SynPhase.m_ppT[0],
                          m_AnaPhase.m_ppT[0], m_PhaseAdvance.m_ppT[0], m_ExpectedAdvance.m_ppT[0],
                          AdvanceFactor(m_iLastSynHop, m_iAnaHop, m_fCurrentStretch), m_bClassifiedThisStep);
            RotationsToBins(pfRotBin, pfCosBin, pfSinBin, pfRot, m_PeakRotWork.m_ppT[1], m_PeakRotWork.m_ppT[2],
                            piPeaks, n);
        }

        float* phs = m_SynPhase.m_ppT[c];
        std::memcpy(phs, m_AnaPhase.m_ppT[c], sizeof(float) * static_cast<size_t>(H + 1));
        bvkfVecZero(out, P);
        const float* X = m_Spectrum.m_ppT[c];
        const float* M = m_Magnitude.m_ppT[c];
        const int* piMap = m_BinPeak.m_ppT[0];
        const SpecLayout_t L = GetLayout(H);
        // Every bin takes its peak's rotation, whatever the peak's state: no hold, offset or gain.
        for (int k = 1; k < U; ++k)
        {
            const int p = piMap[k];
            phs[k] += pfRotBin[p];
            const int iRe = L.iReStep * k;
            const int iIm = L.iImBase + iRe;
            const float xr = X[iRe], xi = X[iIm], co = pfCosBin[p], si = pfSinBin[p];
            out[iRe] = xr * co - xi * si;
            out[iIm] = xr * si + xi * co;
        }
        SynthesiseEdgeBins(out, M, phs, H);
    }
    else
        bvkfVecZero(out, P);

    m_fCurrentStretch = m_fStretch;
}

void CPhaseVocoderV3lito::Phase4(float** ppfOut, int c)
{
    const int N = m_iFFTSize, Hs = m_iCurSynHop;
    float* y = m_OutSpectrum.m_ppT[0];
    // Transparent whenever the factor in effect is exactly 1 (outside two-stage mode).
    const bool bTransparent = m_fCurrentStretch == 1.0f && !m_bTwoStage;
    m_pFFT->Inverse(y, bTransparent ? m_Spectrum.m_ppT[c] : y);
    float* acc = m_OutputAccu.m_ppT[c];
    OverlapAdd(acc, y, m_SynWindow.m_ppT[0], N, m_iFFTLength);
    // The precomputed steady-state normalisation, not a running window sum.
    bvkfVecMul(acc, m_NormWindow.m_ppT[0], std::min(Hs, N));
    TakeHop(ppfOut[c], acc, N, Hs);
    if (c == m_iNumChannels - 1)
        m_iLastSynHop = Hs;
}

int CPhaseVocoderV3lito::PickPeaks()
{
    // No candidate by last hop's state, and the offset before bin s counts as zero, so bin s
    // itself is not a fixed-point candidate; the assignment restarts one list position back.
    const PeakRules_t rules{BandWidth(m_iFFTLength), 1};
    return pvcommon::PickPeaks({m_PhaseAdvance.m_ppT[0], m_Magnitude.m_ppT[0], m_Peaks.m_ppT[0],
                                m_PeakWork.m_ppT[0], m_BinPeak.m_ppT[0], m_iUpperBin, m_iFFTLength, m_iAnaHop,
                                m_bTwoStage},
                               rules, [](int) { return false; });
}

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
            AddSpectralChange(M[j], O[j], F, Eold);
            ++j;
        }
        pfFlux[i] = F / Eold;
    }
    // Right after a reset the comparison frames are still empty: no onsets for a few hops.
    const bool bQuiet = m_iHopCount >= 2 && m_iHopCount <= (N / 8) / Ha;
    for (int i = 0; i < n; ++i)
        pState[piPeaks[i]] = (!bQuiet && pfFlux[i] > 1.0f) ? kBvkTransientOnset : kBvkTransientNone;
}
