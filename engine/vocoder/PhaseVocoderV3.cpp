/*
 * Time-stretches multichannel audio with a phase vocoder. Each analysis hop of input is windowed
 * and transformed, and its spectral peaks are advanced in phase over the synthesis hop. The result
 * is inverse-transformed and overlap-added into output hops whose length may differ. Init sizes
 * every buffer and must come first; SetHopSizes rebuilds the windows, the expected advance and the
 * normalisation when the hops change. ProcessStep drives one hop in numbered phases per channel,
 * and channel 0 computes the shared peak, onset and mask state that the other channels reuse. An
 * optional second input is framed and windowed alongside and mixed in through complementary
 * spectral masks.
 */
#include "PhaseVocoderV3.h"

#include "PhaseVocoderCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace pvcommon;

namespace
{
// Smallest positive normal float; it seeds the window sum in StartWindowSum so the first gains
// never divide by zero.
constexpr float kSmallestNormal = 1.1754944e-38f;
} // namespace

CPhaseVocoderV3::CPhaseVocoderV3()
{
    bvkfInit(-1);
}

CPhaseVocoderV3::~CPhaseVocoderV3() = default;

// Sizes every buffer from the frame length N and the transform length P = FFTLengthFor(N). Per-bin
// arrays hold H = P/2 bins plus one, and history and accumulators hold two frames. Always returns
// 0. The stretch stays 0 while the tables are built and becomes fStretch only at the end.
int CPhaseVocoderV3::Init(int iFFTSize, int iAnaHop, int iSynHop, int iNumChannels, float fStretch)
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
    m_iUpperBin = m_iSplitBin = H;
    m_bTwoStage = m_bOption = m_bSecondInput = false;
    m_iHopCount = 0;
    m_iStepPhase = 0;
    m_bSyncEnabled = true;

    // Per-channel rows come first, then rows shared by all channels.
    const int Nc = iNumChannels;
    m_InputHistory.SetSize(Nc, 2 * N, true);
    m_Spectrum.SetSize(Nc, P + 1, true);
    m_SecondInputFrame.SetSize(Nc, N, true);
    m_OutputAccu.SetSize(Nc, 2 * N, true);
    m_AnaPhase.SetSize(Nc, H + 1, true);
    m_SynPhase.SetSize(Nc, H + 1, true);
    m_HeldMagnitude.SetSize(Nc, H + 1, true);
    m_SecondInputAccu.SetSize(Nc, 2 * N, true);
    m_Magnitude.SetSize(Nc, H + 1, true);
    m_MagnitudeHistory.SetSize(32, H + 1, true);
    m_OutSpectrum.SetSize(1, P, true);
    m_PeakState.SetSize(1, H, true);
    m_BinState.SetSize(1, H, true);
    m_CurPhase.SetSize(1, H + 1, true);
    m_PeakFlux.SetSize(1, H, true);
    m_Centroid.SetSize(1, H, true);
    m_PeakRotation.SetSize(1, H, true);
    m_PeakRotCos.SetSize(1, H, true);
    m_PeakRotSin.SetSize(1, H, true);
    m_PhaseAdvance.SetSize(1, H, true);
    m_TimeWeighted.SetSize(1, P, true);
    m_PeakEnergy.SetSize(1, H, true);
    m_Work.SetSize(2, P, true);
    m_ExpectedAdvance.SetSize(1, P, true);
    m_AnaWindow.SetSize(1, N, true);
    m_SynWindow.SetSize(1, N, true);
    m_ProductWindow.SetSize(1, N, true);
    m_Norm.SetSize(2, N, true);
    m_PeakRotWork.SetSize(3, H, true);
    m_CosTable.SetSize(1, N, true);
    m_PeakPhase.SetSize(1, H, true);
    m_SecondInputWindow.SetSize(1, P, true);
    m_PassMask.SetSize(1, P, true);
    m_VocoderMask.SetSize(1, P, true);
    m_TimeRamp.SetSize(1, P, true);
    m_Peaks.SetSize(1, H, true);
    m_BinPeak.SetSize(1, H, true);
    m_PeakWork.SetSize(1, H, true);

    // The cosine table must exist before any window is built, since BuildWindows reads it.
    BuildCosTable(m_CosTable.m_ppT[0], m_Work.m_ppT[1], m_Work.m_ppT[0], N);

    m_pFFT.Reset(new CFFT(P));

    // Ramp over the transform length: n = 0 gives -1, n = P/2 gives 0, and n = P-1 gives 1 - 2/P.
    float* pfRamp = m_TimeRamp.m_ppT[0];
    for (int n = 0; n < P; ++n)
        pfRamp[n] = static_cast<float>(n) * (2.0f / static_cast<float>(P)) - 1.0f;

    // The lower half mirrors the upper one, so the upper half is built first.
    BuildSecondInputUpperHalf(iSynHop);
    BuildSecondInputLowerHalf(iSynHop);
    m_fCurrentStretch = fStretch;
    return 0;
}

// Returns to the state before any hops were set. All hops become 0, so the next SetHopSizes sees
// changed hops and rebuilds the windows, the advances and the normalisation. Buffer sizes and the
// FFT stay as Init made them.
void CPhaseVocoderV3::ResetState()
{
    const int N = m_iFFTSize, P = m_iFFTLength, H = P / 2;
    m_iHalfSize = N / 2;
    m_iCurSynHop = m_iAnaHop = m_iSynHop = 0;
    m_iUpperBin = m_iSplitBin = H;
    m_iHopCount = m_iNumPeaks = m_iStepPhase = m_iLastStepPhase = 0;
    m_iLastSynHop = 0;
    m_bSyncEnabled = true;
    m_iSyncPosition = m_iSyncOffset = 0;
    m_iTransientOffset = 0;
    m_bTwoStage = m_bOption = m_bSecondInput = false;
    m_bTransparent = true;
    m_iNormCountdown = 0;
    m_fCurrentStretch = 0.0f;

    for (int c = 0; c < m_iNumChannels; ++c)
    {
        bvkfVecZero(m_InputHistory.m_ppT[c], 2 * N);
        bvkfVecZero(m_SecondInputFrame.m_ppT[c], N);
        bvkfVecZero(m_OutputAccu.m_ppT[c], 2 * N);
        bvkfVecZero(m_AnaPhase.m_ppT[c], H + 1);
        bvkfVecZero(m_SynPhase.m_ppT[c], H + 1);
        bvkfVecZero(m_HeldMagnitude.m_ppT[c], H + 1);
        bvkfVecZero(m_SecondInputAccu.m_ppT[c], 2 * N);
    }
    bvkfVecZero(m_Norm.m_ppT[0], N);
    // Seeds the running window sum with the tiny floor only, as for factor 1.
    StartWindowSum(0, false);

    for (int k = 0; k < H; ++k)
    {
        m_PeakState.m_ppT[0][k] = kBvkTransientNone;
        m_BinState.m_ppT[0][k] = kBvkTransientNone;
    }
    for (int d = 0; d < 32; ++d)
        bvkfVecZero(m_MagnitudeHistory.m_ppT[d], H + 1);

    // With h = 0 both halves of the second-input window are zeroed.
    BuildSecondInputUpperHalf(0);
    BuildSecondInputLowerHalf(0);

    for (int k = 0; k < H; ++k)
        m_Peaks.m_ppT[0][k] = m_BinPeak.m_ppT[0][k] = m_PeakWork.m_ppT[0][k] = 0;
}

// Reduces a position to its offset from the nearest analysis-hop grid point, in [-Ha/2, Ha - 1 -
// Ha/2]. Example: iPos = 300 and Ha = 256 give (300 + 128) % 256 = 172, minus 128, so 44. A
// negative remainder is clamped to 0, which gives -Ha/2.
int CPhaseVocoderV3::SyncOffsetFor(int iPos, int iAnaHop) const
{
    // No hop yet (before the first SetHopSizes): there is no grid to reduce to.
    if (iAnaHop <= 0)
        return 0;
    const int iHalfHop = iAnaHop / 2;
    return std::max((iPos + iHalfHop) % iAnaHop, 0) - iHalfHop;
}

// Builds the analysis, synthesis and product windows for hop iAnaHop and stretch f. It runs before
// m_iAnaHop and the stretch are updated, so the old hop and the current stretch decide whether old
// windows are kept. Branches that write nothing leave a window as it stands; only the product
// window is always rebuilt.
void CPhaseVocoderV3::BuildWindows(int iAnaHop, float f)
{
    const int N = m_iFFTSize;
    const float fAlpha = m_fCurrentStretch;
    const float* c = m_CosTable.m_ppT[0];
    float* pfAna = m_AnaWindow.m_ppT[0];
    float* pfSyn = m_SynWindow.m_ppT[0];

    const bool bPlain = iAnaHop > N / 8;
    if (bPlain)
        BuildHammingPower(pfAna, c, N, 1);
    else
    {
        // Keeps the previous narrow window when the old hop was also small and the old and new
        // stretch lie on the same side of 1.5.
        const bool bKeep = m_iAnaHop < N / 4 &&
                           ((f < 1.5f && fAlpha > 0.0f && fAlpha < 1.5f) || (f >= 1.5f && fAlpha >= 1.5f));
        // Narrower windows for small analysis hops: h^4 below 1.5, h^3 above.
        if (!bKeep)
            BuildHammingPower(pfAna, c, N, f < 1.5f ? 4 : 3);
    }

    // At f >= 0.75 synthesis uses the analysis window; it is copied only when the current stretch
    // is below 0.75, as after ResetState, where it is 0.
    if (f >= 0.75f)
    {
        if (!(fAlpha >= 0.75f))
            std::memcpy(pfSyn, pfAna, sizeof(float) * static_cast<size_t>(N));
    }
    else if (!((fAlpha > 0.0f && fAlpha < 1.0f) || N < 2))
    {
        // Strong compression: a window that rises steeply (Hann^10) and falls slowly (Hann^3)
        // keeps onsets from smearing backwards.
        const int iHalf = std::max(N / 2, 1);
        for (int n = 0; n < iHalf; ++n)
        {
            const float g = 0.5f - 0.5f * c[n];
            float w = g;
            bool bZero = false;
            // Raises g to the tenth power by nine multiplications. Once a partial power falls
            // below 1e-20 the sample is set to zero instead.
            for (int p = 2; p <= 10; ++p)
            {
                w *= g;
                if (w < 1e-20f)
                {
                    bZero = true;
                    break;
                }
            }
            pfSyn[n] = bZero ? 0.0f : w;
            // The mirrored sample gets g cubed, so the falling half decays more gently than the
            // rising half climbs.
            pfSyn[N - 1 - n] = g * g * g;
        }
    }

    // The product window is what overlapping frames add up to in the normalisation sum of Phase4.
    float* pfProd = m_ProductWindow.m_ppT[0];
    for (int n = 0; n < N; ++n)
        pfProd[n] = pfAna[n] * pfSyn[n];
}

// With unchanged hops it returns the analysis hop at once and clears transparency only when the
// stored stretch is not 1. With changed hops it rebuilds the expected advance (only for a new
// analysis hop) and then the windows, while the old members are still in place. It returns the
// synchronisation offset for the new analysis hop.
int CPhaseVocoderV3::SetHopSizes(int iFFTSize, int iAnaHop, int iSynHop, float fStretch)
{
    if (iSynHop == m_iSynHop && iAnaHop == m_iAnaHop)
    {
        if (m_fStretch != 1.0f)
            m_bTransparent = false;
        return m_iAnaHop;
    }
    const int N = m_iFFTSize;
    if (iAnaHop != m_iAnaHop)
        BuildExpectedAdvance(m_ExpectedAdvance.m_ppT[0], iAnaHop, m_iFFTLength);
    BuildWindows(iAnaHop, fStretch);
    // Phase4 lowers this count by each synthesis hop, and the gain follows the window sum until it
    // reaches -N/2 or below.
    m_iNormCountdown = N / 2 + iSynHop;
    // Before the first frame the window sum still holds nothing: it starts again for these hops.
    if (m_iHopCount == 0)
        StartWindowSum(iSynHop, fStretch != 1.0f);
    // Only the upper half of the second-input window follows the new hop here; Phase4 rebuilds the
    // lower half once the countdown reaches N/2.
    if (m_bOption)
        BuildSecondInputUpperHalf(iSynHop);
    m_iSynHop = m_iCurSynHop = iSynHop;
    m_iAnaHop = iAnaHop;
    m_iFFTSize = iFFTSize;
    m_fStretch = fStretch;

    // Gain of onset bins: how much of the window's falling half one synthesis hop covers. The hop
    // sum stops at the window's end when the synthesis hop exceeds half a frame.
    const float* pfAna = m_AnaWindow.m_ppT[0];
    const int iHalf = std::max(N / 2, 1);
    const int iHopEnd = std::min(iSynHop, iHalf);
    float fAll = 0.0f, fHop = 0.0f;
    for (int k = 0; k < iHalf && N / 2 + k < N; ++k)
    {
        fAll += pfAna[N / 2 + k];
        if (k < iHopEnd)
            fHop += pfAna[N / 2 + k];
    }
    // Ratio of the whole falling half to its first Hs samples, capped at 4. For example, a flat
    // half of 512 samples with Hs = 256 gives 2, and a first hop that sums to zero gives 4.
    m_fTransientGain = fHop > 0.0f ? std::min(4.0f, fAll / fHop) : 4.0f;

    m_iSyncOffset = SyncOffsetFor(m_iSyncPosition, iAnaHop);
    // Before the first hop the new stretch takes effect at once; later, Phase3 adopts it at the
    // end of the next step.
    if (m_iHopCount == 0)
        m_fCurrentStretch = fStretch;
    if (fStretch != 1.0f)
        m_bTransparent = false;
    return m_iSyncOffset;
}

// Fills the second row of m_Norm, the running sum that Phase4 divides by.
void CPhaseVocoderV3::StartWindowSum(int iSynHop, bool bAsIfRunning)
{
    const int N = m_iFFTSize, Hs = iSynHop;
    float* pfSum = m_Norm.m_ppT[1];
    if (!bAsIfRunning || Hs <= 0)
    {
        // Only the frames of the stream count: at factor 1 their overlap-add divided by their own
        // sum is the input itself, from the first sample on. The sum starts above zero so that
        // nothing divides by zero before the first frame.
        for (int n = 0; n < N; ++n)
            pfSum[n] = kSmallestNormal;
        return;
    }
    // Away from factor 1 the first frames hold sound smeared from the silence before the stream;
    // divided by the few windows that overlap them they swell far above the input. The sum
    // starts as if frames of silence had run before the stream, as it stands before any frame
    // mid-stream: the start is then normalised like an onset after silence. Position n holds the
    // windows of the frames 1, 2, ... hops earlier, pw[n + m Hs], added oldest first as the running
    // sum adds them; they have all moved out by the time the gain settles, so the settled gain is
    // the one it has always been.
    const float* pw = m_ProductWindow.m_ppT[0];
    // Runs from the top down so that pfSum[n + Hs] is final before it is read. Example with N = 8
    // and Hs = 2: positions 7 and 6 get 0, 5 gets pw[7], 4 gets pw[6], and 3 gets pw[5] + pw[7].
    for (int n = N - 1; n >= 0; --n)
        pfSum[n] = n + Hs < N ? pfSum[n + Hs] + pw[n + Hs] : 0.0f;
}

// Phase3 synthesises and marks only the bins below this clamped limit.
int CPhaseVocoderV3::SetUpperBin(int iBin)
{
    m_iUpperBin = ClampUpperBin(iBin, m_iFFTLength);
    return m_iUpperBin;
}

// Enabling two-stage mode turns transparent pass-through off; disabling it does not turn it back
// on.
void CPhaseVocoderV3::SetTwoStage(bool b)
{
    m_bTwoStage = b;
    if (b)
        m_bTransparent = false;
}

// The sync position is reduced against the current analysis hop at once; Phase0 then moves it back
// by one hop per frame.
int CPhaseVocoderV3::SetSyncPosition(int iPos, bool bEnable)
{
    m_iSyncPosition = iPos;
    m_bSyncEnabled = bEnable;
    m_iSyncOffset = SyncOffsetFor(iPos, m_iAnaHop);
    return m_iSyncOffset;
}

// Runs one step of the per-channel phases through RunStep and passes it the step counters. The
// second input is used only when a buffer is given and the mode flag is set. Returns the synthesis
// hop in effect.
int CPhaseVocoderV3::ProcessStep(float** ppfIn, float** ppfIn2, float** ppfOut, int iStep)
{
    const bool bSecondInput = ppfIn2 != nullptr && m_bSecondInput;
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
                Phase1(ppfIn2, c, bSecondInput);
                break;
            case 2:
                // Peak picking is shared by all channels, so it runs once, on channel 0, and
                // counts the hop; Phase3 treats a count of 1 as the first hop.
                if (c == 0)
                {
                    m_iNumPeaks = PickPeaks();
                    ++m_iHopCount;
                }
                break;
            case 3:
                Phase3(c, bSecondInput);
                break;
            default:
                Phase4(ppfOut, c, bSecondInput);
                break;
            }
        });
    return m_iCurSynHop;
}

// Pushes the newest analysis hop into the channel's two-frame history, which is all a priming step
// does. Otherwise the frame is windowed and transformed into the channel's spectrum.
void CPhaseVocoderV3::Phase0(float** ppfIn, int c, bool bPrimeOnly)
{
    const int N = m_iFFTSize, P = m_iFFTLength, H = P / 2, Ha = m_iAnaHop;
    float* x = m_InputHistory.m_ppT[c];
    PushInput(x, ppfIn[c], N, Ha);
    // Counted on channel 0 only, the sync position moves one hop earlier per frame and stops once
    // it reaches -N/2 or below.
    if (c == 0 && m_iSyncPosition > -N / 2)
        m_iSyncPosition -= Ha;
    if (bPrimeOnly)
        return;

    float* work = m_Work.m_ppT[0];
    float* pfSpec = m_Spectrum.m_ppT[c];
    AnalyseFrame(pfSpec, work, x, m_AnaWindow.m_ppT[0], N, P, *m_pFFT.Get());
    if (c != 0)
        return;

    // Channel 0 also yields the time-weighted cross products for the onset decisions.
    const int N2 = N / 2;
    const float fScale = 1.0f / static_cast<float>(P);
    float* pfFrame = m_Work.m_ppT[1];
    // Keeps an unweighted copy of the windowed frame in the second work row before the first row
    // is weighted in place.
    std::memcpy(pfFrame, work, sizeof(float) * static_cast<size_t>(N));
    const float* r = m_TimeRamp.m_ppT[0];
    // Weights each half of the frame with the opposite half of the ramp: the first N/2 samples get
    // ramp values from the middle up, and the second N/2 get values from -1 up.
    for (int j = 0; j < N2; ++j)
    {
        work[j] *= r[N2 + j];
        work[N2 + j] *= r[j];
    }
    float* tw = m_TimeWeighted.m_ppT[0];
    m_pFFT->Forward(tw, work);
    bvkfVecMulScalar(tw, P, fScale);
    // Element-wise product with the frame's own spectrum. Adding the real and imaginary products
    // below gives, per bin, the real part of the weighted spectrum times the conjugate of the
    // plain one.
    bvkfVecMul(tw, pfSpec, P);
    const SpecLayout_t L = GetLayout(H);
    // Packs the per-bin results into tw[1..H-1]; slot 0 keeps its product.
    for (int k = 1; k < H; ++k)
    {
        const int iRe = L.iReStep * k;
        tw[k] = tw[iRe] + tw[L.iImBase + iRe];
    }
}

void CPhaseVocoderV3::Phase1(float** ppfIn2, int c, bool bSecondInput)
{
    const int P = m_iFFTLength, H = P / 2;
    const ReferenceAnalysis_t ref{m_PhaseAdvance.m_ppT[0], m_PeakPhase.m_ppT[0], m_ExpectedAdvance.m_ppT[0],
                                  m_MagnitudeHistory.m_ppT};
    // Only channel 0 passes the reference arrays: phase advance, peak phases, expected advance and
    // magnitude history.
    AnalyseBins(m_AnaPhase.m_ppT[c], m_Magnitude.m_ppT[c], m_CurPhase.m_ppT[0], m_Spectrum.m_ppT[c], H,
                c == 0 ? &ref : nullptr);

    if (bSecondInput)
    {
        const int N = m_iFFTSize, Hs = m_iSynHop;
        // Channel 0 resets the masks for this step. The second input passes only in bin 0's two
        // slots, and the vocoded spectrum passes everywhere until Phase3 marks bins.
        if (c == 0)
        {
            float* pfPass = m_PassMask.m_ppT[0];
            bvkfVecZero(pfPass, P);
            pfPass[bvkfRealIndex(0, H)] = 1.0f;
            pfPass[bvkfImagIndex(0, H)] = 1.0f;
            float* pfVoc = m_VocoderMask.m_ppT[0];
            for (int i = 0; i < P; ++i)
                pfVoc[i] = 1.0f;
        }
        // The newest second-input hop goes to the frame's centre; it never runs past the frame.
        float* pfFrame = m_SecondInputFrame.m_ppT[c];
        // Fills at most the upper half of the frame: for example, Hs = 256 with N = 1024 copies
        // 256 samples to positions 512..767.
        const int iCopy = std::max(0, std::min(Hs, N - N / 2));
        std::memcpy(pfFrame + N / 2, ppfIn2[c], sizeof(float) * static_cast<size_t>(iCopy));
        float* work = m_Work.m_ppT[0];
        bvkfVecZero(work, P);
        // Zero-pads the frame to the transform length before windowing, the transform and the 1/P
        // scaling; the result stays in the first work row for Phase3 and Phase4.
        std::memcpy(work, pfFrame, sizeof(float) * static_cast<size_t>(N));
        bvkfVecMul(work, m_SecondInputWindow.m_ppT[0], P);
        m_pFFT->Forward(work, work);
        bvkfVecMulScalar(work, P, 1.0f / static_cast<float>(P));
    }
}

// Builds the synthesis spectrum of channel c from per-bin transient states. Peak rotations are
// computed once on channel 0 and reused by the other channels. Transients are classified only when
// there are peaks and the step counter has moved on since the last step.
void CPhaseVocoderV3::Phase3(int c, bool bSecondInput)
{
    const int N = m_iFFTSize, P = m_iFFTLength, H = P / 2, U = m_iUpperBin;
    const float fAlpha = m_fCurrentStretch;
    m_bClassifiedThisStep = false;
    if (c == 0 && m_iNumPeaks != 0 && m_iLastStepPhase < m_iStepPhase)
    {
        ClassifyTransients();
        m_bClassifiedThisStep = true;
    }
    int o;
    // On the first hop any onset offset is dropped, so onsets are synthesised without a time
    // shift.
    if (m_iHopCount == 1)
    {
        m_iTransientOffset = 0;
        o = 0;
    }
    else
        o = m_iTransientOffset;

    float* out = m_OutSpectrum.m_ppT[0];
    const bool bMark = c == 0 && bSecondInput && m_bOption;
    int iMarked = 0;
    const SpecLayout_t L = GetLayout(H);
    float* pfPass = m_PassMask.m_ppT[0];
    float* pfVoc = m_VocoderMask.m_ppT[0];
    BvkTransientState_t* pPeakState = m_PeakState.m_ppT[0];

    if (m_iNumPeaks == 0)
        bvkfVecZero(out, P);
    else
    {
        if (c == 0)
        {
            // New phases of the peaks: advance at the measured frequency over the synthesis hop,
            // or, for fresh onsets, restart from the analysis phase.
            const int* piPeaks = m_Peaks.m_ppT[0];
            const int n = m_iNumPeaks;
            float* pfRot = m_PeakRotWork.m_ppT[0];
            // Reads channel 0's synthesis phases from the previous step; they are overwritten just
            // below, so this call must come first.
            PeakRotations(pfRot, m_PeakPhase.m_ppT[0], pPeakState, piPeaks, n, m_SynPhase.m_ppT[0],
                          m_AnaPhase.m_ppT[0], m_PhaseAdvance.m_ppT[0], m_ExpectedAdvance.m_ppT[0],
                          AdvanceFactor(m_iLastSynHop, m_iAnaHop, m_fCurrentStretch), m_bClassifiedThisStep);
            RotationsToBins(m_PeakRotation.m_ppT[0], m_PeakRotCos.m_ppT[0], m_PeakRotSin.m_ppT[0], pfRot,
                            m_PeakRotWork.m_ppT[1], m_PeakRotWork.m_ppT[2], piPeaks, n);
        }

        float* phs = m_SynPhase.m_ppT[c];
        std::memcpy(phs, m_AnaPhase.m_ppT[c], sizeof(float) * static_cast<size_t>(H + 1));
        bvkfVecZero(out, P);

        const float* X = m_Spectrum.m_ppT[c];
        const float* M = m_Magnitude.m_ppT[c];
        float* pfHeld = m_HeldMagnitude.m_ppT[c];
        const int* piMap = m_BinPeak.m_ppT[0];
        const BvkTransientState_t* pBinState = m_BinState.m_ppT[0];
        const float* pfRotBin = m_PeakRotation.m_ppT[0];
        const float* pfCosBin = m_PeakRotCos.m_ppT[0];
        const float* pfSinBin = m_PeakRotSin.m_ppT[0];
        const float* pfCent = m_Centroid.m_ppT[0];
        // fQ = o(1 - alpha) samples of time shift for onsets. For example, o = 64 and alpha = 2
        // give -64, and with N = 1024 bin k turns by k times -2π·64/1024 = -kπ/8.
        const float fQ = static_cast<float>(o) - fAlpha * static_cast<float>(o);
        const float fOnsetStep = k2Pi * fQ / static_cast<float>(N);
        const float* pw = m_ProductWindow.m_ppT[0];
        // The onset offset lies within an analysis hop of the centre (the synchronisation offset
        // within half a hop), which for hops of half a frame and more reaches past the window.
        const float fPwOnset = pw[std::min(std::max(N / 2 + o, 0), N - 1)];
        // The transient gain times the product window's centre value over its value at the onset
        // offset. That ratio is capped at 1.5 and is 1.5 when the window there is zero.
        const float fOnsetGain =
            m_fTransientGain * (fPwOnset > 0.0f ? std::min(1.5f, pw[N / 2] / fPwOnset) : 1.5f);
        const int iSplit = m_iSplitBin;

        for (int k = 1; k < U; ++k)
        {
            const int p = piMap[k];
            const BvkTransientState_t st = pPeakState[p];
            phs[k] += pfRotBin[p];
            const int iRe = L.iReStep * k;
            const int iIm = L.iImBase + iRe;
            // Steady or passed bins keep the analysed bin turned by their peak's rotation, a
            // complex multiply by cos + i sin. Their magnitude is held for later Ahead states
            // unless the bin was an onset on the last step.
            if (st == kBvkTransientNone || st == kBvkTransientPassed)
            {
                if (pBinState[k] != kBvkTransientOnset)
                    pfHeld[k] = M[k];
                const float xr = X[iRe], xi = X[iIm], co = pfCosBin[p], si = pfSinBin[p];
                out[iRe] = xr * co - xi * si;
                out[iIm] = xr * si + xi * co;
                // Marks the bin for the second input when it lies above the split, was not an
                // onset on the last step, has a peak centroid below 0.3 and is not passed. A
                // marked bin passes the second input and mutes the vocoded bin.
                if (bMark && k >= iSplit && pBinState[k] != kBvkTransientOnset && pfCent[p] < 0.3f &&
                    st != kBvkTransientPassed)
                {
                    ++iMarked;
                    pfPass[iRe] = pfPass[iIm] = 1.0f;
                    pfVoc[iRe] = pfVoc[iIm] = 0.0f;
                }
            }
            else if (st == kBvkTransientAhead)
            {
                // Ahead of an onset the bin plays the held magnitude at its synthesis phase.
                out[iRe] = pfHeld[k] * std::cos(phs[k]);
                out[iIm] = pfHeld[k] * std::sin(phs[k]);
            }
            else
            {
                // For the remaining states, a time shift gives the bin its current magnitude at
                // the shifted phase, and no shift rotates it like a steady bin. Either way it is
                // scaled by the onset gain.
                float re, im;
                if (fQ != 0.0f)
                {
                    phs[k] += static_cast<float>(k) * fOnsetStep;
                    re = M[k] * std::cos(phs[k]);
                    im = M[k] * std::sin(phs[k]);
                }
                else
                {
                    const float xr = X[iRe], xi = X[iIm], co = pfCosBin[p], si = pfSinBin[p];
                    re = xr * co - xi * si;
                    im = xr * si + xi * co;
                }
                out[iRe] = re * fOnsetGain;
                out[iIm] = im * fOnsetGain;
            }
        }
        SynthesiseEdgeBins(out, M, phs, H);
    }

    if (bMark)
    {
        // When most of the band above the split qualifies, the whole band switches.
        const int n = U - m_iSplitBin;
        // Example: 100 bins in the band with 80 marked leave 20/100 = 0.2 unmarked, below 0.25, so
        // all 100 switch.
        if (n > 0 && static_cast<float>(n - iMarked) / static_cast<float>(n) < 0.25f)
            for (int k = m_iSplitBin; k < U; ++k)
            {
                const int iRe = L.iReStep * k;
                // Bin 0 is reached only when the split is 0, and its imaginary slot then comes
                // from bvkfImagIndex.
                const int iIm = k == 0 ? bvkfImagIndex(0, H) : L.iImBase + iRe;
                pfPass[iRe] = pfPass[iIm] = 1.0f;
                pfVoc[iRe] = pfVoc[iIm] = 0.0f;
            }
    }

    // After the last channel, each bin takes its peak's state for the next step and the target
    // stretch takes effect. All channels of one step therefore use the same stretch.
    if (c == m_iNumChannels - 1)
    {
        const int* piMap = m_BinPeak.m_ppT[0];
        BvkTransientState_t* pBinState = m_BinState.m_ppT[0];
        for (int k = 1; k < U; ++k)
            pBinState[k] = pPeakState[piMap[k]];
        m_fCurrentStretch = m_fStretch;
    }

    // The second-input spectrum keeps only passed slots and the vocoded spectrum only unmuted
    // ones, so marked bins come from the second input alone.
    if (bSecondInput)
    {
        bvkfVecMul(m_Work.m_ppT[0], pfPass, P);
        bvkfVecMul(out, pfVoc, P);
    }
}

// Turns the synthesis spectrum of channel c into one output hop. It inverse-transforms,
// overlap-adds with the synthesis window, normalises, optionally mixes in the second input, and
// hands the hop to TakeHop.
void CPhaseVocoderV3::Phase4(float** ppfOut, int c, bool bSecondInput)
{
    const int N = m_iFFTSize, P = m_iFFTLength, N2 = N / 2, Hs = m_iCurSynHop;
    float* y = m_OutSpectrum.m_ppT[0];
    // In transparent mode the analysed spectrum is inverted instead, bypassing the phase
    // synthesis.
    m_pFFT->Inverse(y, m_bTransparent ? m_Spectrum.m_ppT[c] : y);

    float* acc = m_OutputAccu.m_ppT[c];
    OverlapAdd(acc, y, m_SynWindow.m_ppT[0], N, P);

    float* pfGain = m_Norm.m_ppT[0];
    // The gain is updated on channel 0 only and shared by all channels. With Hs = 256 and N = 2048
    // the countdown starts at 1280 and stops after 9 hops at -1024; the last gains then stay.
    if (c == 0 && m_iNormCountdown > -N2)
    {
        // Until it settles, the gain follows the running sum of the overlapping product windows.
        float* pfSum = m_Norm.m_ppT[1];
        bvkfVecAdd(pfSum, m_ProductWindow.m_ppT[0], N);
        const int iHop = std::min(Hs, N);
        for (int j = 0; j < iHop; ++j)
            pfGain[j] = 1.0f;
        // Floors the sum over the leaving hop at 1e-5 before dividing, so the gain stays finite.
        bvkfVecReplaceBelow(pfSum, iHop, 1e-5f, 1e-5f);
        bvkfVecDiv(pfGain, pfSum, iHop);
        ShiftLeft(pfSum, N, Hs);
        m_iNormCountdown -= Hs;
    }
    // Only the first Hs samples are scaled.
    bvkfVecMul(acc, pfGain, std::min(Hs, N));

    if (bSecondInput)
    {
        float* work = m_Work.m_ppT[0];
        m_pFFT->Inverse(work, work);
        bvkfVecMul(work, m_SecondInputWindow.m_ppT[0], P);
        float* pfSiAccu = m_SecondInputAccu.m_ppT[c];
        bvkfVecAdd(pfSiAccu, work, N);
        // The second input joins the output only outside transparent mode, but its accumulator and
        // frame advance either way.
        if (!m_bTransparent)
            bvkfVecAdd(acc, pfSiAccu, std::min(Hs, N));
        ShiftLeft(pfSiAccu, N, Hs);
        bvkfVecZero(pfSiAccu + N2, N - N2);
        float* pfFrame = m_SecondInputFrame.m_ppT[c];
        // Moves the frame's upper half down by Hs (to the start when Hs >= N/2) and clears the
        // upper half for the next hop.
        const int iDst = std::max(N2 - Hs, 0);
        std::memmove(pfFrame + iDst, pfFrame + N2, sizeof(float) * static_cast<size_t>(N - N2));
        bvkfVecZero(pfFrame + N2, N - N2);
    }

    TakeHop(ppfOut[c], acc, N, Hs);
    if (c == m_iNumChannels - 1)
        m_iLastSynHop = Hs;

    // Runs only when the countdown lands exactly on N/2, for example one hop after SetHopSizes
    // when the current hop equals the new one.
    if (c == m_iNumChannels - 1 && m_iNormCountdown == N2)
        BuildSecondInputLowerHalf(m_iSynHop);
}

// Writes a falling half-sine over h samples from the centre, w[P2 + h - 1 - j] = sin(jπ/(2h - 1));
// h = 4 gives sin(3π/7), sin(2π/7), sin(π/7), 0. Nothing changes once h reaches half the transform
// length.
void CPhaseVocoderV3::BuildSecondInputUpperHalf(int h)
{
    const int P = m_iFFTLength, P2 = P / 2;
    if (P2 - h <= 0)
        return;
    float* w = m_SecondInputWindow.m_ppT[0];
    bvkfVecZero(w + P2, P - P2);
    const float fDen = static_cast<float>(2 * h - 1);
    for (int j = 0; j < h; ++j)
        w[P2 + h - 1 - j] = std::sin(static_cast<float>(j) * kPi / fDen);
}

// Mirrors the upper half about the centre, so the upper half must already be built for the same h.
// With h = 4, positions P2-4..P2-1 get 0, sin(π/7), sin(2π/7), sin(3π/7).
void CPhaseVocoderV3::BuildSecondInputLowerHalf(int h)
{
    const int P = m_iFFTLength, P2 = P / 2;
    if (P2 - h <= 0)
        return;
    float* w = m_SecondInputWindow.m_ppT[0];
    bvkfVecZero(w, P2);
    for (int j = 0; j < h; ++j)
        w[P2 - h + j] = w[P2 + h - 1 - j];
}
