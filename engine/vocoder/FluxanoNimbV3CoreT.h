/*
 * Couples a phase vocoder with a fast resampler: the vocoder stretches by the stage factor, and
 * each finished hop's output is resampled by a ratio near the pitch factor. A hop runs as numbered
 * steps through ProcessStepWithSecondInput, five per channel, and hops off stage 0 of a
 * multi-stage schedule skip each channel's analysis steps. SetFactors, through PlanFactors, must
 * set the hops before processing and re-bases the shared analysis, synthesis, output and target
 * positions. The gap between output and target drives the ratio correction at the end of every
 * hop.
 */
#pragma once

// What the standard and the reduced polyphonic core share: a phase vocoder that stretches by
// stretch x pitch (in one or more stages) and a fast resampler that shifts the pitch. The two cores
// differ in their vocoder, in the analysis hop for factors up to 1.5 and in how they correct the
// output position; TVocoder and bStandard select the variant.

#include "BvkError.h"
#include "FluxanoCoreBase.h"
#include "resample/FastResample.h"

#include <algorithm>
#include <cmath>
#include <new>

template <class TVocoder, bool bStandard> class CFluxanoNimbV3CoreT : public CFluxanoCoreBase
{
public:
    CFluxanoNimbV3CoreT(int iNumChannels, float fSampleRate, float fMinFactor)
        : CFluxanoCoreBase(iNumChannels, fSampleRate, fMinFactor), m_Resampler(iNumChannels, 4096, 1)
    {
    }

    void Exit() override {}

    int Init() override
    {
        // Returns 1 if the base fails or the resampler hits bad_alloc. The cutoff then starts at
        // half the sample rate and a full hop of five steps per channel is expected.
        if (CFluxanoCoreBase::Init() != 0)
            return 1;
        try
        {
            m_Resampler.Init(m_iFFTSize);
        }
        catch (const std::bad_alloc&)
        {
            return 1;
        }
        m_Resampler.Reset();
        m_fCutoffFrequency = m_fSampleRate * 0.5f;
        m_iNumSteps = 5 * m_iNumChannels;
        return 0;
    }

    int InitCore() override
    {
        try
        {
            // The vocoder starts at stretch 1.0 with the current hops; SetFactors later passes the
            // real stretch. Only the base is reset afterwards, so the resampler keeps its state.
            if (m_PhaseVocoder.Init(m_iFFTSize, m_iAnalysisHopSize, m_iSynthesisHopSize, m_iNumChannels,
                                    1.0f) != 0)
                return 1;
        }
        catch (const std::bad_alloc&)
        {
            return 1;
        }
        CFluxanoCoreBase::Reset();
        return 0;
    }

    int Reset() override
    {
        // Unlike InitCore, this also clears the resampler and restores Init's cutoff and step
        // count, dropping any cutoff stored by an external SetCutoffFrequency.
        CFluxanoCoreBase::Reset();
        m_Resampler.Reset();
        m_fCutoffFrequency = m_fSampleRate * 0.5f;
        m_iNumSteps = 5 * m_iNumChannels;
        return 0;
    }

    int ProcessStep(float** ppfIn, float** ppfOut, int iStep) override
    {
        return ProcessStepWithSecondInput(ppfIn, nullptr, ppfOut, iStep);
    }

    int ProcessStepWithSecondInput(float** ppfIn, float** ppfIn2, float** ppfOut, int iStep) override
    {
        // T is the steps of a full hop (channel s / 5, phase s % 5); A is each channel's leading
        // steps that analyse.
        const int T = 5 * m_iNumChannels, A = m_iNumAnalysisSteps;
        m_iNextStep = iStep;
        if (iStep == 0)
        {
            // A hop that analyses new input begins.
            m_dAnalysisPosition += m_iCurrentAnalysisHopSize;
            // The second input is mixed over the synthesis hop length, not the analysis one.
            MixChannelsForward(ppfIn, m_iAnalysisHopSize);
            if (ppfIn2)
                MixChannelsForward(ppfIn2, m_iSynthesisHopSize);
        }
        if (m_bPreAnalysis && m_iStageCounter != 0 && m_iNextStep == m_iHopStartStep)
        {
            // A synthesis-only hop first takes its input through the priming steps.
            MixChannelsForward(ppfIn, m_iAnalysisHopSize);
            m_dAnalysisPosition += m_iCurrentAnalysisHopSize;
            // Step -(c + 1) primes channel c.
            for (int c = 0; c < m_iNumChannels; ++c)
                VocoderStep(ppfIn, nullptr, ppfOut, -(c + 1));
        }
        VocoderStep(ppfIn, ppfIn2, ppfOut, m_iNextStep);

        const int s = m_iNextStep;
        if (s % T == T - 1)
            m_iStageCounter = m_bTwoStageMode ? 1 : (m_iStageCounter + 1) % m_iNumStages;
        if (m_iStageCounter == 0)
            m_iHopStartStep = 0;
        else
        {
            // With two channels (T = 10, A = 3), a synthesis-only hop runs steps 3, 4, 8 and 9.
            // After step 4 the next step is 4 + 3 + 1 = 8. After step 9 it is (9 + 3 + 1) % 10 =
            // 3, the hop start, which ends the hop.
            if (s % 5 == 4)
                m_iNextStep += A; // the next channel's analysis steps are skipped
            m_iHopStartStep = A;
        }
        m_iNextStep = (m_iNextStep + 1) % T;
        if (m_iNextStep != m_iHopStartStep)
            return 0;

        // The hop is finished.
        m_iNumSteps = (5 - m_iHopStartStep) * m_iNumChannels;
        // e is how far the output position runs ahead of the target, and the correction picks the
        // ratio from it.
        const double e = m_dOutputPosition - m_dTargetOutputPosition;
        if (bStandard)
            m_fResampleFactor = GetCorrectedResampleFactor(e);
        else
            m_fResampleFactor = ReducedCorrection(e);
        // Target and synthesis positions advance at the pitch factor, the output position at the
        // corrected ratio. For example, with hop 512 and pitch 2 the target moves 256, while a
        // ratio of 2.5 moves the output 204.8, cutting e by 51.2.
        const float a = static_cast<float>(m_iCurrentSynthesisHopSize) / m_fPitch;
        const float b = static_cast<float>(m_iCurrentSynthesisHopSize) / m_fResampleFactor;
        m_dTargetOutputPosition += a;
        m_dSynthesisPosition += a;
        m_dOutputPosition += b;
        m_bFirstHop = false;
        MixChannelsInverse(ppfOut);
        // When bypassed, the hop's Hs frames are returned unresampled; otherwise the resampler's
        // frame count is returned.
        if (m_bBypassResampling)
            return m_iCurrentSynthesisHopSize;
        return Resample(ppfOut, m_iCurrentSynthesisHopSize, ppfOut, m_fResampleFactor);
    }

    int Resample(float** ppfIn, int iNumFrames, float** ppfOut, float fRatio) override
    {
        return m_Resampler.Process(ppfIn, iNumFrames, ppfOut, fRatio);
    }

    // Primes every channel with one analysis hop and no output buffer; returns the last channel's
    // result.
    int PreAnalyseHop(float** ppfIn) override
    {
        MixChannelsForward(ppfIn, m_iAnalysisHopSize);
        m_dAnalysisPosition += m_iCurrentAnalysisHopSize;
        int iResult = 0;
        for (int c = 0; c < m_iNumChannels; ++c)
            iResult = VocoderStep(ppfIn, nullptr, nullptr, -(c + 1));
        return iResult;
    }

    int GetNumSteps(int iFramesAhead) override
    {
        if (iFramesAhead == 0)
            return m_iNumSteps;
        if (iFramesAhead < 0)
            return 0;
        // Simulates hops until their output passes iFramesAhead, adding a full hop's steps on
        // stage 0 and the trailing steps otherwise. A partial frame does not count, since int(x)
        // must reach 1. For example, with Hs 512, ratio 1 and 1000 frames, x goes -488 then 24, so
        // two hops, or 20 steps with two channels and one stage.
        double x = -static_cast<double>(iFramesAhead);
        double P1 = m_dOutputPosition, P2 = m_dTargetOutputPosition;
        int iTotal = 0;
        for (int j = 0;; ++j)
        {
            iTotal += (m_iStageCounter + j) % m_iNumStages == 0 ? GetNumStepsPerHop() : GetNumTrailingSteps();
            float r = m_fPitch;
            // The standard core follows its own correction through simulated positions; the
            // reduced core counts each hop at the pitch factor.
            if (bStandard)
            {
                r = GetCorrectedResampleFactor(P1 - P2);
                P1 += m_iCurrentSynthesisHopSize / r;
                P2 += static_cast<float>(m_iCurrentSynthesisHopSize) / m_fPitch;
            }
            else if (static_cast<int>(P1 - P2) != 0)
                m_fResampleFactor = ReducedCorrection(m_dOutputPosition - m_dTargetOutputPosition);
            x += m_iCurrentSynthesisHopSize / r;
            if (static_cast<int>(x) > 0)
                break;
        }
        return iTotal;
    }

    int GetNextStep() override { return m_iNextStep; }

    int PlanFactors(float fStretch, float fPitch, bool bAdjustPitch, bool bLockPosition,
                    FactorPlan_t& rPlan) override
    {
        // Factors that are not positive finite numbers never reach the hop tables.
        if (!(fStretch > 0.0f) || !(fPitch > 0.0f) || !std::isfinite(fStretch) || !std::isfinite(fPitch))
            return kBvkFactorsRefused;
        const float p = fStretch * fPitch;
        // The product must lie between m_fMinFactor and kMaxProduct, and an overflowing product is
        // refused.
        if (!std::isfinite(p) || p < m_fMinFactor || p > kMaxProduct)
            return kBvkFactorsRefused;

        // Above the single-stage limit the product is split into n equal stages.
        const int n = p > m_fMaxSingleStageFactor ? GetNumStagesForFactor(p) : 1;
        // One hop's output, at the lowest corrected resampling ratio, must fit the hop buffers.
        const float fStage = (fPitch * fStretch) / static_cast<float>(n);
        const int iHop = AnalysisHopFor(fStage, n);
        // Divides one hop's synthesis length by half the pitch. For example, with a 4096 FFT,
        // stage factor 1 and the standard core, hop 512 gives 512 frames out; at pitch 0.25 that
        // is 4096 frames, within 4 x 4096.
        const float fMaxOut =
            static_cast<float>(static_cast<int>(fStage * static_cast<float>(iHop))) / (0.5f * fPitch);
        if (!(fStage <= m_fMaxSingleStageFactor) ||
            !(fMaxOut <= static_cast<float>(kHopCapacityPerFFT * m_iFFTSize)))
            return kBvkFactorsRefused;

        FactorPlan_t& r = rPlan;
        r.iNumStages = n;
        r.iAnalysisHop = r.iInputPerHop = iHop;
        r.iSynthesisHop = r.iOutputPerHop = static_cast<int>(fStage * static_cast<float>(iHop));
        // The stage factor quantised to integer hops. For example, with a 4096 FFT, stretch 1.3
        // and pitch 1, the hops are 512 and int(665.6) = 665, giving 1.298828.
        r.fStretchInternal = static_cast<float>(r.iSynthesisHop) / static_cast<float>(iHop);
        // Adjusting pitch keeps the caller's stretch and puts the quantisation into the pitch.
        // Otherwise the pitch is kept and the written stretch is n x 1.298828 / pitch.
        if (bAdjustPitch)
        {
            r.fPitch = r.fStretchInternal * static_cast<float>(n) / fStretch;
            r.fWritten = r.fPitch;
        }
        else
        {
            r.fPitch = fPitch;
            r.fWritten = static_cast<float>(n) * (r.fStretchInternal * (1.0f / fPitch));
        }
        const float fInvPitch = 1.0f / r.fPitch;
        const double d = TargetFor(iHop, fInvPitch, r.fPitch);
        // Latency assumes agreeing positions unless the position is locked after the first hop and
        // the current output position differs from the new target.
        r.iLatency = LatencyFor(!(bLockPosition && !m_bFirstHop) || m_dOutputPosition == d, fInvPitch);
        return kBvkNoError;
    }

    int SetFactors(float* pfStretch, float* pfPitch, bool bAdjustPitch, bool bLockPosition) override
    {
        FactorPlan_t plan;
        const float fStretch = *pfStretch;
        if (PlanFactors(fStretch, *pfPitch, bAdjustPitch, bLockPosition, plan) != kBvkNoError)
            return kBvkFactorsRefused;

        const int n = plan.iNumStages;
        // The schedule restarts when a multi-stage count changes, or when falling back to one
        // stage outside two-stage mode.
        if (n > 1)
        {
            if (n != m_iNumStages)
                RestartSchedule();
        }
        else if (!m_bTwoStageMode && m_iNumStages != 1)
            RestartSchedule();
        m_iNumStages = n;

        m_fPitch = plan.fPitch;
        m_fInvPitch = 1.0f / m_fPitch;
        m_fStretchInternal = plan.fStretchInternal;
        m_iAnalysisHopSize = plan.iAnalysisHop;
        m_iSynthesisHopSize = plan.iSynthesisHop;
        m_fInvStretchInternal = 1.0f / m_fStretchInternal;
        if (bAdjustPitch)
            *pfPitch = plan.fWritten;
        else
            *pfStretch = plan.fWritten;

        const int N = m_iFFTSize;
        if (m_bFirstHop)
        {
            // The first analysis begins half a frame before the input, for example at -2048 with a
            // 4096 FFT.
            m_dAnalysisPosition = -static_cast<double>(N / 2);
            if (bStandard)
                m_iPrevAnalysisHopSize = m_iAnalysisHopSize;
        }
        m_PhaseVocoder.SetHopSizes(N, m_iAnalysisHopSize, m_iSynthesisHopSize, m_fStretchInternal);
        // An internal call, so the stored cutoff is kept. The bin is capped at half the sample
        // rate over the pitch, for example 11025 Hz at 44100 Hz and pitch 2.
        SetCutoffFrequency(true, std::min(m_fCutoffFrequency, m_fSampleRate * 0.5f * m_fInvPitch));
        // The standard core also switches the vocoder to two-stage in two-stage mode; both cores
        // do so above six stages.
        m_PhaseVocoder.SetTwoStage(bStandard ? (m_iNumStages > 6 || m_bTwoStageMode) : m_iNumStages > 6);
        m_iCurrentAnalysisHopSize = m_iAnalysisHopSize;
        m_iCurrentSynthesisHopSize = m_iSynthesisHopSize;

        const double d = TargetFor(m_iAnalysisHopSize, m_fInvPitch, m_fPitch);
        if (bStandard)
        {
            // y is the input shift from the change of analysis hop, less the half frame scaled by
            // the inverse stretch. The offset is kept relative to the base fixed on the first hop.
            const float h = static_cast<float>(N / 2);
            const float x = static_cast<float>(m_iAnalysisHopSize - m_iPrevAnalysisHopSize) + h;
            const float y = x - h * m_fInvStretchInternal;
            // Locking keeps the output position and lets the corrected ratio work off the jump to
            // the new target. Otherwise both positions jump together and the ratio is the pitch.
            if (bLockPosition && !m_bFirstHop)
            {
                m_dTargetOutputPosition = d;
                m_iInputPositionOffset = static_cast<int>(y - static_cast<float>(m_iInputPositionBase));
                m_fResampleFactor = GetCorrectedResampleFactor(m_dOutputPosition - d);
            }
            else
            {
                m_dOutputPosition = m_dTargetOutputPosition = d;
                if (m_bFirstHop)
                {
                    m_iInputPositionBase = static_cast<int>(y);
                    m_iInputPositionOffset = 0;
                }
                else
                    m_iInputPositionOffset = static_cast<int>(y - static_cast<float>(m_iInputPositionBase));
                m_fResampleFactor = m_fPitch;
            }
        }
        else
        {
            if (bLockPosition && !m_bFirstHop)
            {
                m_dTargetOutputPosition = d;
                m_fResampleFactor = ReducedCorrection(m_dOutputPosition - d, true);
            }
            else
            {
                m_dOutputPosition = m_dTargetOutputPosition = d;
                m_fResampleFactor = m_fPitch;
            }
        }
        // Two-stage mode always runs two stages, whatever the plan gave.
        if (m_bTwoStageMode)
            m_iNumStages = 2;
        return kBvkNoError;
    }

    int SetCutoffFrequency(bool bInternal, float fFreqHz) override
    {
        // Only external calls store the cutoff, which later caps SetFactors' internal calls.
        if (!bInternal)
            m_fCutoffFrequency = fFreqHz;
        float fRatio = fFreqHz / m_fSampleRate;
        fRatio = fRatio >= 0.0f ? std::min(fRatio, 1.0f) : 0.0f; // NaN counts as 0
        // For example, 5512.5 Hz at 44100 Hz with a 4096 FFT gives bin 512.
        m_PhaseVocoder.SetUpperBin(static_cast<int>(static_cast<float>(m_iFFTSize) * fRatio));
        return 0;
    }

    int SetTwoStageMode(bool bEnable, bool bPreAnalysis) override
    {
        // Without pre-analysis the synthesis-only hops would consume no input while the schedule
        // predicts a hop of it: refused.
        if (bEnable && !bPreAnalysis)
            return kBvkInvalidArgument;
        int iResult = 0;
        // Enabling with two or more stages already set is refused and clears both flags. Disabling
        // returns to one stage at the start of a hop.
        if (bEnable != m_bTwoStageMode)
        {
            m_bTwoStageMode = bEnable;
            if (bEnable && m_iNumStages >= 2)
            {
                m_bTwoStageMode = false;
                m_bPreAnalysis = false;
                iResult = kBvkInvalidArgument;
            }
            else if (bEnable)
            {
                m_PhaseVocoder.SetTwoStage(true);
                m_iNumStages = 2;
            }
            else
            {
                m_PhaseVocoder.SetTwoStage(false);
                m_iNumStages = 1;
                m_iStageCounter = m_iHopStartStep = m_iNextStep = 0;
            }
            m_iNumSteps = (5 - m_iHopStartStep) * m_iNumChannels;
        }
        if (iResult != 0)
            return iResult;
        // Pre-analysis is kept only with two-stage mode, even when the mode itself did not change.
        m_bPreAnalysis = m_bTwoStageMode && bPreAnalysis;
        return 0;
    }

    // Formant settings have no effect here and always report 0.
    int SetFormantFactor(float) override { return 0; }
    float GetFormantFactor() override { return 0.0f; }
    int SetEnvelopeOrder(int) override { return 0; }
    int GetEnvelopeOrder() override { return 0; }

    int ScaleHopSizes(float fFactor) override
    {
        // For example, factor 0.5 turns hops 512 and 665 into 256 and 332. The internal stretch is
        // not recomputed from them.
        const int iSyn = static_cast<int>(static_cast<float>(m_iSynthesisHopSize) * fFactor);
        const int iAna = static_cast<int>(static_cast<float>(m_iAnalysisHopSize) * fFactor);
        // Hops outside one sample to one frame would break the vocoder's frame arithmetic.
        if (!(fFactor > 0.0f) || iSyn < 1 || iAna < 1 || iSyn > m_iFFTSize || iAna > m_iFFTSize)
            return kBvkInvalidArgument;
        m_iSynthesisHopSize = m_iCurrentSynthesisHopSize = iSyn;
        m_iAnalysisHopSize = m_iCurrentAnalysisHopSize = iAna;
        m_PhaseVocoder.SetHopSizes(m_iFFTSize, iAna, iSyn, m_fStretchInternal);
        return 0;
    }

    int GetNumPrimingFrames() override { return m_iFFTSize / 2; }

    int GetLatency() override
    {
        return LatencyFor(m_dTargetOutputPosition - m_dOutputPosition == 0.0, m_fInvPitch);
    }

    int GetMaxNumInputFrames() override
    {
        // The hop fields are restored verbatim: re-deriving them from the quantised factor would
        // not always give the same hops back.
        const HopSizes_t kept = SaveHopSizes();
        float f = m_fMinFactor;
        CalcHopSizes(&f);
        const float S = static_cast<float>(m_iCurrentSynthesisHopSize);
        const float A = static_cast<float>(GetNumInputFramesPerHop());
        // Reduces to (N/2 + S) / m_fMinFactor + A. In the reduced core CalcHopSizes also sets the
        // current hops, so S is the minimum factor's synthesis hop; in the standard core S stays
        // the current one.
        const float fResult =
            A * ((static_cast<float>(GetNumPrimingFrames()) + S) / (A * m_fMinFactor) + 1.0f);
        RestoreHopSizes(kept);
        return static_cast<int>(fResult);
    }

    int CalcHopSizes(float* pfFactor) override
    {
        const float f = *pfFactor;
        // For example, with a 4096 FFT, one stage and factor 0.25, the standard core gives hops
        // 512 and 128, the reduced core 1024 and 256. The factor written back is the ratio of the
        // integer hops.
        const int iHop = AnalysisHopFor(f, m_iNumStages);
        m_iAnalysisHopSize = iHop;
        m_iSynthesisHopSize = static_cast<int>(f * static_cast<float>(iHop));
        *pfFactor = static_cast<float>(m_iSynthesisHopSize) / static_cast<float>(iHop);
        if (!bStandard)
        {
            m_iCurrentAnalysisHopSize = m_iAnalysisHopSize;
            m_iCurrentSynthesisHopSize = m_iSynthesisHopSize;
        }
        return 0;
    }

    // A synthesis-only hop runs only the last 5 - m_iNumAnalysisSteps phases of each channel.
    int GetNumTrailingSteps() override { return (5 - m_iNumAnalysisSteps) * m_iNumChannels; }
    int GetNumStepsPerHop() override { return 5 * m_iNumChannels; }
    bool IsProcessingStep(int iHopOffset) override
    {
        // With pre-analysis, every hop processes input, also on stages other than 0.
        return (m_iStageCounter + iHopOffset) % m_iNumStages == 0 || m_bPreAnalysis;
    }

protected:
    // A factor whose stage count would not fit the schedule is refused; so is a hop whose output
    // would not fit the hop driver's buffers (four frames of output per hop).
    static constexpr float kMaxProduct = 4194304.0f;
    static constexpr int kHopCapacityPerFFT = 4;

    // The analysis hop for a per-stage factor (the hop table of both cores).
    int AnalysisHopFor(float f, int iNumStages) const
    {
        const int N = m_iFFTSize;
        const double d = static_cast<double>(f);
        // For example, with a 4096 FFT, factor 2 gets 512, 3 gets 256, 4 gets 128 and 6 gets 64.
        // Every multi-stage factor gets 128.
        if (iNumStages > 1 || f > m_fMaxSingleStageFactor)
            return N / 32;
        if (f <= 1.5f)
            return bStandard ? N / 8 : N / 4;
        if (d <= 2.2)
            return N / 8;
        if (d <= 3.2)
            return N / 16;
        if (d <= 5.2)
            return N / 32;
        return N / 64;
    }

    // The latency: half a frame through the resampling ratio (while output and target positions
    // agree, the pitch factor) plus the resampler's two frames when it is in use.
    int LatencyFor(bool bPositionsAgree, float fInvPitch) const
    {
        // For example, with a 4096 FFT, pitch 2 and resampling on, this gives 1026 while positions
        // agree and 2050 otherwise.
        const int h = m_iFFTSize / 2;
        const int R = m_bBypassResampling ? 0 : 2;
        if (bPositionsAgree)
            return static_cast<int>(static_cast<float>(h) * fInvPitch) + R;
        return h + R;
    }

    // The target output position SetFactors re-bases on, for a new analysis hop and pitch.
    double TargetFor(int iAnalysisHop, float fInvPitch, float fPitch) const
    {
        const int N = m_iFFTSize;
        if (bStandard)
        {
            // Before the first hop the new analysis hop is the reference of the input position.
            const int iPrev = m_bFirstHop ? iAnalysisHop : m_iPrevAnalysisHopSize;
            const float h = static_cast<float>(N / 2);
            const float x = static_cast<float>(iAnalysisHop - iPrev) + h;
            // For example, with a 4096 FFT, pitch 2 and an unchanged hop, x = 2048, so the target
            // is the synthesis position plus 1024.
            return m_dSynthesisPosition - static_cast<double>(fInvPitch * x - x);
        }
        const double h = static_cast<double>(N / 2);
        return m_dSynthesisPosition - (h / fPitch - h);
    }

    void RestartSchedule()
    {
        // A restarted schedule begins a full analysis hop at step 0.
        m_iStageCounter = 0;
        m_iNextStep = 0;
        m_iNumSteps = 5 * m_iNumChannels;
    }

    // The reduced core's ratio correction: the pitch factor, or, with a position error of a frame
    // or more, a ratio that works the error off over half a frame or more.
    float ReducedCorrection(double e, bool bAlways = false) const
    {
        if (!bAlways && static_cast<int>(e) == 0)
            return m_fPitch;
        // For example, with a 4096 FFT and e = 3000, D = 3750 and the ratio is 1.8 x pitch. With e
        // = -2048, D = 2560 and (e + D) / D = 0.2, clamped to 0.5 x pitch.
        const float D =
            std::max(static_cast<float>(m_iFFTSize / 2), 1.25f * static_cast<float>(std::fabs(e)));
        const double r = std::min(2.0, std::max(0.5, (e + D) / D));
        return static_cast<float>(r) * m_fPitch;
    }

    int VocoderStep(float** ppfIn, float** ppfIn2, float** ppfOut, int iStep)
    {
        // Only the standard vocoder takes the second input.
        if constexpr (bStandard)
            return m_PhaseVocoder.ProcessStep(ppfIn, ppfIn2, ppfOut, iStep);
        else
        {
            (void)ppfIn2;
            return m_PhaseVocoder.ProcessStep(ppfIn, ppfOut, iStep);
        }
    }

    TVocoder m_PhaseVocoder;
    CFastResample m_Resampler;
    // Phases 0 to 2 of each channel analyse; synthesis-only hops skip them.
    int m_iNumAnalysisSteps = 3;
};
