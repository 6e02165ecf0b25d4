// PSOLA synthesis on marks set by hand: grain placement, repetition, resampling, the last mark,
// transient segments and the guards added around its buffers.
#include "psola/PSOLASynthesis.h"
#include "psola/PitchMarks.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using PSOLASynthForFluxanoUltaV3::CPSOLASynthesisIf;

namespace
{
// A mark store and a one-channel synthesis over it.
struct Rig
{
    explicit Rig(int iBlock, int iPeriod = 100, int iLastPos = 100000, int iChannels = 1)
    {
        CPitchMarksIf::Create(pMarks);
        pMarks->Init(2048);
        for (int p = 0; p <= iLastPos; p += iPeriod)
            pMarks->AddMarkWithPeriod(p, 12.0f, 0.0f, 0.0f, 0.0f, static_cast<float>(iPeriod));
        EXPECT_EQ(CPSOLASynthesisIf::Create(pSynth, pMarks, iBlock, iChannels, 0), 0);
        pSynth->Reset();
        out.assign(static_cast<size_t>(iChannels), std::vector<float>(static_cast<size_t>(iBlock)));
        for (auto& o : out)
            outPtrs.push_back(o.data());
    }
    ~Rig()
    {
        CPSOLASynthesisIf::Destroy(pSynth);
        CPitchMarksIf::Destroy(pMarks);
    }
    int process(std::vector<float>* pIn, int n)
    {
        float* p = pIn ? pIn->data() : nullptr;
        return pSynth->Process(pIn ? &p : nullptr, n, outPtrs.data());
    }
    CPitchMarksIf* pMarks = nullptr;
    CPSOLASynthesisIf* pSynth = nullptr;
    std::vector<std::vector<float>> out;
    std::vector<float*> outPtrs;
};
} // namespace

TEST(PSOLASynthesis, UnityFactorsReproduceTheInput)
{
    Rig rig(256);
    const std::vector<float> x = testsupport::noise(20000, 7);
    std::vector<float> in = x, all;
    ASSERT_EQ(rig.process(&in, 20000), 0);
    all = rig.out[0];
    for (int b = 0; b < 40; ++b)
    {
        ASSERT_EQ(rig.process(nullptr, 0), 0);
        all.insert(all.end(), rig.out[0].begin(), rig.out[0].end());
    }
    // From the second grain on the falling and rising fades sum to one.
    for (int i = 100; i < static_cast<int>(all.size()); ++i)
        ASSERT_NEAR(all[i], x[i], 1e-5f) << i;
}

TEST(PSOLASynthesis, StretchTwoUsesEveryMarkTwice)
{
    Rig rig(100); // one grain per block at pitch 1
    std::vector<float> in = testsupport::noise(30000, 3);
    rig.pSynth->SetStretchFactor(2.0f);
    ASSERT_EQ(rig.process(&in, 30000), 0);
    std::vector<int> indices;
    double dPrevPos = rig.pSynth->GetInputPosition();
    for (int b = 0; b < 40; ++b)
    {
        ASSERT_EQ(rig.process(nullptr, 0), 0);
        indices.push_back(rig.pSynth->GetMarkIndex());
        const double dPos = rig.pSynth->GetInputPosition();
        EXPECT_NEAR(dPos - dPrevPos, 50.0, 1e-9); // half a period of input per grain
        dPrevPos = dPos;
    }
    // Runs of exactly two.
    int iRun = 1;
    for (size_t i = 1; i < indices.size(); ++i)
    {
        if (indices[i] == indices[i - 1])
            ++iRun;
        else
        {
            EXPECT_EQ(indices[i], indices[i - 1] + 1);
            if (i > 2)
            {
                EXPECT_EQ(iRun, 2);
            }
            iRun = 1;
        }
    }
}

TEST(PSOLASynthesis, ResampledGrainsScaleThePeriod)
{
    // A sine with one cycle per 100-frame mark period comes out at the pitch factor's frequency.
    const double fs = 44100.0, f = fs / 100.0;
    for (float fPitch : {2.0f, 0.5f, 1.25f})
    {
        Rig rig(512);
        std::vector<float> in = testsupport::sine(60000, f, fs, 0.5);
        rig.pSynth->SetPitchFactor(fPitch);
        ASSERT_EQ(rig.process(&in, 60000), 0);
        std::vector<float> all;
        for (int b = 0; b < 30; ++b)
        {
            ASSERT_EQ(rig.process(nullptr, 0), 0);
            all.insert(all.end(), rig.out[0].begin(), rig.out[0].end());
        }
        double dResidualDb = 0.0;
        const double dAmp = testsupport::fitSine(all.data() + 2048, 8192, f * fPitch, fs, &dResidualDb);
        // The resampler's gain is 0.99, lowered by 1 / pitch above 1 to keep its sum at one.
        EXPECT_NEAR(dAmp, 0.5 * 0.99, 0.02) << fPitch;
        EXPECT_LT(dResidualDb, -40.0) << fPitch;
    }
}

TEST(PSOLASynthesis, PlainGrainsAtHalfPitchMeetWithoutOverlap)
{
    Rig rig(400);
    std::vector<float> in(40000, 1.0f);
    rig.pSynth->SetPlainGrains(true);
    rig.pSynth->SetPitchFactor(0.5f);
    ASSERT_EQ(rig.process(&in, 40000), 0);
    std::vector<float> all;
    for (int b = 0; b < 10; ++b)
    {
        ASSERT_EQ(rig.process(nullptr, 0), 0);
        all.insert(all.end(), rig.out[0].begin(), rig.out[0].end());
    }
    // Grains 200 apart: a falling half of 100 frames, then the next rising half of 100.
    float fMin = 2.0f, fMax = -1.0f;
    for (int i = 400; i < 3600; ++i)
    {
        ASSERT_NEAR(all[i], all[i + 200], 1e-6f) << i;
        fMin = std::min(fMin, all[i]);
        fMax = std::max(fMax, all[i]);
    }
    EXPECT_LT(fMin, 1e-3f);
    // Weighted by 1 / sqrt(pitch): each grain's peak is the input's times sqrt(2).
    EXPECT_NEAR(fMax, std::sqrt(2.0f), 1e-3f);
}

TEST(PSOLASynthesis, PlainGrainsKeepTheLevelOfAPulseTrain)
{
    // One narrow pulse per 100-frame period, on the marks: plain grains keep every pulse and
    // space them by period / pitch; the level stays what it was.
    std::vector<float> x(60000, 0.0f);
    for (int p = 100; p + 20 < 60000; p += 100)
        for (int k = -10; k <= 10; ++k)
            x[static_cast<size_t>(p + k)] = 0.5f + 0.5f * std::cos(testsupport::kPi * k / 11.0);
    const double dIn = testsupport::rms(x.data() + 10000, 20000);
    for (float fPitch : {2.0f, 1.26f, 0.79f, 0.5f})
    {
        Rig rig(512);
        std::vector<float> in = x;
        rig.pSynth->SetPlainGrains(true);
        rig.pSynth->SetPitchFactor(fPitch);
        ASSERT_EQ(rig.process(&in, 60000), 0);
        std::vector<float> all;
        for (int b = 0; b < 60; ++b)
        {
            ASSERT_EQ(rig.process(nullptr, 0), 0);
            all.insert(all.end(), rig.out[0].begin(), rig.out[0].end());
        }
        const double dOut = testsupport::rms(all.data() + 4000, 20000);
        EXPECT_NEAR(testsupport::toDb(dOut / dIn), 0.0, 0.3) << fPitch;
    }
}

TEST(PSOLASynthesis, LastMarkIsUsedOnceMoreThenNoMark)
{
    Rig rig(100, 100, 1000);
    std::vector<float> in = testsupport::noise(1000, 5);
    ASSERT_EQ(rig.process(&in, 1000), 0);
    int iResult = 0, iCalls = 0, iLastIndexUses = 0;
    while (iCalls < 100)
    {
        iResult = rig.process(nullptr, 0);
        ++iCalls;
        if (iResult != 0)
            break;
        if (rig.pSynth->GetMarkIndex() == 10)
            ++iLastIndexUses;
    }
    EXPECT_EQ(iResult, -1);
    EXPECT_EQ(rig.pSynth->GetMarkIndex(), 10);
    EXPECT_GE(iLastIndexUses, 1);
    EXPECT_LE(iLastIndexUses, 2);
}

TEST(PSOLASynthesis, FreezeRepeatsTheSameMark)
{
    Rig rig(100);
    std::vector<float> in = testsupport::noise(10000, 9);
    ASSERT_EQ(rig.process(&in, 10000), 0);
    rig.process(nullptr, 0);
    rig.pSynth->SetFreeze(true);
    rig.process(nullptr, 0);
    const int iIdx = rig.pSynth->GetMarkIndex();
    const double dPos = rig.pSynth->GetInputPosition();
    for (int b = 0; b < 20; ++b)
    {
        ASSERT_EQ(rig.process(nullptr, 0), 0);
        EXPECT_EQ(rig.pSynth->GetMarkIndex(), iIdx);
    }
    EXPECT_EQ(rig.pSynth->GetInputPosition(), dPos);
    rig.pSynth->SetFreeze(false);
    for (int b = 0; b < 3; ++b)
        rig.process(nullptr, 0);
    EXPECT_GT(rig.pSynth->GetMarkIndex(), iIdx);
}

TEST(PSOLASynthesis, EmptyHistoryWritesNothing)
{
    Rig rig(256);
    std::fill(rig.out[0].begin(), rig.out[0].end(), 7.0f);
    EXPECT_EQ(rig.process(nullptr, 0), 0);
    EXPECT_EQ(rig.out[0][0], 7.0f);
    EXPECT_EQ(rig.pSynth->GetNumBufferedFrames(), 0);
}

TEST(PSOLASynthesis, GetInputFramesNeeded)
{
    CPitchMarksIf* pMarks = nullptr;
    CPitchMarksIf::Create(pMarks);
    CPSOLASynthesisIf* p = nullptr;
    ASSERT_EQ(CPSOLASynthesisIf::Create(p, pMarks, 256, 1, 0), 0);
    EXPECT_EQ(p->GetInputFramesNeeded(), -1); // no mark
    for (int i = 0; i <= 100; ++i)
        pMarks->AddMark(i * 100, 0, 0, 0, 0);
    // Nothing buffered yet: the grains of one block reach about a block and a period ahead.
    const int n = p->SetBlockSizeGetFramesNeeded(256);
    EXPECT_GE(n, 256);
    EXPECT_LE(n, 256 + 300);
    // Too few marks for the block: -1.
    EXPECT_EQ(p->SetBlockSizeGetFramesNeeded(20000), -1);
    CPSOLASynthesisIf::Destroy(p);
    CPitchMarksIf::Destroy(pMarks);
}

TEST(PSOLASynthesis, ShiftingMarkIndicesNeverGoesBelowZero)
{
    Rig rig(100);
    std::vector<float> in = testsupport::noise(5000, 2);
    ASSERT_EQ(rig.process(&in, 5000), 0);
    rig.process(nullptr, 0);
    ASSERT_LT(rig.pSynth->GetMarkIndex(), 128);
    rig.pSynth->ShiftMarkIndex(-128);
    EXPECT_EQ(rig.pSynth->GetMarkIndex(), 0);
    EXPECT_EQ(rig.process(nullptr, 0), 0); // and the search starts from a valid mark
    EXPECT_GE(rig.pSynth->GetCurrentPower(), 0.0f);
}

TEST(PSOLASynthesis, ResetGivesTheOutputOfAFreshInstance)
{
    std::vector<float> loud = testsupport::noise(20000, 11, 0.9), quiet = testsupport::noise(8000, 12, 0.1);
    Rig used(128), fresh(128);
    for (Rig* r : {&used, &fresh})
    {
        r->pSynth->SetStretchFactor(1.7f);
        r->pSynth->SetPitchFactor(0.8f);
    }
    ASSERT_EQ(used.process(&loud, 20000), 0);
    for (int b = 0; b < 20; ++b)
        used.process(nullptr, 0);
    used.pSynth->Reset();
    for (Rig* r : {&used, &fresh})
    {
        r->pSynth->SetStretchFactor(1.7f);
        r->pSynth->SetPitchFactor(0.8f);
    }
    std::vector<float> q1 = quiet, q2 = quiet;
    ASSERT_EQ(used.process(&q1, 8000), 0);
    ASSERT_EQ(fresh.process(&q2, 8000), 0);
    for (int b = 0; b < 30; ++b)
    {
        EXPECT_EQ(used.out[0], fresh.out[0]) << b;
        used.process(nullptr, 0);
        fresh.process(nullptr, 0);
    }
}

TEST(PSOLASynthesis, LastGrainReadsZerosPastTheInput)
{
    // The input ends on its last mark; trimming the history has left copies of old frames past
    // the end. The last grain's falling half must read silence there, not those copies.
    Rig rig(100, 100, 20000);
    std::vector<float> ones(1000, 1.0f), all;
    int r = 0;
    for (int k = 0; k < 20; ++k)
    {
        r = rig.process(&ones, 1000);
        if (r == 0)
            all.insert(all.end(), rig.out[0].begin(), rig.out[0].end());
    }
    for (int b = 0; b < 400 && r == 0; ++b)
    {
        r = rig.process(nullptr, 0);
        if (r == 0)
            all.insert(all.end(), rig.out[0].begin(), rig.out[0].end());
    }
    ASSERT_GE(all.size(), 20100u);
    EXPECT_NEAR(all[19990], 1.0f, 1e-5f);
    // Past the end only the rising half of the last mark's repetition sounds (sin^3 from 0), not
    // the falling half over stale frames (which would hold these at 1).
    EXPECT_LT(all[20010], 0.01f);
    EXPECT_LT(all[20050], 0.5f);
}

TEST(PSOLASynthesis, TransientSegmentsAreCopiedOnce)
{
    // One transient mark carries a click; stretching by 2 repeats ordinary grains but copies the
    // transient segment once.
    auto countClicks = [](bool bTransientMode)
    {
        CPitchMarksIf* pMarks = nullptr;
        CPitchMarksIf::Create(pMarks);
        for (int p = 0; p <= 20000; p += 100)
            pMarks->AddMark(p, 12.0f, 0.0f, p == 5000 ? 0.9f : 0.0f, 0.0f);
        CPSOLASynthesisIf* s = nullptr;
        CPSOLASynthesisIf::Create(s, pMarks, 256, 1, 0);
        s->SetStretchFactor(2.0f);
        s->SetUseMarkThreshold(bTransientMode);
        s->SetTransientSpan(300);
        std::vector<float> x(20000, 0.0f), out(256);
        x[5000 + 20] = 1.0f;
        float* pIn = x.data();
        float* pOut = out.data();
        int iClicks = 0;
        int r = s->Process(&pIn, 20000, &pOut);
        for (int b = 0; b < 200 && r == 0; ++b)
        {
            for (float v : out)
                iClicks += v > 0.5f ? 1 : 0;
            r = s->Process(nullptr, 0, &pOut);
        }
        CPSOLASynthesisIf::Destroy(s);
        CPitchMarksIf::Destroy(pMarks);
        return iClicks;
    };
    EXPECT_EQ(countClicks(true), 1);
    EXPECT_GE(countClicks(false), 2);
}
