/*
 * Runs one core hop by hop. Init sizes the FIFOs and hop buffers from the core's limits. A start
 * (ProcessFirstBlock or ProcessFirstBlockEx) primes the core, and each later hop then goes
 * PushInputHop, GetNumSteps times ProcessStep, then CollectOutput, with m_InputHop serving as both
 * the core's input and its output. While a start-variant change is pending, hop output goes
 * through ApplyPendingSkip into m_OutputFifo and CollectOutput scales the hops back and
 * cross-fades. Position offsets turn core positions into input-frame positions for
 * GetInputPosition, GetPositions and SetTargetPositions.
 */
#include "FluxanoV3Direct.h"

#include "BvkError.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// Float sizes from the sizing formulas can get large for extreme minimum factors; saturate instead of
// overflowing, so the allocation fails cleanly.
int SaturatingInt(double d)
{
    // The negated test also sends NaN to 0. A minimum factor of 0 gives infinity, which the next
    // line clamps.
    if (!(d > 0.0))
        return 0;
    // Values at or above INT_MAX / 8 are clamped to that bound, so the cast never sees an
    // out-of-range double.
    return d >= static_cast<double>(INT_MAX / 8) ? INT_MAX / 8 : static_cast<int>(d);
}
} // namespace

CFluxanoV3Direct::CFluxanoV3Direct(CFluxanoCoreBase* pCore, int iNumChannels)
    : m_iNumChannels(iNumChannels), m_pCore(pCore)
{
}

CFluxanoV3Direct::~CFluxanoV3Direct()
{
    // The driver owns the core and deletes it even when Init was never called.
    delete m_pCore;
    m_pCore = nullptr;
}

int CFluxanoV3Direct::Init()
{
    if (m_pCore->Init() != 0)
        return kBvkMemError;
    // M, the core's largest input per call, bounds both input FIFOs.
    const int M = GetMaxNumInputFrames();
    // The staging FIFO holds one hop's output at a time: at least what a hop can produce.
    const float fMinFactor = m_pCore->GetMinFactor();
    // Example: a single-stage factor of 4, 512 input frames per hop and a minimum factor of 0.25
    // give 8192 frames. The output FIFO gets the larger of this and GetHopCapacity.
    const int iOutCapacity = SaturatingInt(
        static_cast<double>(m_pCore->GetMaxSingleStageFactor() *
                            static_cast<float>(m_pCore->GetNumInputFramesPerHop()) / fMinFactor));
    // Any FIFO that fails to initialise makes Init return kBvkMemError before the hop buffers are
    // sized.
    if (!m_InputFifo.Init(m_iNumChannels, M, 0, false) ||
        !m_SecondInputFifo.Init(m_iNumChannels, M, 0, false) ||
        !m_OutputFifo.Init(m_iNumChannels, std::max(iOutCapacity, GetHopCapacity()), 0, false))
        return kBvkMemError;
    // The core writes the hop's output into the same buffer, so it holds a hop of either.
    const int iHopFrames =
        std::max({M,
                  SaturatingInt(static_cast<double>(
                      fMinFactor * static_cast<float>(m_pCore->GetNumInputFramesPerHop()) * 1000.0f)),
                  GetHopCapacity()});
    // The hop buffer takes the largest of the three bounds computed above, since input and output
    // share it.
    m_InputHop.SetSize(m_iNumChannels, iHopFrames, true);
    // PushInputHopWithSecondInput reads one synthesis hop into this buffer.
    m_SecondInputHop.SetSize(m_iNumChannels, std::max(M, GetHopCapacity()), true);
    // ProcessFirstBlockEx limits the faded frames to a quarter of this one-frame buffer.
    m_CrossfadeBuffer.SetSize(m_iNumChannels, m_pCore->GetFFTSize(), true);
    // Runs last, because it reads the core's hop size and latency as they stand after the core's
    // Init.
    ResetState();
    return kBvkNoError;
}

void CFluxanoV3Direct::ResetState()
{
    m_InputFifo.Reset(false);
    m_OutputFifo.Reset(false);
    // A quarter of the analysis hop, e.g. 64 for a hop of 256. ProcessFirstBlockEx replaces it
    // with the resampled fade length.
    m_iCrossfadeLength = m_pCore->GetAnalysisHopSize() / 4;
    for (int c = 0; c < m_InputHop.m_iNumChannels; ++c)
        bvkfVecZero(m_InputHop.m_ppT[c], m_InputHop.m_iNumFrames);
    m_iOutputSkip = 0;
    m_iPendingPositionOffset = 0;
    m_iHopOutputFrames = 0;
    m_iPositionOffset = 0;
    m_iSkipAdjust = 0;
    // -1 together with m_bFlushStart means the first Flush call computes the frame budget.
    m_iFlushFramesLeft = -1;
    m_bFactorChangePending = false;
    m_bStarted = false;
    m_bSkipAdjustPending = false;
    m_bUseSecondInput = false;
    m_bFlushStart = true;
    m_fHopScale = 1.0f;
    m_iStartAnalysisHopSize = m_pCore->GetAnalysisHopSize();
    // Starts at minus the latency, so the position reaches 0 once the latency's worth of output
    // has been collected.
    m_iOutputPosition = -GetLatency();
}

int CFluxanoV3Direct::Reset()
{
    // The core is reset first because ResetState reads its hop sizes and latency.
    m_pCore->Reset();
    ResetState();
    return kBvkNoError;
}

void CFluxanoV3Direct::Exit()
{
    m_pCore->Exit();
}

bool CFluxanoV3Direct::ReadInputHop(int iNumFrames)
{
    // Every read lands at the start of m_InputHop and overwrites the previous hop.
    return m_InputFifo.Read(m_InputHop.m_ppT, iNumFrames);
}

int CFluxanoV3Direct::ProcessFirstBlock(float** ppfIn, int iNumInFrames, float** ppfOut)
{
    const int L = GetLatency();
    // A second call returns 0 and leaves all state unchanged.
    if (m_bStarted)
        return 0;
    const int P = GetNumPrimingFrames();
    const int H = m_pCore->GetNumInputFramesPerHop();
    // Example: 2048 priming frames and hops of 512 give n = 4. Three hops are pre-analysed, and
    // the fourth stays in the hop buffer for the first step.
    const int n = H > 0 ? P / H : 0;
    m_iStartAnalysisHopSize = m_pCore->GetAnalysisHopSize();
    m_iOutputPosition = -L;

    m_InputFifo.Write(ppfIn, iNumInFrames);
    for (int i = 0; i < n - 1; ++i)
        if (ReadInputHop(H))
            m_pCore->PreAnalyseHop(m_InputHop.m_ppT);
    ReadInputHop(H);
    m_InputFifo.Commit();

    const int iSteps = GetNumSteps();
    for (int i = 0; i < iSteps; ++i)
        ProcessStep();
    // Re-arms the flush budget computation.
    m_bFlushStart = true;
    // A null ppfOut runs the hop but collects nothing, so the output position stays put.
    const int R = ppfOut ? CollectOutput(ppfOut) : 0;

    // Counts GetInputPosition from the start of the input for the next output frame: the frames
    // still owed to the latency, converted to input frames, behind the analysis position.
    const float S = static_cast<float>(m_pCore->GetSynthesisHopSize());
    const float A = static_cast<float>(m_pCore->GetAnalysisHopSize());
    // Example: L 1024, R 256, S 256, inverse pitch 1, A 256, one stage and analysis position 0
    // give (-768 / 256) * 256 = -768 frames.
    const float fOffset = (static_cast<float>(-(L - R)) / (S * m_pCore->GetInversePitchFactor())) *
                              (A / static_cast<float>(m_pCore->GetNumStages())) -
                          static_cast<float>(m_pCore->GetAnalysisPosition());
    m_iPositionOffset = static_cast<int>(fOffset);
    m_bStarted = true;
    return R;
}

int CFluxanoV3Direct::ProcessFirstBlockEx(float** ppfIn, int iNumInFrames, float** ppfOut, int iVariant)
{
    if (m_bStarted)
        return 0;
    const int L = GetLatency();
    const int N = m_pCore->GetFFTSize();
    const int P = GetNumPrimingFrames();
    const int H0 = m_pCore->GetNumInputFramesPerHop();
    const int n = H0 > 0 ? P / H0 : 0;
    m_iStartAnalysisHopSize = m_pCore->GetAnalysisHopSize();

    m_InputFifo.Write(ppfIn, iNumInFrames);
    // Unlike the plain start, every priming hop is pre-analysed and no step runs here.
    for (int i = 0; i < n; ++i)
        if (ReadInputHop(H0))
            m_pCore->PreAnalyseHop(m_InputHop.m_ppT);
    m_InputFifo.Commit();

    const int S0 = m_pCore->GetSynthesisHopSize();
    const int A0 = m_pCore->GetAnalysisHopSize();
    const int X0 = m_iCrossfadeLength;
    float fRatio = 1.0f;
    // Only variant 2, or variant 0 on a single-stage core, scales the hops. Every other case keeps
    // the ratio at 1.
    if (iVariant == 2 || (iVariant == 0 && m_pCore->GetNumStages() == 1))
    {
        // The largest power of two by which the hops still fit half a frame.
        const int iAnalysisLimit = (iVariant == 0 && A0 <= S0) ? N / 4 : N / 2;
        auto fits = [&](float r)
        {
            const bool bAnalysis = static_cast<float>(A0) * r <= static_cast<float>(iAnalysisLimit);
            const bool bSynthesis = A0 > S0 ? static_cast<float>(X0) + static_cast<float>(S0) * r <= N / 2
                                            : static_cast<float>(S0) * r <= N / 2;
            return bAnalysis && bSynthesis;
        };
        fRatio = 2.0f;
        // Example: N 2048, A0 = S0 = 256, variant 2. Ratios 2 and 4 fit within 1024 and 8 does
        // not, so the loop stops at 8, halving gives 4, and the cap keeps 4. For variant 0 the
        // limit is 512, giving 2. If 2 already fails, the ratio becomes 1.
        while (fits(fRatio) && fRatio < 65536.0f)
            fRatio *= 2.0f;
        fRatio = std::min(fRatio * 0.5f, iVariant == 2 ? 4.0f : 2.0f);
        // Kept so that CollectOutput can scale the hops back by its inverse.
        m_fHopScale = fRatio;
        m_pCore->ScaleHopSizes(fRatio);
    }
    const int S = m_pCore->GetSynthesisHopSize();
    const int H = m_pCore->GetNumInputFramesPerHop();
    const int X = m_iCrossfadeLength;
    const float fPitch = m_pCore->GetPitchFactor();
    const float fStagefactor = m_pCore->GetInternalStretchFactor();

    // Routes hop output through ApplyPendingSkip and the cross-fade path, and makes both
    // SetFactors calls refuse until CollectOutput clears it.
    m_bFactorChangePending = true;
    // A negative skip counts the hop-output frames still to drop: here L - 2 of them.
    m_iOutputSkip = 2 - L;
    m_iSkipAdjust = 0;
    if (iVariant != 2 && fRatio != 1.0f && fStagefactor > 1.0f)
        m_iSkipAdjust = std::max(S - iNumInFrames + X, std::min(H, S - S0 + X));
    m_bFlushStart = true;
    m_bSkipAdjustPending = true;

    // The head of the caller's block passes through (resampled by the pitch) while the pipeline
    // fills; the frames after it are kept to fade out into the processed signal.
    const int iPass = std::max(0, std::min(S - m_iSkipAdjust, iNumInFrames));
    const int iFade = std::max(0, std::min({X, iNumInFrames - iPass, m_CrossfadeBuffer.m_iNumFrames / 4}));
    // The output FIFO serves as scratch to split the block into head and fade tail. It is reset
    // again below, so nothing stays queued.
    m_OutputFifo.Reset(false);
    m_OutputFifo.Write(ppfIn, iPass + iFade);
    m_OutputFifo.Read(m_InputHop.m_ppT, iPass);
    m_OutputFifo.Read(m_CrossfadeBuffer.m_ppT, iFade);
    m_OutputFifo.Commit();
    const int R1 = m_pCore->Resample(m_InputHop.m_ppT, iPass, ppfOut, fPitch);
    // The tail is resampled in place, and its resampled length becomes the cross-fade length.
    m_iCrossfadeLength = m_pCore->Resample(m_CrossfadeBuffer.m_ppT, iFade, m_CrossfadeBuffer.m_ppT, fPitch);
    m_iOutputPosition = R1;

    // Positions, as for the plain start, less the two frames dropped below.
    m_iSkipAdjust = static_cast<int>(static_cast<float>(m_iSkipAdjust) / fPitch);
    // The two dropped resampler frames, expressed in input frames.
    const float fDropped = 2.0f * fPitch / fStagefactor;
    const float fAnalysisPos = static_cast<float>(m_pCore->GetAnalysisPosition());
    const float fScaled =
        (static_cast<float>(-(L - R1)) / (static_cast<float>(S) * m_pCore->GetInversePitchFactor())) *
        (static_cast<float>(m_pCore->GetAnalysisHopSize()) / m_pCore->GetNumStages());
    const float fUnscaled =
        (static_cast<float>(-(L - R1)) / (static_cast<float>(S0) * m_pCore->GetInversePitchFactor())) *
        (static_cast<float>(A0) / m_pCore->GetNumStages());
    m_iPositionOffset = static_cast<int>(fScaled - fAnalysisPos - fDropped);
    // This offset, for the unscaled hops, takes over in ApplyPendingSkip once a hop's output
    // survives the skip.
    m_iPendingPositionOffset = static_cast<int>(fUnscaled - fAnalysisPos - fDropped);
    // Example: S0 256, scaled S 1024 and pitch 1 give 768 extra frames, which are added to the
    // adjustment and taken off the skip.
    const int iScaleSkip = static_cast<int>(static_cast<float>(S - S0) / fPitch);
    m_iSkipAdjust += iScaleSkip;
    m_iOutputSkip -= iScaleSkip;

    // The resampler's first two frames are dropped.
    int iOut = R1;
    // With fewer than two frames nothing is dropped, and R1 is returned.
    if (R1 >= 2)
    {
        iOut = R1 - 2;
        for (int c = 0; c < m_iNumChannels; ++c)
            std::memmove(ppfOut[c], ppfOut[c] + 2, sizeof(float) * static_cast<size_t>(iOut));
    }
    m_OutputFifo.Reset(false);
    m_bStarted = true;
    return iOut;
}

int CFluxanoV3Direct::GetInputFramesForHop(int iHop)
{
    if (m_bFactorChangePending)
    {
        // While more frames remain to skip than the cross-fade holds, no input is asked for.
        if (m_iOutputSkip > m_iCrossfadeLength)
            return 0;
        // Input for the hops that bring the output past the cross-fade.
        const float fSynth = static_cast<float>(m_pCore->GetCurrentSynthesisHopSize());
        const float fRatio = std::max(m_pCore->GetResampleFactor(), m_pCore->GetPitchFactor());
        const float fPerHop = fSynth / fRatio;
        // Guards the loop below, which would never end with a zero or NaN step.
        if (!(fPerHop > 0.0f))
            return 0;
        // Example: a skip 600 short of the fade and 256 frames per hop give x = -600, -344, -88,
        // 168. That counts three steps, each adding a hop's input when the core processes at that
        // step.
        double x = static_cast<double>(m_iOutputSkip - m_iCrossfadeLength);
        int iSum = 0;
        for (int j = 0; static_cast<int64_t>(x) <= 0; ++j)
        {
            if (m_pCore->IsProcessingStep(j))
                iSum += m_pCore->GetNumInputFramesPerHop();
            x += fPerHop;
        }
        return iSum;
    }
    if (!m_pCore->IsProcessingStep(iHop))
        return 0;
    return m_pCore->GetCurrentAnalysisHopSize();
}

int CFluxanoV3Direct::PushInputHop(float** ppfIn, int iNumFrames)
{
    // Pushing marks the driver as started, so GetNumPrimingFrames returns 0 from then on.
    m_bStarted = true;
    m_InputFifo.Write(ppfIn, iNumFrames);
    ReadInputHop(m_pCore->GetNumInputFramesPerHop());
    m_InputFifo.Commit();
    return kBvkNoError;
}

int CFluxanoV3Direct::PushInputHopWithSecondInput(float** ppfIn, float** ppfIn2, int iNumFrames)
{
    const int S = m_pCore->GetSynthesisHopSize();
    // One synthesis hop is taken whatever iNumFrames is. The flag stays set until ResetState.
    m_SecondInputFifo.Write(ppfIn2, S);
    m_SecondInputFifo.Read(m_SecondInputHop.m_ppT, S);
    m_SecondInputFifo.Commit();
    m_bUseSecondInput = true;
    return PushInputHop(ppfIn, iNumFrames);
}

bool CFluxanoV3Direct::QueueInput(float** ppfIn, int iNumFrames)
{
    // Zero or negative counts succeed without writing.
    if (iNumFrames <= 0)
        return true;
    // Input that would overflow the FIFO is refused whole, and nothing is written.
    if (m_InputFifo.GetNumFramesAvailable() + iNumFrames > m_InputFifo.GetCapacity())
        return false;
    m_InputFifo.Write(ppfIn, iNumFrames);
    return m_InputFifo.Commit();
}

int CFluxanoV3Direct::GetNumSteps()
{
    if (m_bFactorChangePending)
        return m_pCore->GetNumSteps(m_iCrossfadeLength - m_iOutputSkip);
    return m_pCore->GetNumSteps(0);
}

int CFluxanoV3Direct::ProcessStep()
{
    if (m_bFactorChangePending && m_bSkipAdjustPending)
    {
        // The adjustment is added only once, on the first step after the start variant.
        m_iOutputSkip += m_iSkipAdjust;
        m_bSkipAdjustPending = false;
    }
    // The core reads and writes m_InputHop in place.
    m_iHopOutputFrames = m_pCore->ProcessStepWithSecondInput(
        m_InputHop.m_ppT, m_bUseSecondInput ? m_SecondInputHop.m_ppT : nullptr, m_InputHop.m_ppT,
        m_pCore->GetNextStep());
    if (m_bFactorChangePending && m_iHopOutputFrames > 0)
        ApplyPendingSkip();
    return kBvkNoError;
}

void CFluxanoV3Direct::ApplyPendingSkip()
{
    const int R = m_iHopOutputFrames;
    const int s = m_iOutputSkip;
    m_iOutputSkip = s + R;
    // Example: a skip of -1000 and 256 frames leave -744, so the hop is discarded. A skip of -100
    // drops 100 frames and writes 156.
    if (s + R <= 0)
        m_iHopOutputFrames = 0;
    else
    {
        const int iDrop = s < 0 ? -s : 0;
        // The hop buffer's spare pointer array addresses the frames that are kept.
        float** ppf = m_InputHop.m_ppTWork;
        for (int c = 0; c < m_iNumChannels; ++c)
            ppf[c] = m_InputHop.m_ppT[c] + iDrop;
        m_OutputFifo.Write(ppf, R - iDrop);
        m_OutputFifo.Commit();
        // Counts everything queued so far, since the FIFO is read only in CollectOutput.
        m_iHopOutputFrames = m_OutputFifo.GetNumFramesAvailable();
        m_iPositionOffset = m_iPendingPositionOffset;
    }
    // The next hop's input, if already queued, is taken at once.
    const int H = m_pCore->GetNumInputFramesPerHop();
    // The next hop's input is taken only when step 0 processes and a full hop is queued.
    if (m_pCore->IsProcessingStep(0) && m_InputFifo.GetNumFramesAvailable() >= H)
        ReadInputHop(H);
}

int CFluxanoV3Direct::CollectOutput(float** ppfOut)
{
    if (m_bFactorChangePending)
    {
        if (m_fHopScale != 1.0f)
        {
            // Back to the hops of the factors.
            const int S1 = m_pCore->GetSynthesisHopSize();
            const int A1 = m_pCore->GetAnalysisHopSize();
            m_pCore->ScaleHopSizes(1.0f / m_fHopScale);
            const int S2 = m_pCore->GetSynthesisHopSize();
            const int A2 = m_pCore->GetAnalysisHopSize();
            // Example: S1 1024, S2 256 and pitch 1 drop 768 frames, capped at what is queued. The
            // offset moves by the analysis hop's change.
            const int iDrop = std::min(
                m_iHopOutputFrames,
                std::max(0, static_cast<int>(static_cast<float>(S1 - S2) / m_pCore->GetPitchFactor())));
            m_OutputFifo.Skip(iDrop);
            m_iHopOutputFrames -= iDrop;
            m_iPositionOffset += A2 - A1;
            m_fHopScale = 1.0f;
        }
        m_OutputFifo.Read(ppfOut, m_iHopOutputFrames);
        // Everything accumulated is read, then the FIFO is emptied, and from here on the plain
        // path applies.
        m_OutputFifo.Reset(false);
        m_bFactorChangePending = false;
        // Linear cross-fade from the passed-through signal into the processed one.
        const int n = std::min(m_iHopOutputFrames, m_iCrossfadeLength);
        for (int c = 0; c < m_iNumChannels && n > 0; ++c)
        {
            float* pfOut = ppfOut[c];
            const float* pfOld = m_CrossfadeBuffer.m_ppT[c];
            for (int t = 0; t < n; ++t)
                pfOut[t] = (pfOut[t] * static_cast<float>(t) + pfOld[t] * static_cast<float>(n - t)) /
                           static_cast<float>(n);
        }
        m_iOutputPosition += m_iHopOutputFrames;
        return m_iHopOutputFrames;
    }
    const int R = m_iHopOutputFrames;
    // The plain path's output is the hop buffer itself, copied unless the caller passed
    // m_InputHop's own pointers.
    if (R > 0 && ppfOut != m_InputHop.m_ppT)
        for (int c = 0; c < m_iNumChannels; ++c)
            std::memcpy(ppfOut[c], m_InputHop.m_ppT[c], sizeof(float) * static_cast<size_t>(R));
    m_iOutputPosition += R;
    return R;
}

int CFluxanoV3Direct::GetNumOutputFramesOfHop()
{
    if (m_bFactorChangePending)
    {
        const int S = m_pCore->GetSynthesisHopSize();
        // Predicts the frames left after CollectOutput's scale-back drop. Example: S 1024 at scale
        // 4 goes back to 256, losing 768 / pitch frames.
        const int iScaledBack = static_cast<int>(static_cast<float>(S) / m_fHopScale);
        return m_iHopOutputFrames -
               static_cast<int>(static_cast<float>(S - iScaledBack) / m_pCore->GetPitchFactor());
    }
    return m_iHopOutputFrames;
}

int CFluxanoV3Direct::ProcessHop(float** ppfIn, int iNumIn, float** ppfOut)
{
    PushInputHop(ppfIn, iNumIn);
    const int iSteps = GetNumSteps();
    for (int i = 0; i < iSteps; ++i)
        ProcessStep();
    return ppfOut ? CollectOutput(ppfOut) : 0;
}

int CFluxanoV3Direct::ProcessHopWithSecondInput(float** ppfIn, float** ppfIn2, int iNumIn, float** ppfOut)
{
    PushInputHopWithSecondInput(ppfIn, ppfIn2, iNumIn);
    const int iSteps = GetNumSteps();
    for (int i = 0; i < iSteps; ++i)
        ProcessStep();
    return ppfOut ? CollectOutput(ppfOut) : 0;
}

int CFluxanoV3Direct::SetFactorsAdjustStretch(float& rfStretch, float fPitch, bool bLockPosition)
{
    if (m_bFactorChangePending)
        return kBvkFactorsRefused;
    // The copy keeps the core from rewriting the fixed factor. The flag names the factor the core
    // may change.
    float fPitchCopy = fPitch;
    return m_pCore->SetFactors(&rfStretch, &fPitchCopy, false, bLockPosition);
}

int CFluxanoV3Direct::SetFactorsAdjustPitch(float fStretch, float& rfPitch, bool bLockPosition)
{
    if (m_bFactorChangePending)
        return kBvkFactorsRefused;
    float fStretchCopy = fStretch;
    return m_pCore->SetFactors(&fStretchCopy, &rfPitch, true, bLockPosition);
}

int CFluxanoV3Direct::Flush(float** ppfOut)
{
    if (m_bFlushStart)
    {
        const int N = m_pCore->GetFFTSize();
        const int S = std::max(1, m_pCore->GetSynthesisHopSize());
        const int A = m_pCore->GetAnalysisHopSize();
        // Example: N 2048, S 256, A 256 and 100 queued frames give (4 + 1) * 256 + 1024 + 100 =
        // 2404.
        m_iFlushFramesLeft = ((N / 2) / S + 1) * A + N / 2 + m_InputFifo.GetNumFramesAvailable();
        m_bFlushStart = false;
    }
    // Once the budget is below zero, every further call returns kBvkNotAvailable.
    if (m_iFlushFramesLeft < 0)
        return kBvkNotAvailable;
    const int k = GetInputFramesForHop(0);
    m_iFlushFramesLeft -= k;
    // The hop takes what real input is left and silence after it: a partial hop is padded, not
    // dropped.
    const int iHopFrames = std::min(std::max(k, m_pCore->GetNumInputFramesPerHop()), m_InputHop.m_iNumFrames);
    for (int c = 0; c < m_iNumChannels; ++c)
        bvkfVecZero(m_InputHop.m_ppT[c], iHopFrames);
    // The real frames overwrite the head of the zeroed span, and the rest stays silent.
    const int iReal = std::min(k, m_InputFifo.GetNumFramesAvailable());
    if (iReal > 0)
        ReadInputHop(iReal);
    const int iSteps = GetNumSteps();
    for (int i = 0; i < iSteps; ++i)
        ProcessStep();
    return CollectOutput(ppfOut);
}

int CFluxanoV3Direct::SetStereoInputMode(int iMode)
{
    m_pCore->SetStereoInputMode(iMode);
    return kBvkNoError;
}

int CFluxanoV3Direct::SetCutoffFrequency(float fFreqHz)
{
    m_pCore->SetCutoffFrequency(false, fFreqHz);
    return kBvkNoError;
}

int CFluxanoV3Direct::SetTwoStageMode(bool bEnable, bool bPreAnalysis)
{
    return m_pCore->SetTwoStageMode(bEnable, bPreAnalysis);
}

int CFluxanoV3Direct::GetPositions(int* piInPos, int* piOutPos)
{
    const int N = m_pCore->GetFFTSize();
    // Both positions are reported one FFT frame ahead and truncated to int. The output position is
    // also the return value.
    const int64_t iIn = m_pCore->GetAnalysisPosition() + m_iPositionOffset + N;
    const int64_t iOut = m_iOutputPosition + N;
    if (piInPos)
        *piInPos = static_cast<int>(iIn);
    if (piOutPos)
        *piOutPos = static_cast<int>(iOut);
    return static_cast<int>(iOut);
}

int CFluxanoV3Direct::SetTargetPositions(int iInPos, int iOutPos, float& rfPitch, bool bLockPosition)
{
    if (!m_bStarted)
        return kBvkInvalidState;
    // h is half a frame, and c is the current input centre. Both targets must lie at least h
    // ahead.
    const int64_t h = m_pCore->GetFFTSize() / 2;
    const int64_t c = m_pCore->GetAnalysisPosition() + h + m_iPositionOffset;
    const int64_t dIn = static_cast<int64_t>(iInPos) - c;
    if (dIn < h)
        return kBvkInvalidArgument;
    int64_t o = m_iOutputPosition + h;
    // An output lagging the input centre by exactly one frame is aligned to it.
    if (c - o == -1)
        o = c;
    const int64_t dOut = static_cast<int64_t>(iOutPos) - o;
    if (dOut < h)
        return kBvkInvalidArgument;

    // The stretch that covers the distance, refined for the core's hop grid: hops deliver whole
    // frames, so the frames they lose over the distance are made up by a slightly larger stretch.
    const float fPitch = rfPitch;
    // Starts from the plain ratio and refines it for up to 257 passes, stopping once it moves by
    // 0.001 or less.
    double s = static_cast<double>(dOut) / static_cast<double>(dIn);
    for (int i = 0; i < 257; ++i)
    {
        const float fProduct = static_cast<float>(s) * fPitch;
        const int n = m_pCore->GetNumStagesForFactor(fProduct);
        float fStage = fProduct / static_cast<float>(n);
        // The hop sizes for the trial factor are computed, then restored, so the core's state is
        // unchanged.
        const CFluxanoCoreBase::HopSizes_t kept = m_pCore->SaveHopSizes();
        m_pCore->CalcHopSizes(&fStage);
        const int A = m_pCore->GetAnalysisHopSize();
        const int S = m_pCore->GetSynthesisHopSize();
        m_pCore->RestoreHopSizes(kept);
        if (A <= 0 || S <= 0)
            break;
        // With the pitch absorbing the quantisation, each input hop yields S / pitch' output frames,
        // of which whole frames reach the output.
        const double dPitchUsed = static_cast<double>(fStage) * n / s;
        const double dPerHop = std::floor(static_cast<double>(S) * n / dPitchUsed);
        const double dProduced = static_cast<double>(dIn) / A * dPerHop;
        if (!(dProduced > 0.0))
            break;
        // Example: dIn 10240, dOut 20480, s 2, pitch 1, one stage, A 256, S 512. The pitch used is
        // 1, each hop yields 512 frames, and 10240 / 256 * 512 = 20480, so s stays 2 and the loop
        // ends.
        const double sNew = s * static_cast<double>(dOut) / dProduced;
        const bool bDone = std::fabs(sNew - s) <= 0.001;
        s = sNew;
        if (bDone)
            break;
    }
    // bLockPosition goes only to the sync position. The factors are then set with position locking
    // on.
    m_pCore->SetSyncPosition(static_cast<int>(dIn + h + m_iPositionOffset), bLockPosition);
    return SetFactorsAdjustPitch(static_cast<float>(s), rfPitch, true);
}
