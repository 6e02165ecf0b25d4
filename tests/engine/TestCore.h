#pragma once

// A small core for testing the core base, the hop driver and the block front end without a phase
// vocoder. It stretches by linear interpolation: every hop takes the analysis hop of input and
// yields synthesis hop / resampling ratio output frames (the fraction carried to the next hop),
// read from the input stream delayed by the latency, so that with both factors 1 the pipeline's
// output after the latency is dropped is the input itself.
// Hop sizes, latency, priming, steps per hop and Init's result are settable.

#include "vocoder/FluxanoCoreBase.h"

#include <algorithm>
#include <cmath>
#include <vector>

class CTestCore : public CFluxanoCoreBase
{
public:
    CTestCore(int iNumChannels, float fSampleRate, float fMinFactor)
        : CFluxanoCoreBase(iNumChannels, fSampleRate, fMinFactor),
          m_History(static_cast<size_t>(iNumChannels))
    {
    }

    // Settings (take effect at the next SetFactors or Reset where they concern hop sizes).
    int m_iInitResult = 0;
    int m_iStepsPerHop = 3;
    int m_iFixedAnalysisHop = 0;         // 0: FFT size / 8
    int m_iLatencyOverride = -1;         // -1: FFT size / 2 / pitch + 2, like the standard core
    int m_iPrimingOverride = -1;         // -1: FFT size / 2
    bool m_bCalcSetsCurrentHops = false; // like the reduced core: also hops of N/4 up to 1.5
    int m_iInitCalls = 0;
    int m_iExitCalls = 0;

    // Direct access to the shared state for tests of the base.
    void SetStages(int iNumStages, int iStageCounter)
    {
        m_iNumStages = iNumStages;
        m_iStageCounter = iStageCounter;
    }
    void SetCurrentHops(int iAnalysis, int iSynthesis)
    {
        m_iAnalysisHopSize = m_iCurrentAnalysisHopSize = iAnalysis;
        m_iSynthesisHopSize = m_iCurrentSynthesisHopSize = iSynthesis;
    }
    void SetPitchField(float fPitch)
    {
        m_fPitch = fPitch;
        m_fInvPitch = 1.0f / fPitch;
    }
    void SetFlags(bool bTwoStage, bool bPreAnalysis, bool bBypass)
    {
        m_bTwoStageMode = bTwoStage;
        m_bPreAnalysis = bPreAnalysis;
        m_bBypassResampling = bBypass;
    }
    double AnalysisPositionField() const { return m_dAnalysisPosition; }
    float PositionErrorPeak() const { return m_fPositionErrorPeak; }
    bool FirstHop() const { return m_bFirstHop; }
    int NumHopsRun() const { return m_iHopsRun; }
    int NumPreAnalysed() const { return m_iPreAnalysed; }

    void Exit() override { ++m_iExitCalls; }
    int InitCore() override
    {
        ++m_iInitCalls;
        if (m_iInitResult != 0)
            return m_iInitResult;
        for (auto& v : m_History)
            v.reserve(1 << 20);
        Reset();
        return 0;
    }
    void ResetCore() override
    {
        if (m_iFixedAnalysisHop > 0)
            SetCurrentHops(m_iFixedAnalysisHop, m_iFixedAnalysisHop);
        for (auto& v : m_History)
            v.clear();
        m_iHopsRun = 0;
        m_iPreAnalysed = 0;
        m_dOutputAccum = 0.0;
        m_iOutputEmitted = 0;
        m_iNumSteps = m_iStepsPerHop;
        m_dReadPos = -static_cast<double>(GetLatency());
    }
    int ProcessStep(float** ppfIn, float** ppfOut, int iStep) override
    {
        return ProcessStepWithSecondInput(ppfIn, nullptr, ppfOut, iStep);
    }
    int ProcessStepWithSecondInput(float** ppfIn, float**, float** ppfOut, int iStep) override
    {
        if (iStep == 0)
        {
            m_dAnalysisPosition += m_iCurrentAnalysisHopSize;
            Append(ppfIn, m_iCurrentAnalysisHopSize);
        }
        m_iNextStep = (iStep + 1) % m_iStepsPerHop;
        if (m_iNextStep != 0)
            return 0;
        ++m_iHopsRun;
        m_bFirstHop = false;
        // Output frames of this hop: the synthesis hop through the resampling ratio, with the
        // fraction carried over.
        m_dOutputAccum += m_iCurrentSynthesisHopSize / static_cast<double>(m_fResampleFactor);
        const int64_t iTotal = static_cast<int64_t>(m_dOutputAccum);
        const int iFrames = static_cast<int>(iTotal - m_iOutputEmitted);
        m_iOutputEmitted = iTotal;
        const double dStep =
            static_cast<double>(m_iCurrentAnalysisHopSize) / m_iCurrentSynthesisHopSize * m_fResampleFactor;
        for (int i = 0; i < iFrames; ++i)
        {
            for (int c = 0; c < m_iNumChannels; ++c)
                ppfOut[c][i] = Sample(c, m_dReadPos);
            m_dReadPos += dStep;
        }
        m_dTargetOutputPosition += m_iCurrentSynthesisHopSize / m_fPitch;
        m_dSynthesisPosition += m_iCurrentSynthesisHopSize / m_fPitch;
        m_dOutputPosition += m_iCurrentSynthesisHopSize / m_fResampleFactor;
        return iFrames;
    }
    // Resampling is a plain copy here (the tests run it at pitch 1).
    int Resample(float** ppfIn, int iNumFrames, float** ppfOut, float) override
    {
        for (int c = 0; c < m_iNumChannels; ++c)
            if (ppfIn[c] != ppfOut[c])
                std::copy(ppfIn[c], ppfIn[c] + iNumFrames, ppfOut[c]);
        return iNumFrames;
    }
    int PreAnalyseHop(float** ppfIn) override
    {
        ++m_iPreAnalysed;
        m_dAnalysisPosition += m_iCurrentAnalysisHopSize;
        Append(ppfIn, m_iCurrentAnalysisHopSize);
        return 0;
    }
    // Steps of the hops that bring the output more than iFramesAhead frames further.
    int GetNumSteps(int iFramesAhead) override
    {
        if (iFramesAhead <= 0)
            return iFramesAhead < 0 ? 0 : m_iNumSteps;
        double x = -iFramesAhead;
        int iTotal = 0;
        do
        {
            iTotal += m_iStepsPerHop;
            x += m_iCurrentSynthesisHopSize / static_cast<double>(m_fResampleFactor);
        } while (static_cast<int>(x) <= 0);
        return iTotal;
    }
    int GetNextStep() override { return m_iNextStep; }
    int PlanFactors(float fStretch, float fPitch, bool bAdjustPitch, bool, FactorPlan_t& r) override
    {
        const float p = fStretch * fPitch;
        if (p < m_fMinFactor)
            return 2;
        const HopSizes_t kept = SaveHopSizes();
        float f = p;
        CalcHopSizes(&f);
        r.iNumStages = 1;
        r.fStretchInternal = f;
        r.iAnalysisHop = r.iInputPerHop = m_iAnalysisHopSize;
        r.iSynthesisHop = r.iOutputPerHop = m_iSynthesisHopSize;
        RestoreHopSizes(kept);
        r.fPitch = bAdjustPitch ? f / fStretch : fPitch;
        r.fWritten = bAdjustPitch ? r.fPitch : f * (1.0f / fPitch);
        r.iLatency = m_iLatencyOverride >= 0
                         ? m_iLatencyOverride
                         : static_cast<int>(static_cast<float>(m_iFFTSize / 2) * (1.0f / r.fPitch)) + 2;
        return 0;
    }
    int SetFactors(float* pfStretch, float* pfPitch, bool bAdjustPitch, bool) override
    {
        const float p = *pfStretch * *pfPitch;
        if (p < m_fMinFactor)
            return 2;
        m_fPitch = *pfPitch;
        m_fInvPitch = 1.0f / *pfPitch;
        m_fStretchInternal = p;
        CalcHopSizes(&m_fStretchInternal);
        m_fInvStretchInternal = 1.0f / m_fStretchInternal;
        if (bAdjustPitch)
        {
            m_fPitch = m_fStretchInternal / *pfStretch;
            m_fInvPitch = 1.0f / m_fPitch;
            *pfPitch = m_fPitch;
        }
        else
            *pfStretch = m_fStretchInternal * m_fInvPitch;
        m_iCurrentAnalysisHopSize = m_iAnalysisHopSize;
        m_iCurrentSynthesisHopSize = m_iSynthesisHopSize;
        m_fResampleFactor = m_fPitch;
        // The latency counts output frames; the read position starts as many output frames back.
        if (m_bFirstHop)
            m_dReadPos = -static_cast<double>(GetLatency()) * m_iAnalysisHopSize / m_iSynthesisHopSize *
                         m_fResampleFactor;
        return 0;
    }
    int SetCutoffFrequency(bool, float) override { return 0; }
    int SetTwoStageMode(bool, bool) override { return 0; }
    int SetFormantFactor(float) override { return 0; }
    float GetFormantFactor() override { return 0.0f; }
    int SetEnvelopeOrder(int) override { return 0; }
    int GetEnvelopeOrder() override { return 0; }
    int ScaleHopSizes(float fFactor) override
    {
        SetCurrentHops(static_cast<int>(m_iAnalysisHopSize * fFactor),
                       static_cast<int>(m_iSynthesisHopSize * fFactor));
        return 0;
    }
    int GetNumPrimingFrames() override
    {
        return m_iPrimingOverride >= 0 ? m_iPrimingOverride : m_iFFTSize / 2;
    }
    int GetLatency() override
    {
        if (m_iLatencyOverride >= 0)
            return m_iLatencyOverride;
        return static_cast<int>(static_cast<float>(m_iFFTSize / 2) * m_fInvPitch) + 2;
    }
    int GetMaxNumInputFrames() override
    {
        float f = m_fMinFactor;
        const HopSizes_t kept = SaveHopSizes();
        CalcHopSizes(&f);
        const int A = m_iAnalysisHopSize, S = m_iSynthesisHopSize;
        RestoreHopSizes(kept);
        return static_cast<int>(A * ((GetNumPrimingFrames() + S) / (A * m_fMinFactor) + 1.0f));
    }
    int CalcHopSizes(float* pfFactor) override
    {
        int A = m_iFixedAnalysisHop > 0 ? m_iFixedAnalysisHop : m_iFFTSize / 8;
        if (m_bCalcSetsCurrentHops && *pfFactor <= 1.5f)
            A = m_iFFTSize / 4;
        m_iAnalysisHopSize = A;
        m_iSynthesisHopSize = std::max(1, static_cast<int>(*pfFactor * A));
        *pfFactor = static_cast<float>(m_iSynthesisHopSize) / A;
        if (m_bCalcSetsCurrentHops)
        {
            m_iCurrentAnalysisHopSize = m_iAnalysisHopSize;
            m_iCurrentSynthesisHopSize = m_iSynthesisHopSize;
        }
        return 0;
    }
    int GetNumTrailingSteps() override { return m_iStepsPerHop; }
    int GetNumStepsPerHop() override { return m_iStepsPerHop; }

private:
    void Append(float** ppfIn, int iNumFrames)
    {
        for (int c = 0; c < m_iNumChannels; ++c)
            m_History[c].insert(m_History[c].end(), ppfIn[c], ppfIn[c] + iNumFrames);
    }
    float Sample(int c, double dPos) const
    {
        const std::vector<float>& v = m_History[c];
        const double dFloor = std::floor(dPos);
        const int64_t i = static_cast<int64_t>(dFloor);
        const float t = static_cast<float>(dPos - dFloor);
        auto at = [&](int64_t k) { return (k >= 0 && k < static_cast<int64_t>(v.size())) ? v[k] : 0.0f; };
        return t == 0.0f ? at(i) : at(i) * (1.0f - t) + at(i + 1) * t;
    }

    std::vector<std::vector<float>> m_History;
    double m_dReadPos = 0.0;
    double m_dOutputAccum = 0.0;
    int64_t m_iOutputEmitted = 0;
    int m_iHopsRun = 0;
    int m_iPreAnalysed = 0;
};
