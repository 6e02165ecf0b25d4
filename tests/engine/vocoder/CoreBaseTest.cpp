// The shared part of the polyphonic cores, exercised through a small test core.
#include "../AudioChannels.h"
#include "../TestCore.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Channels = AudioChannels;

// In these cases, rates below 32000 give 2048, and each doubling of the rate doubles the size, up
// to 32768 from 256000 onward (384000 included). Both hops are a size/8 and the sub-block is
// size/64; 44100 gives 4096, 512 and 64. The third constructor argument is reported back as the
// minimum factor.
TEST(CoreBase, FFTSizeAndHopsFollowTheSampleRate)
{
    const struct
    {
        float fRate;
        int iFFT;
    } cases[] = {{8000.0f, 2048},    {31999.0f, 2048},   {32000.0f, 4096},  {44100.0f, 4096},
                 {63999.0f, 4096},   {64000.0f, 8192},   {127999.0f, 8192}, {128000.0f, 16384},
                 {255999.0f, 16384}, {256000.0f, 32768}, {384000.0f, 32768}};
    for (const auto& c : cases)
    {
        CTestCore core(1, c.fRate, 0.05625f);
        EXPECT_EQ(core.GetFFTSize(), c.iFFT) << c.fRate;
        EXPECT_EQ(core.GetAnalysisHopSize(), c.iFFT / 8) << c.fRate;
        EXPECT_EQ(core.GetSynthesisHopSize(), c.iFFT / 8) << c.fRate;
        EXPECT_EQ(core.GetSubBlockSize(), c.iFFT / 64) << c.fRate;
        EXPECT_EQ(core.GetMaxSingleStageFactor(), 6.0f);
        EXPECT_EQ(core.GetMinFactor(), 0.05625f);
    }
}

TEST(CoreBase, InitRunsTheCoreSetUpAndReportsItsResult)
{
    CTestCore good(2, 44100.0f, 0.05625f);
    // The test core counts its set-up calls, and Init must call it exactly once.
    EXPECT_EQ(good.Init(), 0);
    EXPECT_EQ(good.m_iInitCalls, 1);

    CTestCore bad(2, 44100.0f, 0.05625f);
    // The test core's set-up returns this value, and Init passes it on unchanged.
    bad.m_iInitResult = 1;
    EXPECT_EQ(bad.Init(), 1);
}

TEST(CoreBase, StagesForFactor)
{
    CTestCore core(1, 44100.0f, 0.05625f);
    const struct
    {
        float f;
        int n;
    } cases[] = {{0.05f, 1}, {1.0f, 1},  {6.0f, 1},  {6.01f, 2}, {7.0f, 2},
                 {8.0f, 3},  {12.0f, 5}, {16.0f, 5}, {20.0f, 6}, {NAN, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(core.GetNumStagesForFactor(c.f), c.n) << c.f;

    // Every answer above the single-stage limit is the fewest stages with a per-stage factor of at
    // most 4 that is not whole.
    for (float f = 6.5f; f < 200.0f; f = f * 1.37f + 0.25f)
    {
        const int n = core.GetNumStagesForFactor(f);
        const float q = f / n;
        EXPECT_LE(q, 4.0f) << f;
        EXPECT_NE(q, std::trunc(q)) << f;
        // No smaller count, from 2 upward, may already meet both rules; otherwise the count would
        // not be the fewest.
        for (int m = 2; m < n; ++m)
        {
            const float qm = f / m;
            EXPECT_TRUE(qm > 4.0f || qm == std::trunc(qm)) << f << " could use " << m;
        }
    }
    // Endless factors must not hang.
    EXPECT_EQ(core.GetNumStagesForFactor(INFINITY), 1);
}

TEST(CoreBase, StereoWeightingIsUndoneByItsInverse)
{
    const int n = 512;
    CTestCore core(2, 44100.0f, 0.05625f);
    core.Init();
    Channels buf(2, n);
    std::vector<float> a = testsupport::noise(n, 1), b = testsupport::sine(n, 440.0, 44100.0, 0.5);
    buf.set(0, a);
    buf.set(1, b);
    // The forward mix sends a and b to 0.6a + 0.4b and 0.6a − 0.4b. The inverse gets a back as
    // (sum) / 1.2 and b as (difference) / 0.8.
    core.MixChannelsForward(buf.pp(), n);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_NEAR(buf.data[0][i], 0.6f * a[i] + 0.4f * b[i], 1e-6f);
        ASSERT_NEAR(buf.data[1][i], 0.6f * a[i] - 0.4f * b[i], 1e-6f);
    }
    core.MixChannelsInverse(buf.pp()); // over the synthesis hop, 512 here
    for (int i = 0; i < n; ++i)
    {
        ASSERT_NEAR(buf.data[0][i], a[i], 1e-6f);
        ASSERT_NEAR(buf.data[1][i], b[i], 1e-6f);
    }

    buf.set(0, a);
    buf.set(1, b);
    // With stereo input mode 1, both steps leave the channels bit for bit as they were.
    core.SetStereoInputMode(1);
    core.MixChannelsForward(buf.pp(), n);
    core.MixChannelsInverse(buf.pp());
    EXPECT_EQ(buf.data[0], a);
    EXPECT_EQ(buf.data[1], b);
}

TEST(CoreBase, MonoIsLeftAlone)
{
    CTestCore core(1, 44100.0f, 0.05625f);
    core.Init();
    Channels buf(1, 512);
    buf.set(0, testsupport::noise(512, 2));
    const std::vector<float> before = buf.data[0];
    // A single channel passes through both steps bit for bit.
    core.MixChannelsForward(buf.pp(), 512);
    core.MixChannelsInverse(buf.pp());
    EXPECT_EQ(buf.data[0], before);
}

TEST(CoreBase, ManyChannelsBecomeSuffixSumsAndBack)
{
    CTestCore core(3, 44100.0f, 0.05625f);
    core.Init();
    core.SetStereoInputMode(1); // does not apply above two channels
    Channels buf(3, 512);
    for (int i = 0; i < 512; ++i)
    {
        buf.data[0][i] = 1.0f;
        buf.data[1][i] = 2.0f;
        buf.data[2][i] = 4.0f;
    }
    // Forward, each channel becomes the sum of itself and every later channel: 1 + 2 + 4 = 7, 2 +
    // 4 = 6, and 4. The inverse gets the original channels back from the differences of
    // neighbours.
    core.MixChannelsForward(buf.pp(), 512);
    EXPECT_EQ(buf.data[0][0], 7.0f);
    EXPECT_EQ(buf.data[1][0], 6.0f);
    EXPECT_EQ(buf.data[2][0], 4.0f);
    EXPECT_EQ(buf.data[0][511], 7.0f);
    core.MixChannelsInverse(buf.pp());
    EXPECT_EQ(buf.data[0][511], 1.0f);
    EXPECT_EQ(buf.data[1][511], 2.0f);
    EXPECT_EQ(buf.data[2][511], 4.0f);

    // Five channels of noise, and the inverse touches only the synthesis hop.
    CTestCore five(5, 44100.0f, 0.05625f);
    five.Init();
    // A synthesis hop of 300 limits the inverse to frames 0 to 299.
    five.SetCurrentHops(512, 300);
    Channels many(5, 512);
    for (int c = 0; c < 5; ++c)
        many.set(c, testsupport::noise(512, 10 + c));
    const auto original = many.data;
    five.MixChannelsForward(many.pp(), 512);
    five.MixChannelsInverse(many.pp());
    for (int c = 0; c < 5; ++c)
    {
        for (int i = 0; i < 300; ++i)
            ASSERT_NEAR(many.data[c][i], original[c][i], 1e-5f) << c << " " << i;
        // The last channel is its own suffix sum, so the mix leaves it unchanged; only channels 0
        // to 3 show the untouched mixed frames.
        if (c < 4)
        {
            EXPECT_NE(many.data[c][300], original[c][300])
                << c << ": frames past the synthesis hop stay mixed";
        }
    }
}

TEST(CoreBase, CorrectedResampleFactor)
{
    CTestCore core(1, 44100.0f, 0.05625f);
    core.Init();
    // With both hops at 512, the span for a small error is 1536 = 3 × 512. The factor is (error +
    // span) / span × pitch.
    core.SetCurrentHops(512, 512);
    core.SetPitchField(1.5f);

    EXPECT_FLOAT_EQ(core.GetCorrectedResampleFactor(100.0),
                    static_cast<float>((100.0 + 1536.0) / 1536.0 * 1.5));
    // The recorded peak is 1.25 × |100| = 125.
    EXPECT_FLOAT_EQ(core.PositionErrorPeak(), 125.0f);
    EXPECT_FLOAT_EQ(core.GetCorrectedResampleFactor(-100.0),
                    static_cast<float>((-100.0 + 1536.0) / 1536.0 * 1.5));

    // Below one frame: the pitch itself, and the peak is forgotten.
    EXPECT_EQ(core.GetCorrectedResampleFactor(0.9), 1.5f);
    EXPECT_EQ(core.PositionErrorPeak(), 0.0f);
    EXPECT_EQ(core.GetCorrectedResampleFactor(-0.9), 1.5f);

    // A large error widens the span to 1.25 x the error, so the ratio stays bounded.
    EXPECT_FLOAT_EQ(core.GetCorrectedResampleFactor(4000.0),
                    static_cast<float>((4000.0 + 5000.0) / 5000.0 * 1.5));
    // The peak is kept while the error shrinks, softening the correction.
    EXPECT_FLOAT_EQ(core.GetCorrectedResampleFactor(2000.0),
                    static_cast<float>((2000.0 + 5000.0) / 5000.0 * 1.5));
    // An error below one frame clears the peak, so the next large error is measured on its own.
    core.GetCorrectedResampleFactor(0.0);

    // The span is never below 1.25 x the error, so the ratio tops out at 1.8; below, 0.5 bounds it.
    EXPECT_FLOAT_EQ(core.GetCorrectedResampleFactor(1e12), 1.8f * 1.5f);
    // At 1e12 the ratio is (e + 1.25e) / 1.25e = 1.8. For −1e12 the same formula would give 0.2,
    // which is raised to the 0.5 bound.
    EXPECT_FLOAT_EQ(core.GetCorrectedResampleFactor(-1e12), 0.5f * 1.5f);
    EXPECT_EQ(core.GetCorrectedResampleFactor(NAN), 1.5f);
}

TEST(CoreBase, AnalysisPositionOfLaterStages)
{
    CTestCore core(1, 44100.0f, 0.05625f);
    core.Init();
    EXPECT_EQ(core.GetAnalysisPosition(), -2048);
    EXPECT_EQ(core.GetInputPosition(), -2048);
    core.SetAnalysisPosition(1000);
    core.SetCurrentHops(128, 341);
    core.SetStages(3, 0);
    // The offsets are truncated: 128 × 2/3 = 85.33 gives 85, stage 1 adds nothing, and 128 × 1/3 =
    // 42.67 gives 42.
    EXPECT_EQ(core.GetAnalysisPosition(), 1000 + 85); // 128 x 2/3
    core.SetStages(3, 1);
    EXPECT_EQ(core.GetAnalysisPosition(), 1000);
    core.SetStages(3, 2);
    EXPECT_EQ(core.GetAnalysisPosition(), 1000 + 42); // 128 x 1/3
}

TEST(CoreBase, ResetRestoresTheStateAfterInit)
{
    CTestCore core(2, 44100.0f, 0.05625f);
    core.Init();
    float fStretch = 2.0f, fPitch = 1.5f;
    // Factors, stages, flags, position and the error peak are all changed first, so Reset has
    // something to undo in each.
    ASSERT_EQ(core.SetFactors(&fStretch, &fPitch, false, false), 0);
    core.SetStages(3, 2);
    core.SetFlags(true, true, true);
    core.SetAnalysisPosition(5000);
    core.GetCorrectedResampleFactor(100.0);

    EXPECT_EQ(core.Reset(), 0);
    EXPECT_EQ(core.GetInternalStretchFactor(), 1.0f);
    EXPECT_EQ(core.GetPitchFactor(), 1.0f);
    EXPECT_EQ(core.GetInversePitchFactor(), 1.0f);
    EXPECT_EQ(core.GetResampleFactor(), 1.0f);
    EXPECT_EQ(core.GetAnalysisHopSize(), 512);
    EXPECT_EQ(core.GetSynthesisHopSize(), 512);
    EXPECT_EQ(core.GetCurrentAnalysisHopSize(), 512);
    EXPECT_EQ(core.GetCurrentSynthesisHopSize(), 512);
    EXPECT_EQ(core.GetNumInputFramesPerHop(), 512);
    EXPECT_EQ(core.GetNumStages(), 1);
    EXPECT_EQ(core.GetStageCounter(), 0); // a left-over stage would skip the analysis of the first hop
    EXPECT_FALSE(core.GetTwoStageFlag());
    EXPECT_FALSE(core.GetPreAnalysisFlag());
    // The analysis position goes back to −2048, the same value Init sets.
    EXPECT_EQ(core.AnalysisPositionField(), -2048.0);
    EXPECT_EQ(core.GetInputPosition(), -2048);
    EXPECT_EQ(core.PositionErrorPeak(), 0.0f);
    EXPECT_TRUE(core.FirstHop());
}

TEST(CoreBase, SavedHopSizesComeBackVerbatim)
{
    CTestCore core(1, 44100.0f, 0.05625f);
    // This flag makes the test core's CalcHopSizes change the current hops too, so the restore has
    // something to undo.
    core.m_bCalcSetsCurrentHops = true;
    core.Init();
    core.SetCurrentHops(256, 563);
    const CFluxanoCoreBase::HopSizes_t kept = core.SaveHopSizes();
    float f = 0.05625f;
    core.CalcHopSizes(&f);
    EXPECT_NE(core.GetCurrentSynthesisHopSize(), 563);
    // 563 is a size CalcHopSizes does not give here, so a match shows the values come back
    // verbatim, not recomputed.
    core.RestoreHopSizes(kept);
    EXPECT_EQ(core.GetAnalysisHopSize(), 256);
    EXPECT_EQ(core.GetSynthesisHopSize(), 563);
    EXPECT_EQ(core.GetCurrentAnalysisHopSize(), 256);
    EXPECT_EQ(core.GetCurrentSynthesisHopSize(), 563);
}
