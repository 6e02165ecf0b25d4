// The standard and reduced polyphonic cores: hop tables, factors and their refusals, step
// schedules, latency, and whole hops measured on generated signals.
#include "formant/FluxanoUltaCore.h"
#include "support/AllocCounter.h"
#include "support/TestSignals.h"
#include "vocoder/FluxanoNimbV3Core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
// The test tones and the sine fits use this rate, so they share one sample clock with the cores.
constexpr float kRate = 44100.0f; // FFT size 4096
using Channels = std::vector<std::vector<float>>;

// Builds a core and checks that Init returns 0. The check is non-fatal, so the test goes on with
// the core even if Init fails. The default minimum factor of 0.05625 is the limit that a stretch
// of 0.05 at pitch 1 falls below in the refusal cases.
template <class TCore> std::unique_ptr<TCore> makeCore(int iNumChannels, float fMinFactor = 0.05625f)
{
    auto p = std::make_unique<TCore>(iNumChannels, kRate, fMinFactor);
    EXPECT_EQ(p->Init(), 0);
    return p;
}

// Runs hops until the input is consumed; returns the output per channel. Input is read a hop at a
// time from a copy (the core weights its input in place).
template <class TCore> Channels runCore(TCore& core, const Channels& in, int* piSteps = nullptr)
{
    // The first channel sets the length, so the caller must pass at least one channel, and every
    // channel must be at least that long.
    const int Nc = static_cast<int>(in.size());
    const size_t iLen = in[0].size();
    Channels out(static_cast<size_t>(Nc));
    // The hop buffers have a fixed size: 8192 input and 16384 output frames per channel. The
    // factors these tests use keep every hop well inside them.
    std::vector<std::vector<float>> hopIn(static_cast<size_t>(Nc), std::vector<float>(8192));
    std::vector<std::vector<float>> hopOut(static_cast<size_t>(Nc), std::vector<float>(16384));
    std::vector<float*> pIn(static_cast<size_t>(Nc)), pOut(static_cast<size_t>(Nc));
    size_t iPos = 0;
    while (true)
    {
        // Only hops that report a processing step at step 0 take fresh input. On other hops the
        // stale hopIn contents are passed again and the read position does not move.
        const bool bTakes = core.IsProcessingStep(0);
        // The hop length is read again each time because the reduced core moves its current hop
        // with the factor.
        const int Ha = core.GetNumInputFramesPerHop();
        // Stops before a partial hop, so trailing input shorter than a hop is dropped rather than
        // padded.
        if (bTakes && iPos + static_cast<size_t>(Ha) > iLen)
            break;
        for (int c = 0; c < Nc; ++c)
        {
            if (bTakes)
                std::copy(in[c].begin() + static_cast<long>(iPos),
                          in[c].begin() + static_cast<long>(iPos) + Ha, hopIn[c].begin());
            pIn[c] = hopIn[c].data();
            pOut[c] = hopOut[c].data();
        }
        if (bTakes)
            iPos += static_cast<size_t>(Ha);
        // Steps run until one returns a nonzero frame count, which is the number of frames written
        // to hopOut. The cap of 1000 ends the loop if a core never completes a hop; in that case r
        // stays 0 and nothing is appended.
        int r = 0, iSteps = 0;
        do
        {
            r = core.ProcessStepWithSecondInput(pIn.data(), nullptr, pOut.data(), core.GetNextStep());
            ++iSteps;
        } while (r == 0 && iSteps < 1000);
        // The count is added to, not set, so the caller must start it at zero.
        if (piSteps)
            *piSteps += iSteps;
        for (int c = 0; c < Nc; ++c)
            out[c].insert(out[c].end(), hopOut[c].begin(), hopOut[c].begin() + r);
    }
    return out;
}

// Inherits the constructors so makeCore can build it. Adds a read-only view of the two-stage flag
// for TwoStageModeNeedsPreAnalysis.
class StdCore : public CFluxanoNimbV3Core
{
public:
    using CFluxanoNimbV3Core::CFluxanoNimbV3Core;
    bool TwoStage() const { return m_bTwoStageMode; }
};
} // namespace

// Feeds each table boundary and its float neighbours to both cores' CalcHopSizes, then checks the
// analysis hop, the truncated synthesis hop and the written-back factor.
TEST(PolyCores, HopTablesAtEveryBoundary)
{
    const float kUp = std::numeric_limits<float>::infinity();
    struct Case
    {
        float f;
        int iStdHop;
        int iRedHop;
    };
    // One float step up toward infinity, or down toward zero; with positive factors, down always
    // moves toward smaller values.
    auto up = [&](float f) { return std::nextafter(f, kUp); };
    auto down = [&](float f) { return std::nextafter(f, 0.0f); };
    // N = 4096. 2.2f and 3.2f lie above their double limits, 5.2f below its own.
    const Case kCases[] = {
        {1.0f, 512, 1024}, {1.5f, 512, 1024},       {up(1.5f), 512, 512},   {down(2.2f), 512, 512},
        {2.2f, 256, 256},  {up(2.2f), 256, 256},    {down(3.2f), 256, 256}, {3.2f, 128, 128},
        {5.2f, 128, 128},  {up(5.2f), 64, 64},      {6.0f, 64, 64},         {up(6.0f), 128, 128},
        {0.5f, 512, 1024}, {down(1.5f), 512, 1024}, {2.0f, 512, 512},       {4.0f, 128, 128},
    };
    auto std_ = makeCore<CFluxanoNimbV3Core>(1);
    auto red = makeCore<CFluxanoNimbV3litoCore>(1);
    for (const Case& tc : kCases)
    {
        // Separate copies, because CalcHopSizes writes the quantised factor back through the
        // pointer.
        float f1 = tc.f, f2 = tc.f;
        std_->CalcHopSizes(&f1);
        red->CalcHopSizes(&f2);
        EXPECT_EQ(std_->GetAnalysisHopSize(), tc.iStdHop) << tc.f;
        EXPECT_EQ(red->GetAnalysisHopSize(), tc.iRedHop) << tc.f;
        // The synthesis hop is the product truncated: 2.2f × 256 = 563.2, which gives 563.
        EXPECT_EQ(std_->GetSynthesisHopSize(), static_cast<int>(tc.f * static_cast<float>(tc.iStdHop)))
            << tc.f;
        // The written-back factor is exactly Hs / Ha, for example 563 / 256 for 2.2.
        EXPECT_FLOAT_EQ(f1, static_cast<float>(std_->GetSynthesisHopSize()) / static_cast<float>(tc.iStdHop));
        // Only the reduced core moves its current hops with the table.
        EXPECT_EQ(red->GetCurrentAnalysisHopSize(), tc.iRedHop) << tc.f;
        // The standard core's current analysis hop stays at 512 whatever the table gives.
        EXPECT_EQ(std_->GetCurrentAnalysisHopSize(), 512) << tc.f;
    }
}

// Checks that each stretch at pitch 1 gives the expected analysis and synthesis hops and stage
// count, both as planned and as current.
TEST(PolyCores, FactorsGiveTheDocumentedHops)
{
    struct Case
    {
        float fStretch;
        int iAna;
        int iSyn;
        int iStages;
    };
    const Case kCases[] = {{1.0f, 512, 512, 1}, {2.0f, 512, 1024, 1}, {3.0f, 256, 768, 1},
                           {4.0f, 128, 512, 1}, {6.0f, 64, 384, 1},   {8.0f, 128, 341, 3}};
    for (const Case& tc : kCases)
    {
        auto core = makeCore<CFluxanoNimbV3Core>(2);
        float s = tc.fStretch, p = 1.0f;
        ASSERT_EQ(core->SetFactors(&s, &p, false, false), 0);
        EXPECT_EQ(core->GetAnalysisHopSize(), tc.iAna) << tc.fStretch;
        EXPECT_EQ(core->GetSynthesisHopSize(), tc.iSyn) << tc.fStretch;
        EXPECT_EQ(core->GetCurrentSynthesisHopSize(), tc.iSyn) << tc.fStretch;
        EXPECT_EQ(core->GetNumStages(), tc.iStages) << tc.fStretch;
        // With several stages the written-back stretch is stages × Hs / Ha. For a factor of 8 that
        // is 3 × 341 / 128 = 7.9921875, not 8.
        EXPECT_FLOAT_EQ(s, tc.iStages * static_cast<float>(tc.iSyn) / static_cast<float>(tc.iAna));
    }
    // At 1.2 the reduced core takes hops of 1024, as in the table rows up to 1.5, while the
    // standard core keeps 512.
    auto red = makeCore<CFluxanoNimbV3litoCore>(1);
    float s = 1.2f, p = 1.0f;
    ASSERT_EQ(red->SetFactors(&s, &p, false, false), 0);
    EXPECT_EQ(red->GetAnalysisHopSize(), 1024);
    auto std_ = makeCore<CFluxanoNimbV3Core>(1);
    s = 1.2f;
    ASSERT_EQ(std_->SetFactors(&s, &p, false, false), 0);
    EXPECT_EQ(std_->GetAnalysisHopSize(), 512);

    // Adjusting the pitch: 1.3 on hops of 512 quantises to 665 / 512; the stretch stays.
    auto adj = makeCore<CFluxanoNimbV3Core>(1);
    s = 1.3f;
    p = 1.0f;
    ASSERT_EQ(adj->SetFactors(&s, &p, true, false), 0);
    // 1.3 × 512 = 665.6, truncated to 665.
    EXPECT_EQ(adj->GetSynthesisHopSize(), 665);
    EXPECT_FLOAT_EQ(adj->GetInternalStretchFactor(), 665.0f / 512.0f);
    // The quantisation error moves into the written-back pitch: 665 / 512 / 1.3 is about 0.9991.
    EXPECT_FLOAT_EQ(p, 665.0f / 512.0f / 1.3f);
    EXPECT_FLOAT_EQ(s, 1.3f);
}

// Every refused pair must return 2 and leave hops, factors and the stage count exactly as they
// were.
TEST(PolyCores, RefusedFactorsChangeNothing)
{
    const float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float fStretch;
        float fPitch;
    };
    // Below the minimum product, not positive finite numbers, a product whose stage count would
    // not fit, and a hop whose output would overflow the hop buffers.
    const Case kCases[] = {{0.05f, 1.0f}, {kNaN, 1.0f},   {1.0f, kNaN},   {kInf, 1.0f},
                           {1.0f, kInf},  {0.0f, 1.0f},   {-2.0f, 1.0f},  {2.0f, -1.0f},
                           {1e30f, 1.0f}, {1e20f, 1e20f}, {40.0f, 0.025f}};
    // A fresh core per case, so a refusal cannot be hidden by state left over from an earlier
    // case.
    for (int iCore = 0; iCore < 2; ++iCore)
        for (const Case& tc : kCases)
        {
            std::unique_ptr<CFluxanoCoreBase> core;
            if (iCore == 0)
                core = makeCore<CFluxanoNimbV3Core>(1);
            else
                core = makeCore<CFluxanoNimbV3litoCore>(1);
            // A known state first (stretch 2, one stage), so the checks after the refusal compare
            // against fixed values.
            float s0 = 2.0f, p0 = 1.0f;
            ASSERT_EQ(core->SetFactors(&s0, &p0, false, false), 0);
            const int iAna = core->GetAnalysisHopSize(), iSyn = core->GetSynthesisHopSize();
            const float fStretch = core->GetInternalStretchFactor(), fPitch = core->GetPitchFactor();
            float s = tc.fStretch, p = tc.fPitch;
            // Checked for both the product limit and single-factor faults. 1e20 × 1e20 overflows a
            // float to infinity.
            EXPECT_EQ(core->SetFactors(&s, &p, false, false), 2) << tc.fStretch << " x " << tc.fPitch;
            EXPECT_EQ(core->GetAnalysisHopSize(), iAna);
            EXPECT_EQ(core->GetSynthesisHopSize(), iSyn);
            // Exact float equality is intended: a refusal must not touch the stored factors at
            // all.
            EXPECT_EQ(core->GetInternalStretchFactor(), fStretch);
            EXPECT_EQ(core->GetPitchFactor(), fPitch);
            EXPECT_EQ(core->GetNumStages(), 1);
        }
}

TEST(PolyCores, PlanIsWhatSetFactorsPutsInForce)
{
    // The plan is what callers check their buffers against before they touch the core: it must
    // name exactly the hops, pitch, written value and latency that SetFactors then puts in force,
    // before the first hop and later, locked and not, adjusting either factor.
    struct Case
    {
        float fStretch, fPitch;
        bool bAdjustPitch, bLock;
    };
    const Case kCases[] = {{1.0f, 1.0f, false, false},  {1.3f, 0.8f, false, true}, {2.5f, 1.5f, true, true},
                           {0.5f, 2.0f, false, false},  {8.0f, 1.0f, false, true}, {0.3f, 0.25f, true, false},
                           {0.05f, 1.0f, false, false}, {3.1f, 1.9f, false, true}, {1.7f, 1.0f, true, true}};
    // Seeds 3 and 4 give each channel different noise; amplitude 0.3, 6000 samples.
    const Channels noise = {testsupport::noise(6000, 3u, 0.3), testsupport::noise(6000, 4u, 0.3)};
    // Includes the formant core as a third kind. One core serves all cases of a kind, so each case
    // starts from the state the previous case left.
    for (int iKind = 0; iKind < 3; ++iKind)
    {
        std::unique_ptr<CFluxanoCoreBase> core;
        if (iKind == 0)
            core = makeCore<CFluxanoNimbV3Core>(2);
        else if (iKind == 1)
            core = makeCore<CFluxanoNimbV3litoCore>(2);
        else
            core = makeCore<CFluxanoUltaCore>(2);
        for (const Case& tc : kCases)
        {
            CFluxanoCoreBase::FactorPlan_t plan{};
            // PlanFactors takes the factors by value and only fills the plan; SetFactors then runs
            // on copies that it may rewrite.
            const int iPlan = core->PlanFactors(tc.fStretch, tc.fPitch, tc.bAdjustPitch, tc.bLock, plan);
            float s = tc.fStretch, p = tc.fPitch;
            const int iSet = core->SetFactors(&s, &p, tc.bAdjustPitch, tc.bLock);
            // Refusals must agree as well. A mismatch stops the test, because the comparisons
            // below would then be meaningless.
            ASSERT_EQ(iPlan, iSet) << iKind << " " << tc.fStretch << " " << tc.fPitch;
            if (iSet != 0)
                continue;
            const std::string what =
                std::to_string(iKind) + " " + std::to_string(tc.fStretch) + " x " + std::to_string(tc.fPitch);
            // fWritten is whichever factor SetFactors writes back: the pitch when adjusting pitch,
            // the stretch otherwise.
            EXPECT_EQ(tc.bAdjustPitch ? p : s, plan.fWritten) << what;
            EXPECT_EQ(core->GetAnalysisHopSize(), plan.iAnalysisHop) << what;
            EXPECT_EQ(core->GetSynthesisHopSize(), plan.iSynthesisHop) << what;
            EXPECT_EQ(core->GetCurrentAnalysisHopSize(), plan.iInputPerHop) << what;
            EXPECT_EQ(core->GetCurrentSynthesisHopSize(), plan.iOutputPerHop) << what;
            EXPECT_EQ(core->GetPitchFactor(), plan.fPitch) << what;
            EXPECT_EQ(core->GetInternalStretchFactor(), plan.fStretchInternal) << what;
            EXPECT_EQ(core->GetNumStages(), plan.iNumStages) << what;
            EXPECT_EQ(core->GetLatency(), plan.iLatency) << what;
            // A few hops, so that the next pair meets moved positions.
            Channels in = noise;
            // Three input hops' worth: the 6000 noise samples are cut, or padded with zeros when
            // the hop is long.
            for (auto& v : in)
                v.resize(static_cast<size_t>(3 * core->GetNumInputFramesPerHop()));
            runCore(*core, in);
        }
    }
}

TEST(PolyCores, MaxInputFramesLeavesTheHopsAsTheyWere)
{
    // 2.2 quantises to 563 / 256; deriving hops again from 563 / 256 would give 1126 / 512.
    for (int iCore = 0; iCore < 2; ++iCore)
    {
        std::unique_ptr<CFluxanoCoreBase> core;
        if (iCore == 0)
            core = makeCore<CFluxanoNimbV3Core>(1, 0.25f);
        else
            core = makeCore<CFluxanoNimbV3litoCore>(1, 0.25f);
        float s = 2.2f, p = 1.0f;
        ASSERT_EQ(core->SetFactors(&s, &p, false, false), 0);
        ASSERT_EQ(core->GetAnalysisHopSize(), 256);
        ASSERT_EQ(core->GetSynthesisHopSize(), 563);
        // Only the query is under test: every hop getter below must still show 256 / 563
        // afterwards.
        const int iMax = core->GetMaxNumInputFrames();
        EXPECT_GT(iMax, 0);
        EXPECT_EQ(core->GetAnalysisHopSize(), 256);
        EXPECT_EQ(core->GetSynthesisHopSize(), 563);
        EXPECT_EQ(core->GetCurrentAnalysisHopSize(), 256);
        EXPECT_EQ(core->GetCurrentSynthesisHopSize(), 563);
    }
}

TEST(PolyCores, LatencyAndPrimingFrames)
{
    auto core = makeCore<CFluxanoNimbV3Core>(1);
    float s = 1.0f, p = 2.0f;
    ASSERT_EQ(core->SetFactors(&s, &p, false, false), 0);
    // 1026 with resampling, 1024 bypassed. The gap of 2 matches the resampler's two samples in the
    // identity test.
    EXPECT_EQ(core->GetLatency(), 1026);
    // 2048 is half the FFT size of 4096.
    EXPECT_EQ(core->GetNumPrimingFrames(), 2048);
    core->SetBypassResampling(true);
    EXPECT_EQ(core->GetLatency(), 1024);
}

TEST(PolyCores, StepSchedules)
{
    // Two channels, one stage: ten steps, the tenth returns the hop.
    {
        auto core = makeCore<CFluxanoNimbV3Core>(2);
        // 1.5 × 512 = 768, the frame count the tenth step returns.
        float s = 1.5f, p = 1.0f;
        ASSERT_EQ(core->SetFactors(&s, &p, false, false), 0);
        // Constant inputs of opposite sign per channel; the buffers are larger than any hop at
        // this factor.
        std::vector<float> a(4096, 0.1f), b(4096, -0.1f), oa(8192), ob(8192);
        float* pIn[2] = {a.data(), b.data()};
        float* pOut[2] = {oa.data(), ob.data()};
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(core->ProcessStep(pIn, pOut, core->GetNextStep()), 0) << i;
        EXPECT_EQ(core->ProcessStep(pIn, pOut, core->GetNextStep()), 768);
        // After a completed hop, the step counter wraps back to 0.
        EXPECT_EQ(core->GetNextStep(), 0);
    }
    // Three stages (factor 8): 5 Nc steps, then 2 Nc twice, then 5 Nc again.
    for (int Nc : {1, 2})
    {
        auto core = makeCore<CFluxanoNimbV3Core>(Nc);
        float s = 8.0f, p = 1.0f;
        ASSERT_EQ(core->SetFactors(&s, &p, false, false), 0);
        ASSERT_EQ(core->GetNumStages(), 3);
        // Every channel gets the same noise; only the step counts are checked.
        const Channels in(static_cast<size_t>(Nc), noise(2048, 3u, 0.3));
        std::vector<int> steps;
        std::vector<std::vector<float>> bufIn(static_cast<size_t>(Nc), std::vector<float>(4096)),
            bufOut(static_cast<size_t>(Nc), std::vector<float>(8192));
        std::vector<float*> pIn, pOut;
        for (int c = 0; c < Nc; ++c)
        {
            pIn.push_back(bufIn[c].data());
            pOut.push_back(bufOut[c].data());
        }
        // Four hops cover one full three-stage cycle and the start of the next. Only hops 0 and 3
        // take input.
        for (int h = 0; h < 4; ++h)
        {
            EXPECT_EQ(core->IsProcessingStep(0), h % 3 == 0);
            int n = 0, r = 0;
            do
            {
                r = core->ProcessStep(pIn.data(), pOut.data(), core->GetNextStep());
                ++n;
            } while (r == 0 && n < 100);
            steps.push_back(n);
        }
        EXPECT_EQ(steps, (std::vector<int>{5 * Nc, 2 * Nc, 2 * Nc, 5 * Nc}));
    }
}

TEST(PolyCores, TwoStageModeNeedsPreAnalysis)
{
    auto core = makeCore<StdCore>(1);
    // Without pre-analysis the request is refused with this code, and the mode and stage count
    // stay unchanged.
    EXPECT_EQ(core->SetTwoStageMode(true, false), 5000003);
    EXPECT_FALSE(core->TwoStage());
    EXPECT_EQ(core->GetNumStages(), 1);
    // With pre-analysis the mode is accepted, and the stage count goes to 2.
    EXPECT_EQ(core->SetTwoStageMode(true, true), 0);
    EXPECT_EQ(core->GetNumStages(), 2);
    EXPECT_TRUE(core->GetPreAnalysisFlag());
    // Every hop after the first is synthesis-only, and each takes its input through pre-analysis.
    EXPECT_TRUE(core->IsProcessingStep(1));
    // Turning the mode off needs no pre-analysis and brings the stage count back to 1.
    EXPECT_EQ(core->SetTwoStageMode(false, false), 0);
    EXPECT_EQ(core->GetNumStages(), 1);
}

TEST(PolyCores, IdentityAtOneAndOne)
{
    for (int Nc : {1, 2})
        for (int iCore = 0; iCore < 2; ++iCore)
        {
            std::unique_ptr<CFluxanoCoreBase> core;
            if (iCore == 0)
                core = makeCore<CFluxanoNimbV3Core>(Nc);
            else
                core = makeCore<CFluxanoNimbV3litoCore>(Nc);
            float s = 1.0f, p = 1.0f;
            ASSERT_EQ(core->SetFactors(&s, &p, false, false), 0);
            Channels in;
            for (int c = 0; c < Nc; ++c)
                in.push_back(noise(12 * 4096, 40u + static_cast<uint32_t>(c), 0.7));
            const Channels out = runCore(*core, in);
            // The vocoder's frame delay plus the resampler's two samples; the reduced core's
            // normalisation assumes a full overlap, so its first frame is skipped.
            const int Hs = core->GetSynthesisHopSize();
            // At 1 and 1, Hs is 512, so the delay is 4096 − 512 + 2 = 3586. The reduced core
            // starts comparing at 3586 + 4096 = 7682.
            const int iDelay = 4096 - Hs + 2;
            const int iFrom = iDelay + (iCore == 1 ? 4096 : 0);
            double dMaxErr = 0.0;
            for (int c = 0; c < Nc; ++c)
                for (size_t t = static_cast<size_t>(iFrom); t < out[c].size(); ++t)
                    dMaxErr =
                        std::max(dMaxErr, static_cast<double>(std::fabs(out[c][t] - in[c][t - iDelay])));
            EXPECT_LE(dMaxErr, 1e-5) << "channels " << Nc << " core " << iCore;
        }
}

TEST(PolyCores, StereoChannelsKeepTheirOwnContent)
{
    // Left 440 Hz, right 1000 Hz at stretch 1.5 and pitch 1.25: each side keeps its tone, moved by
    // the pitch, and takes nothing of the other.
    for (int iCore = 0; iCore < 2; ++iCore)
    {
        std::unique_ptr<CFluxanoCoreBase> core;
        if (iCore == 0)
            core = makeCore<CFluxanoNimbV3Core>(2);
        else
            core = makeCore<CFluxanoNimbV3litoCore>(2);
        float s = 1.5f, p = 1.25f;
        ASSERT_EQ(core->SetFactors(&s, &p, false, false), 0);
        const Channels in = {sine(16 * 4096, 440.0, kRate, 0.4), sine(16 * 4096, 1000.0, kRate, 0.4)};
        const Channels out = runCore(*core, in);
        // Skips the first three FFT lengths of output and the last one. The ASSERT makes sure more
        // than four FFT lengths remain to fit.
        const int iStart = 3 * 4096, iLen = static_cast<int>(out[0].size()) - iStart - 4096;
        ASSERT_GT(iLen, 4 * 4096);
        double r;
        // Each fitted amplitude is taken relative to the 0.4 input amplitude, in dB. The own tones
        // move to 550 Hz and 1250 Hz; the cross fits look for the other side's moved tone.
        const double dOwnL = toDb(fitSine(out[0].data() + iStart, iLen, 440.0 * p, kRate, &r) / 0.4);
        const double dOwnR = toDb(fitSine(out[1].data() + iStart, iLen, 1000.0 * p, kRate, &r) / 0.4);
        const double dCrossL = toDb(fitSine(out[0].data() + iStart, iLen, 1000.0 * p, kRate, &r) / 0.4);
        const double dCrossR = toDb(fitSine(out[1].data() + iStart, iLen, 440.0 * p, kRate, &r) / 0.4);
        // Printed for diagnosis; only the expectations below decide the result.
        std::printf("core %d: own %.2f / %.2f dB, cross %.1f / %.1f dB\n", iCore, dOwnL, dOwnR, dCrossL,
                    dCrossR);
        // Own tones within 0.2 dB of the input level; cross content at least 40 dB down.
        EXPECT_NEAR(dOwnL, 0.0, 0.2);
        EXPECT_NEAR(dOwnR, 0.0, 0.2);
        EXPECT_LE(dCrossL, -40.0);
        EXPECT_LE(dCrossR, -40.0);
    }
}

TEST(PolyCores, StepsAllocateNothing)
{
    for (int iCore = 0; iCore < 2; ++iCore)
    {
        std::unique_ptr<CFluxanoCoreBase> core;
        if (iCore == 0)
            core = makeCore<CFluxanoNimbV3Core>(2);
        else
            core = makeCore<CFluxanoNimbV3litoCore>(2);
        // Stretch 8 with pitch 0.8 and locking on, so the standard core runs three stages and both
        // factors differ from 1.
        float s = 8.0f, p = 0.8f;
        ASSERT_EQ(core->SetFactors(&s, &p, false, true), 0);
        const Channels in = {noise(8 * 4096, 1u, 0.5), noise(8 * 4096, 2u, 0.5)};
        ScopedAllocCounter counter;
        runCore(*core, in);
        EXPECT_EQ(counter.allocations(), 0) << iCore;
    }
}
