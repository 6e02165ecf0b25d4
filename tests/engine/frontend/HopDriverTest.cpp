// The hop driver over the test core: priming, hops, positions, draining, the start variant and
// target positions (the last two are reached by no caller of the engine, so they are tested here).
#include "../AudioChannels.h"
#include "../TestCore.h"
#include "frontend/FluxanoV3.h"
#include "frontend/FluxanoV3Direct.h"

#include "BvkError.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Rig
{
    explicit Rig(int iNumChannels = 1, float fRate = 44100.0f)
        : pCore(new CTestCore(iNumChannels, fRate, 0.05625f)), driver(pCore, iNumChannels)
    {
        EXPECT_EQ(driver.Init(), kBvkNoError);
    }
    CTestCore* pCore; // owned by the driver
    CFluxanoV3Direct driver;
};

AudioChannels Noise(int iNumFrames, uint32_t uSeed)
{
    AudioChannels a(1, iNumFrames);
    a.set(0, testsupport::noise(iNumFrames, uSeed));
    return a;
}
} // namespace

TEST(HopDriver, PlainStartPrimesThenProcessesOneHop)
{
    Rig r;
    EXPECT_EQ(r.driver.GetNumPrimingFrames(), 2048);
    EXPECT_EQ(r.driver.GetLatency(), 2050);
    EXPECT_EQ(r.driver.GetInputFramesForNextHop(), 512);
    int iIn = 0, iOut = 0;
    r.driver.GetPositions(&iIn, &iOut);
    EXPECT_EQ(iOut, -2050 + 4096); // the output position starts at minus the latency

    AudioChannels in = Noise(2048, 1), out(1, 4096);
    EXPECT_EQ(r.driver.ProcessFirstBlock(in.pp(), 2048, out.pp()), 512);
    EXPECT_EQ(r.pCore->NumPreAnalysed(), 3);
    EXPECT_EQ(r.pCore->NumHopsRun(), 1);
    EXPECT_EQ(r.driver.GetNumPrimingFrames(), 0);
    EXPECT_EQ(r.driver.ProcessFirstBlock(in.pp(), 2048, out.pp()), 0) << "a second start does nothing";
    EXPECT_EQ(r.pCore->NumHopsRun(), 1);

    // 2050 - 512 output frames are still owed to the latency: the next output frame stands for
    // input frame -1538, and every hop moves it on by one analysis hop.
    EXPECT_EQ(r.driver.GetInputPosition(), -1538);
    for (int k = 1; k <= 3; ++k)
    {
        AudioChannels hop = Noise(512, 10 + k);
        EXPECT_EQ(r.driver.ProcessHop(hop.pp(), 512, out.pp()), 512);
        EXPECT_EQ(r.driver.GetInputPosition(), -1538 + 512 * k);
    }
    r.driver.GetPositions(&iIn, &iOut);
    EXPECT_EQ(iOut, -2050 + 4 * 512 + 4096);
}

TEST(HopDriver, InputPositionOfAStretchedStart)
{
    Rig r;
    float fStretch = 2.0f;
    ASSERT_EQ(r.driver.SetFactorsAdjustStretch(fStretch, 1.0f, false), kBvkNoError);
    EXPECT_EQ(fStretch, 2.0f);
    AudioChannels in = Noise(2048, 2), out(1, 4096);
    EXPECT_EQ(r.driver.ProcessFirstBlock(in.pp(), 2048, out.pp()), 1024);
    // 2050 - 1024 output frames owed, at two output frames per input frame.
    EXPECT_EQ(r.driver.GetInputPosition(), -513);
}

TEST(HopDriver, FlushDrainsWithTheRealTailThenSilence)
{
    Rig r;
    const int iTail = 100;
    AudioChannels in = Noise(2048 + 4 * 512 + iTail, 3);
    std::vector<float> out;
    AudioChannels hop(1, 16384);
    const int iFirst = r.driver.ProcessFirstBlock(in.pp(), 2048, hop.pp());
    out.insert(out.end(), hop.data[0].begin(), hop.data[0].begin() + iFirst);
    for (int k = 0; k < 4; ++k)
    {
        const int R = r.driver.ProcessHop(in.at(2048 + 512 * k), 512, hop.pp());
        out.insert(out.end(), hop.data[0].begin(), hop.data[0].begin() + R);
    }
    // The end of the stream: less than a hop is left.
    ASSERT_TRUE(r.driver.QueueInput(in.at(4096), iTail));

    // ((N/2)/S + 1) x A + N/2 + the queued frames = 4708 frames to feed, falling by 512 per hop:
    // ten hops, then nothing more.
    int iCalls = 0;
    for (int R; (R = r.driver.Flush(hop.pp())) > 0; ++iCalls)
        out.insert(out.end(), hop.data[0].begin(), hop.data[0].begin() + R);
    EXPECT_EQ(iCalls, 10);
    EXPECT_EQ(r.driver.Flush(hop.pp()), kBvkNotAvailable);

    // The test core delays by the latency: every input frame comes out, the tail included.
    ASSERT_EQ(static_cast<int>(out.size()), 15 * 512);
    const int L = 2050;
    for (int i = 0; i < in.frames(); ++i)
        ASSERT_EQ(out[static_cast<size_t>(i + L)], in.data[0][static_cast<size_t>(i)]) << i;
    for (size_t j = static_cast<size_t>(in.frames() + L); j < out.size(); ++j)
        ASSERT_EQ(out[j], 0.0f) << j;
}

TEST(HopDriver, FactorSettersPassTheCoreResult)
{
    Rig r;
    float fStretch = 0.05f;
    EXPECT_EQ(r.driver.SetFactorsAdjustStretch(fStretch, 1.0f, false), kBvkFactorsRefused);
    EXPECT_EQ(fStretch, 0.05f);
    float fPitch = 1.0f;
    EXPECT_EQ(r.driver.SetFactorsAdjustPitch(1.3f, fPitch, false), kBvkNoError);
    EXPECT_FLOAT_EQ(fPitch, (665.0f / 512.0f) / 1.3f);
}

TEST(HopDriver, StartVariantPassesTheBlockThroughAndCrossFades)
{
    Rig r;
    const int N = 4096;
    AudioChannels in = Noise(3 * N, 4), out(1, N);
    // Variant 2 scales the hops by the largest power of two that keeps them within N/2: 4.
    const int R = r.driver.ProcessFirstBlockEx(in.pp(), N, out.pp(), 2);
    EXPECT_EQ(r.pCore->NumPreAnalysed(), 4);
    EXPECT_EQ(r.pCore->GetSynthesisHopSize(), 2048);
    EXPECT_EQ(R, 2046);
    for (int i = 0; i < R; ++i)
        ASSERT_EQ(out.data[0][static_cast<size_t>(i)], in.data[0][static_cast<size_t>(i + 2)]) << i;
    EXPECT_TRUE(r.driver.IsFactorChangePending());
    EXPECT_FALSE(r.driver.IsReady());
    float fStretch = 1.0f;
    EXPECT_EQ(r.driver.SetFactorsAdjustStretch(fStretch, 1.0f, false), kBvkFactorsRefused);
    EXPECT_EQ(r.driver.ProcessFirstBlockEx(in.pp(), N, out.pp(), 2), 0);

    // Two scaled hops bring the output past the cross-fade (the first is dropped as latency).
    const int n = r.driver.GetInputFramesForNextHop();
    EXPECT_EQ(n, 4096);
    r.driver.PushInputHop(in.at(N), n);
    const int iSteps = r.driver.GetNumSteps();
    EXPECT_EQ(iSteps, 2 * r.pCore->m_iStepsPerHop);
    for (int i = 0; i < iSteps; ++i)
        r.driver.ProcessStep();
    const int C = r.driver.CollectOutput(out.pp());

    // Scaled back: the hop's surplus (2048 - 512) is dropped, one hop of 512 remains; its head is
    // faded in from the frames that followed the passed-through block.
    EXPECT_EQ(C, 512);
    EXPECT_EQ(r.pCore->GetSynthesisHopSize(), 512);
    EXPECT_FALSE(r.driver.IsFactorChangePending());
    EXPECT_TRUE(r.driver.IsReady());
    const int iStream = 2048 + 1536; // processed frames before the kept ones
    const int X = 128;
    for (int t = 0; t < C; ++t)
    {
        const float fNew = in.data[0][static_cast<size_t>(iStream + t - 2050)];
        const float fOld = in.data[0][static_cast<size_t>(2048 + t)];
        const float fExpected = t < X ? (fNew * t + fOld * (X - t)) / X : fNew;
        ASSERT_NEAR(out.data[0][static_cast<size_t>(t)], fExpected, 1e-6f) << t;
    }
    EXPECT_EQ(r.driver.SetFactorsAdjustStretch(fStretch, 1.0f, false), kBvkNoError);
}

TEST(HopDriver, TargetPositions)
{
    Rig r;
    float fPitch = 1.0f;
    EXPECT_EQ(r.driver.SetTargetPositions(100000, 200000, fPitch, false), kBvkInvalidState);

    AudioChannels in = Noise(2048 + 512, 5), out(1, 8192);
    r.driver.ProcessFirstBlock(in.pp(), 2048, out.pp());
    r.driver.ProcessHop(in.at(2048), 512, out.pp());
    int iIn = 0, iOut = 0;
    r.driver.GetPositions(&iIn, &iOut);
    const int c = iIn - 2048, o = iOut - 2048; // positions relative to half a frame
    EXPECT_EQ(r.driver.SetTargetPositions(c + 2047, o + 10000, fPitch, false), kBvkInvalidArgument);
    EXPECT_EQ(r.driver.SetTargetPositions(c + 10000, o + 2047, fPitch, false), kBvkInvalidArgument);
    EXPECT_EQ(fPitch, 1.0f);

    // Twice the distance in the output as in the input: a stretch of 2 (within the hop grid),
    // kept exactly while the pitch absorbs the quantisation.
    ASSERT_EQ(r.driver.SetTargetPositions(c + 44100, o + 88200, fPitch, false), kBvkNoError);
    const float fProduct = r.pCore->GetInternalStretchFactor() * r.pCore->GetNumStages();
    EXPECT_NEAR(fProduct / fPitch, 2.0, 0.02);
    EXPECT_NEAR(fPitch, 1.0, 0.01);
}

TEST(HopDriver, ResetReturnsToTheUnstartedState)
{
    Rig r;
    AudioChannels in = Noise(2048, 6), out(1, 4096);
    r.driver.ProcessFirstBlock(in.pp(), 2048, out.pp());
    EXPECT_EQ(r.driver.Reset(), kBvkNoError);
    EXPECT_FALSE(r.driver.IsStarted());
    EXPECT_EQ(r.driver.GetNumPrimingFrames(), 2048);
    EXPECT_EQ(r.driver.GetOutputPosition(), -2050);
    EXPECT_EQ(r.driver.GetInputPosition(), -2048);
    EXPECT_EQ(r.driver.ProcessFirstBlock(in.pp(), 2048, out.pp()), 512);
}

TEST(FrontEnd, SizingLeavesTheCoreHopsAsTheyWere)
{
    // Working out the largest input need tries the hops of the minimum factor on the core; a core
    // whose CalcHopSizes also sets the current hops must get its own back, not those of a re-run.
    auto* pCore = new CTestCore(1, 44100.0f, 0.05625f);
    pCore->m_bCalcSetsCurrentHops = true;
    CFluxanoV3 frontEnd(pCore, 1024, 1);
    ASSERT_EQ(frontEnd.Init(), kBvkNoError);
    EXPECT_EQ(pCore->GetCurrentAnalysisHopSize(), 512);
    EXPECT_EQ(pCore->GetCurrentSynthesisHopSize(), 512);
    EXPECT_EQ(pCore->GetSynthesisHopSize(), 512);
    // 2048 + 1024 x ceil((1024 + 2050) / 56), with the hops 1024 and 57 of the minimum factor.
    EXPECT_EQ(frontEnd.GetMaxInputFramesNeeded(), 58368);
    EXPECT_EQ(frontEnd.GetInputFramesNeeded(), 5120);
}
