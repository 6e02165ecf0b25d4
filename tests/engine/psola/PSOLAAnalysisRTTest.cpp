// The real-time PSOLA analysis (any variant value but 1): sizes by rate, marks one tracked period
// apart on a synthetic voice, never beyond the input seen, large calls, reset and the end of input.
#include "psola/PSOLAAnalysisRT.h"
#include "BvkError.h"
#include "VoiceSignals.h"
#include "psola/PitchMarks.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
struct RTAnalysis
{
    explicit RTAnalysis(float fRate, int iChannels = 1)
    {
        CPitchMarksIf::Create(pMarks);
        pMarks->Init(2048);
        iResult = CPSOLAAnalysisIf::Create(p, pMarks, 0, iChannels, false, 0, 0, fRate);
    }
    ~RTAnalysis()
    {
        CPSOLAAnalysisIf::Destroy(p);
        CPitchMarksIf::Destroy(pMarks);
    }
    // Feeds the channels in calls of iChunk frames; after each call checks that no mark lies
    // beyond the input seen so far.
    void feed(const std::vector<std::vector<float>>& in, int iChunk)
    {
        const int n = static_cast<int>(in[0].size());
        std::vector<float*> pp(in.size());
        for (int i = 0; i < n; i += iChunk)
        {
            for (size_t c = 0; c < in.size(); ++c)
                pp[c] = const_cast<float*>(in[c].data()) + i;
            const int m = std::min(iChunk, n - i);
            ASSERT_EQ(p->Analyse(pp.data(), m), kBvkNoError);
            iFed += m;
            ASSERT_LE(pMarks->GetLastPosition(), iFed) << "after " << iFed << " frames";
        }
    }
    std::vector<BvkPitchMark_t> marks()
    {
        BvkPitchMark_t* pm = nullptr;
        const int n = pMarks->GetMarks(&pm);
        return std::vector<BvkPitchMark_t>(pm, pm + n);
    }
    CPitchMarksIf* pMarks = nullptr;
    CPSOLAAnalysisIf* p = nullptr;
    int iResult = -1;
    int64_t iFed = 0;
};

voicetest::Voice_t Voice(double dRate, double dF0, double dF0End, double dSeconds)
{
    voicetest::Voice_t v;
    v.dSampleRate = dRate;
    v.dVibratoDepth = 0.01;
    v.segments = {{0.0, dSeconds, dF0, dF0End}};
    return v;
}
} // namespace

TEST(PSOLAAnalysisRT, SizesByRateAndRefusedRates)
{
    struct Case
    {
        float fRate;
        int iResult, iBlock, iBuffer, iMinPeriod;
    };
    const Case cases[] = {
        {7999.0f, kBvkMemError, 0, 0, 0},           {4000.0f, kBvkMemError, 0, 0, 0},
        {8000.0f, kBvkNoError, 1024, 8192, 32},     {44100.0f, kBvkNoError, 1024, 8192, 32},
        {63999.0f, kBvkNoError, 1024, 8192, 32},    {64000.0f, kBvkNoError, 2048, 16384, 64},
        {96000.0f, kBvkNoError, 2048, 16384, 64},   {128000.0f, kBvkNoError, 4096, 32768, 128},
        {192000.0f, kBvkNoError, 4096, 32768, 128}, {255999.0f, kBvkNoError, 4096, 32768, 128},
        {256000.0f, kBvkMemError, 0, 0, 0},         {384000.0f, kBvkMemError, 0, 0, 0},
        {512000.0f, kBvkInvalidArgument, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        RTAnalysis a(c.fRate);
        EXPECT_EQ(a.iResult, c.iResult) << c.fRate;
        EXPECT_EQ(a.p != nullptr, c.iResult == kBvkNoError) << c.fRate;
        if (!a.p)
            continue;
        const auto* pRT = dynamic_cast<const CPSOLAAnalysisRT*>(a.p);
        ASSERT_NE(pRT, nullptr);
        EXPECT_EQ(pRT->GetBlockSize(), c.iBlock) << c.fRate;
        EXPECT_EQ(pRT->GetBufferSize(), c.iBuffer) << c.fRate;
        EXPECT_EQ(pRT->GetMinPeriod(), c.iMinPeriod) << c.fRate;
        EXPECT_EQ(a.p->GetNumFreeFrames(), c.iBuffer);
        // The first mark stands at 0.
        ASSERT_EQ(a.pMarks->GetNumMarks(), 1);
        EXPECT_EQ(a.pMarks->GetPosition(0), 0);
    }
    // Variant 1 is the look-ahead analysis, not this one.
    RTAnalysis a(44100.0f);
    CPSOLAAnalysisIf* q = nullptr;
    ASSERT_EQ(CPSOLAAnalysisIf::Create(q, a.pMarks, 0, 1, false, 1, 0, 44100.0f), kBvkNoError);
    EXPECT_EQ(dynamic_cast<CPSOLAAnalysisRT*>(q), nullptr);
    CPSOLAAnalysisIf::Destroy(q);
}

// On a voice the marks follow the tracked period: each lies one period (as recorded with it,
// within the frame its position is rounded to) after the one before, and that period is the
// voice's own within 2 % on at least 95 % of the marks once the tracker has settled (measured:
// all of them, also on glides of up to an octave a second).
TEST(PSOLAAnalysisRT, MarksOnePeriodApartOnAVoice)
{
    struct Case
    {
        float fRate;
        double dF0, dF0End;
        int iChannels, iChunk;
    };
    const Case cases[] = {
        {44100.0f, 120.0, 120.0, 1, 512},  {44100.0f, 220.0, 160.0, 2, 256},
        {48000.0f, 150.0, 300.0, 1, 1000}, {16000.0f, 180.0, 180.0, 1, 160},
        {96000.0f, 110.0, 140.0, 1, 2048}, {192000.0f, 200.0, 200.0, 1, 4096},
    };
    const double dSeconds = 1.0; // the glides' steepness depends on it
    for (const Case& c : cases)
    {
        const voicetest::Voice_t v = Voice(c.fRate, c.dF0, c.dF0End, dSeconds);
        const int n = static_cast<int>(dSeconds * c.fRate);
        const std::vector<float> x = v.render(n);
        // Two channels: the voice split in two halves, whose mix is the voice.
        std::vector<std::vector<float>> in(c.iChannels, x);
        for (auto& ch : in)
            for (float& s : ch)
                s /= static_cast<float>(c.iChannels);
        RTAnalysis a(c.fRate, c.iChannels);
        ASSERT_EQ(a.iResult, kBvkNoError);
        a.feed(in, c.iChunk);
        const std::vector<BvkPitchMark_t> m = a.marks();
        int iChecked = 0, iWithin = 0;
        for (size_t i = 1; i < m.size(); ++i)
        {
            const double d = static_cast<double>(m[i].iPosition - m[i - 1].iPosition);
            ASSERT_GE(d, 1.0);
            ASSERT_LE(std::fabs(d - m[i].fPeriod), 1.0) << c.fRate << " mark " << i;
            // Skip the first 0.2 s (the tracker's first frames hold the zeros before the input);
            // the tracker's frame reaches 93 ms back, so compare with the voice's period there.
            const double t = m[i].iPosition / static_cast<double>(c.fRate);
            if (t < 0.2)
                continue;
            ++iChecked;
            const double dTrue = c.fRate / v.f0At(t - 0.046);
            iWithin += std::fabs(m[i].fPeriod - dTrue) <= 0.02 * dTrue;
            EXPECT_GT(m[i].fParam0, 0.0f) << "voiced";
            EXPECT_GT(m[i].fParam1, 0.01f) << "rms";
            EXPECT_EQ(m[i].fParam2, 0.0f);
        }
        // The marks reach the end of the input: the next one would lie beyond it.
        EXPECT_GT(m.back().iPosition + m.back().fPeriod, n - 1.0);
        std::printf("%6.0f Hz, f0 %3.0f to %3.0f: %d of %d marks within 2 %% of the period\n", c.fRate, c.dF0,
                    c.dF0End, iWithin, iChecked);
        ASSERT_GT(iChecked, 30) << c.fRate;
        EXPECT_GE(iWithin, 0.95 * iChecked) << c.fRate << " " << c.dF0;
    }
}

// Silence has no pitch: the marks keep the minimum period, unvoiced.
TEST(PSOLAAnalysisRT, SilenceStepsByTheMinimumPeriod)
{
    RTAnalysis a(44100.0f);
    a.feed({std::vector<float>(20000, 0.0f)}, 700);
    const std::vector<BvkPitchMark_t> m = a.marks();
    ASSERT_EQ(m.size(), 1u + 20000u / 32u);
    for (size_t i = 1; i < m.size(); ++i)
    {
        EXPECT_EQ(m[i].iPosition, static_cast<int64_t>(32 * i));
        EXPECT_EQ(m[i].fParam0, 0.0f);
        EXPECT_EQ(m[i].fPeriod, 32.0f);
    }
}

// A call larger than the buffer is taken in slices: nothing is written beyond the buffer (the
// sanitizer build checks), and the marks cover the whole input.
TEST(PSOLAAnalysisRT, CallsLargerThanTheBufferAreTakenWhole)
{
    for (float fRate : {44100.0f, 192000.0f})
    {
        // Longer than the largest buffer (32768 frames) and than the tracker takes at once (16384).
        const int n = static_cast<int>(fRate * 0.5);
        const voicetest::Voice_t v = Voice(fRate, 140.0, 140.0, 0.5);
        const std::vector<float> x = v.render(n);
        RTAnalysis a(fRate, 2);
        a.feed({x, x}, n);
        const std::vector<BvkPitchMark_t> m = a.marks();
        ASSERT_GT(m.size(), 60u);
        EXPECT_LE(m.back().iPosition, n);
        EXPECT_GT(m.back().iPosition, n - static_cast<int>(fRate / 100.0));
        int iNear = 0;
        for (size_t i = m.size() / 2; i < m.size(); ++i)
            iNear += std::fabs(m[i].fPeriod - fRate / 140.0) <= 0.03 * fRate / 140.0;
        EXPECT_GE(iNear, 0.9 * (m.size() - m.size() / 2)) << fRate;
    }
}

TEST(PSOLAAnalysisRT, ResetStartsAgainAndFinishClosesAtTheEnd)
{
    const voicetest::Voice_t v = Voice(44100.0, 170.0, 170.0, 1.0);
    const std::vector<float> x = v.render(44100);
    RTAnalysis used(44100.0f), fresh(44100.0f);
    used.feed({testsupport::noise(30000, 5u, 0.7)}, 1234);
    EXPECT_EQ(used.p->Reset(), kBvkNoError);
    ASSERT_EQ(used.pMarks->GetNumMarks(), 1);
    EXPECT_EQ(used.pMarks->GetPosition(0), 0);
    used.iFed = 0;
    used.feed({x}, 512);
    fresh.feed({x}, 512);
    const std::vector<BvkPitchMark_t> mu = used.marks(), mf = fresh.marks();
    ASSERT_EQ(mu.size(), mf.size());
    for (size_t i = 0; i < mu.size(); ++i)
    {
        EXPECT_EQ(mu[i].iPosition, mf[i].iPosition) << i;
        EXPECT_EQ(mu[i].fParam0, mf[i].fParam0) << i;
        EXPECT_EQ(mu[i].fPeriod, mf[i].fPeriod) << i;
    }
    // Finish closes with an empty mark at the end of the input, once.
    EXPECT_EQ(fresh.p->Finish(), kBvkNoError);
    EXPECT_EQ(fresh.p->Finish(), kBvkNoError);
    const std::vector<BvkPitchMark_t> m = fresh.marks();
    ASSERT_EQ(m.size(), mf.size() + (mf.back().iPosition < 44100 ? 1u : 0u));
    EXPECT_EQ(m.back().iPosition, 44100);
    EXPECT_EQ(m.back().fPeriod, 0.0f);
    EXPECT_EQ(m.back().fParam0, 0.0f);
    // SkipBlock has nothing to skip.
    EXPECT_EQ(fresh.p->SkipBlock(), kBvkNoError);
    EXPECT_EQ(fresh.marks().size(), m.size());
}

TEST(PSOLAAnalysisRT, NonFiniteInputLeavesMarksFinite)
{
    RTAnalysis a(48000.0f, 2);
    std::vector<float> l = testsupport::noise(48000, 9u, 0.5), r = l;
    const float values[] = {NAN, INFINITY, -INFINITY, 3e38f};
    for (size_t i = 3; i < l.size(); i += 97)
        l[i] = values[i % 4];
    a.feed({l, r}, 4800);
    // Afterwards a voice is marked as usual.
    const voicetest::Voice_t v = Voice(48000.0, 200.0, 200.0, 1.0);
    const std::vector<float> x = v.render(48000);
    a.feed({x, x}, 4800);
    const std::vector<BvkPitchMark_t> m = a.marks();
    for (const BvkPitchMark_t& k : m)
    {
        ASSERT_TRUE(std::isfinite(k.fParam0) && std::isfinite(k.fParam1) && std::isfinite(k.fParam3) &&
                    std::isfinite(k.fPeriod));
    }
    EXPECT_NEAR(m.back().fPeriod, 240.0, 240.0 * 0.03);
}
