// PSOLA analysis: marks on silence, on periodic signals and at onsets, the end of input, and
// memory safety over every rate band.
#include "psola/PSOLAAnalysis.h"
#include "VoiceSignals.h"
#include "psola/PitchMarks.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Analysis
{
    Analysis(int iSize, float fRate, int iChannels = 1, int iMaxFrames = 0, bool bEnhanced = false)
    {
        CPitchMarksIf::Create(pMarks);
        pMarks->Init(2048);
        EXPECT_EQ(CPSOLAAnalysisIf::Create(p, pMarks, iSize, iChannels, bEnhanced, 1, iMaxFrames, fRate), 0);
    }
    ~Analysis()
    {
        CPSOLAAnalysisIf::Destroy(p);
        CPitchMarksIf::Destroy(pMarks);
    }
    void feed(const std::vector<float>& x, int iChunk)
    {
        for (int i = 0; i < static_cast<int>(x.size()); i += iChunk)
        {
            float* pf = const_cast<float*>(x.data()) + i;
            p->Analyse(&pf, std::min(iChunk, static_cast<int>(x.size()) - i));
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
};

// A pulse train through a two-pole resonance: a voiced-like periodic signal.
std::vector<float> pulses(int n, double dPeriod, double dAmp)
{
    std::vector<float> x(static_cast<size_t>(n));
    double y1 = 0.0, y2 = 0.0, dNext = 0.0;
    const double r = 0.97, w = 2.0 * testsupport::kPi * 700.0 / 44100.0;
    for (int i = 0; i < n; ++i)
    {
        double e = 0.0;
        if (i >= dNext)
        {
            e = 1.0;
            dNext += dPeriod;
        }
        const double y = e + 2.0 * r * std::cos(w) * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        x[i] = static_cast<float>(dAmp * 0.05 * y);
    }
    return x;
}
} // namespace

TEST(PSOLAAnalysis, CreateChecksAndFirstMark)
{
    CPitchMarksIf* pMarks = nullptr;
    CPitchMarksIf::Create(pMarks);
    CPSOLAAnalysisIf* p = nullptr;
    EXPECT_EQ(CPSOLAAnalysisIf::Create(p, nullptr, 0, 1, false, 1, 0, 44100.0f), 5000003);
    EXPECT_EQ(CPSOLAAnalysisIf::Create(p, pMarks, 0, 1, false, 1, 0, 512000.0f), 5000003);
    ASSERT_EQ(CPSOLAAnalysisIf::Create(p, pMarks, 0, 1, false, 1, 0, 44100.0f), 0);
    ASSERT_EQ(pMarks->GetNumMarks(), 1);
    EXPECT_EQ(pMarks->GetPosition(0), 0);
    EXPECT_EQ(p->GetNumFreeFrames(), 32768);
    CPSOLAAnalysisIf::Destroy(p);
    EXPECT_EQ(CPSOLAAnalysisIf::Destroy(nullptr), 0);
    CPitchMarksIf::Destroy(pMarks);
}

TEST(PSOLAAnalysis, SilenceAdvancesByAFixedStepUnvoiced)
{
    struct Case
    {
        int iSize;
        float fRate;
        int iStep;
    };
    // The formant core's size steps by half a window; the monophonic engine's (a window of two
    // blocks) by the shortest segment, a quarter block, so that onsets stay sharp.
    for (const Case& c : {Case{0, 44100.0f, 192}, Case{-1, 44100.0f, 128}, Case{0, 96000.0f, 384}})
    {
        Analysis a(c.iSize, c.fRate);
        a.feed(std::vector<float>(30000, 0.0f), 1000);
        const std::vector<BvkPitchMark_t> m = a.marks();
        ASSERT_GT(m.size(), 10u);
        for (size_t i = 1; i < m.size(); ++i)
        {
            EXPECT_EQ(m[i].iPosition - m[i - 1].iPosition, c.iStep) << c.iSize << " " << i;
            EXPECT_EQ(m[i].fParam0, 0.0f);
            EXPECT_EQ(m[i].fParam1, 0.0f);
            EXPECT_EQ(m[i].fParam2, 0.0f);
        }
    }
}

TEST(PSOLAAnalysis, PeriodicSignalGetsPeriodSynchronousVoicedMarks)
{
    for (double dPeriod : {180.0, 300.0, 441.0})
    {
        Analysis a(0, 44100.0f);
        a.feed(pulses(44100, dPeriod, 1.0), 5120);
        const std::vector<BvkPitchMark_t> m = a.marks();
        int iChecked = 0;
        for (size_t i = 4; i < m.size(); ++i)
        {
            const double d = static_cast<double>(m[i].iPosition - m[i - 1].iPosition);
            const double k = std::round(d / dPeriod);
            EXPECT_GE(k, 1.0);
            EXPECT_NEAR(d, k * dPeriod, 1.0) << dPeriod << " mark " << i;
            EXPECT_EQ(m[i].fParam0, 12.0f);
            EXPECT_NEAR(m[i].fPeriod, d, 0.5);
            ++iChecked;
        }
        EXPECT_GT(iChecked, 30);
    }
}

TEST(PSOLAAnalysis, MarksDoNotDependOnHowTheInputIsCut)
{
    const std::vector<float> x = pulses(30000, 233.3, 0.7);
    Analysis a(0, 44100.0f), b(0, 44100.0f);
    a.feed(x, 30000);
    b.feed(x, 777);
    const std::vector<BvkPitchMark_t> ma = a.marks(), mb = b.marks();
    ASSERT_EQ(ma.size(), mb.size());
    for (size_t i = 0; i < ma.size(); ++i)
        EXPECT_EQ(ma[i].iPosition, mb[i].iPosition) << i;
}

TEST(PSOLAAnalysis, EnhancedMarksSitOnTheWaveformPeaksOfALowVoice)
{
    // A 100 Hz voice whose period glides by 1 % after a pause: a mark that reaches its peak two
    // frames per period never catches up, so the marks must go onto the peaks at once.
    const int iOnset = 4410, n = 30000;
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    double dPhase = 0.0;
    const std::vector<float> ring = pulses(600, 1e9, 1.0); // one impulse response
    for (int i = iOnset; i < n; ++i)
    {
        const double dPeriod = 441.0 * (1.0 + 0.01 * std::sin(2.0 * testsupport::kPi * 5.0 * i / 44100.0));
        dPhase += 1.0 / dPeriod;
        if (dPhase >= 1.0)
        {
            dPhase -= 1.0;
            for (int k = 0; k < 600 && i + k < n; ++k)
                x[static_cast<size_t>(i + k)] += ring[static_cast<size_t>(k)];
        }
    }
    Analysis a(2048, 44100.0f, 1, 60000, true);
    a.feed(x, 1024);
    a.p->Finish();
    int iVoiced = 0, iOnPeak = 0;
    for (const BvkPitchMark_t& m : a.marks())
    {
        if (m.fParam0 == 0.0f || m.iPosition < iOnset + 2205 || m.iPosition + 220 >= n)
            continue;
        // The largest sample within half a period either side.
        int iPeak = static_cast<int>(m.iPosition);
        for (int i = static_cast<int>(m.iPosition) - 220; i < m.iPosition + 220; ++i)
            if (std::fabs(x[static_cast<size_t>(i)]) > std::fabs(x[static_cast<size_t>(iPeak)]))
                iPeak = i;
        ++iVoiced;
        if (std::abs(iPeak - static_cast<int>(m.iPosition)) <= 4)
            ++iOnPeak;
    }
    ASSERT_GT(iVoiced, 40);
    EXPECT_GE(iOnPeak, 0.95 * iVoiced);
}

TEST(PSOLAAnalysis, OnsetIsATransientAndTheNextTwoMarksAreNot)
{
    Analysis a(-1, 44100.0f);
    std::vector<float> x(20000, 0.0f);
    const std::vector<float> burst = testsupport::noise(10000, 4, 0.8);
    std::copy(burst.begin(), burst.end(), x.begin() + 10000);
    a.feed(x, 512);
    const std::vector<BvkPitchMark_t> m = a.marks();
    size_t iOnset = 0;
    for (size_t i = 1; i < m.size(); ++i)
        if (m[i].fParam2 > 0.7f)
        {
            iOnset = i;
            break;
        }
    ASSERT_GT(iOnset, 0u);
    EXPECT_GE(m[iOnset].iPosition, 10000);
    EXPECT_LE(m[iOnset].iPosition - m[iOnset - 1].iPosition, 512);
    EXPECT_LT(m[iOnset - 1].iPosition, 10000 + 1);
    ASSERT_GT(m.size(), iOnset + 2);
    EXPECT_EQ(m[iOnset + 1].fParam2, 0.0f);
    EXPECT_EQ(m[iOnset + 2].fParam2, 0.0f);
    // Voicing of the plain form follows the low-passed peak.
    EXPECT_EQ(m[iOnset + 3].fParam0, 12.0f);
    EXPECT_EQ(m[iOnset - 1].fParam0, 0.0f);
}

TEST(PSOLAAnalysis, FinishClosesTheListAtTheEndOfInput)
{
    for (int iLength : {1000, 1000 + 44100, 3})
    {
        Analysis a(0, 44100.0f);
        a.feed(pulses(iLength, 250.0, 0.5), 4096);
        a.p->Finish();
        const std::vector<BvkPitchMark_t> m = a.marks();
        ASSERT_GE(m.size(), 2u);
        EXPECT_EQ(m.back().iPosition, iLength);
        EXPECT_EQ(m.back().fPeriod, 0.0f);
        EXPECT_EQ(m.back().fParam0, 0.0f);
        for (size_t i = 1; i < m.size(); ++i)
            EXPECT_GT(m[i].iPosition, m[i - 1].iPosition);
    }
}

TEST(PSOLAAnalysis, ResetStartsAgainFromPositionZero)
{
    Analysis used(0, 44100.0f), fresh(0, 44100.0f);
    used.feed(testsupport::noise(20000, 1, 0.9), 3000);
    used.p->Reset();
    EXPECT_EQ(used.pMarks->GetNumMarks(), 1);
    const std::vector<float> x = pulses(20000, 210.0, 0.6);
    used.feed(x, 3000);
    fresh.feed(x, 3000);
    const std::vector<BvkPitchMark_t> mu = used.marks(), mf = fresh.marks();
    ASSERT_EQ(mu.size(), mf.size());
    for (size_t i = 0; i < mu.size(); ++i)
    {
        EXPECT_EQ(mu[i].iPosition, mf[i].iPosition);
        EXPECT_EQ(mu[i].fParam2, mf[i].fParam2);
    }
}

TEST(PSOLAAnalysis, EveryRateBandRunsWithinItsBuffers)
{
    // Under the sanitizer this checks the correlator and buffer sizes of every configuration.
#ifdef FLUXANO_SANITIZE_BUILD
    const int n = 12000; // the instrumented build is slow; every band still runs
#else
    const int n = 40000;
#endif
    for (float fRate : {8000.0f, 32000.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f})
        for (int iSize : {0, -1})
        {
            Analysis a(iSize, fRate, 2, n);
            const std::vector<float> x = testsupport::noise(n, 8, 0.5);
            std::vector<float> y = pulses(n, fRate / 150.0, 0.5);
            for (int i0 = 0; i0 < n; i0 += n / 2)
            {
                float* pp[2] = {const_cast<float*>(x.data()) + i0, y.data() + i0};
                a.p->Analyse(pp, n / 2);
            }
            a.p->Finish();
            EXPECT_GT(a.pMarks->GetNumMarks(), 3) << fRate << " " << iSize;
            EXPECT_EQ(a.pMarks->GetLastPosition(), n);
        }
}

TEST(PSOLAAnalysis, SkipBlockAddsAnEmptyMark)
{
    Analysis a(0, 44100.0f);
    a.p->SkipBlock();
    ASSERT_EQ(a.pMarks->GetNumMarks(), 2);
    EXPECT_EQ(a.pMarks->GetPosition(1), 1024);
    EXPECT_EQ(a.pMarks->GetParam1(1), 0.0f);
}

// Dialogue mode's analysis (size 0) on voices with a 3 % vibrato: consecutive marks are a whole
// number of periods apart, for a low voice (a period longer than a quarter window) as for higher
// ones, whose period is shorter than the closest spacing a mark may have and whose marks go a
// whole number of periods on.
TEST(PSOLAAnalysis, DialogueMarksAreWholePeriodsApartUnderVibrato)
{
    constexpr double kFs = 44100.0;
    for (double dF0 : {100.0, 250.0, 320.0, 400.0})
    {
        voicetest::Voice_t v;
        v.dVibratoDepth = 0.03;
        v.segments = {{0.05, 0.75, dF0, 0.0}};
        const int n = static_cast<int>(0.8 * kFs);
        Analysis a(0, static_cast<float>(kFs));
        a.feed(v.render(n), 5120);
        std::vector<int> positions;
        for (const BvkPitchMark_t& m : a.marks())
            positions.push_back(static_cast<int>(m.iPosition));
        int iCount = 0;
        const double dShare = voicetest::wholePeriodShare(
            positions, v.cycles(n), static_cast<int>(0.09 * kFs), static_cast<int>(0.71 * kFs), &iCount);
        ASSERT_GT(iCount, 40) << dF0 << " Hz";
        EXPECT_GE(dShare, 0.95) << dF0 << " Hz";
    }
}

// A lone click correlates with nothing at any shift: the search comes back with the expected lag,
// which would put the mark closer than a quarter of the minimum period. The plain analysis moves
// it one previous segment on instead, so the marks keep the step they had in the silence before.
TEST(PSOLAAnalysis, PlainAnalysisMovesATooCloseMarkOnByThePreviousSegment)
{
    struct Case
    {
        const char* pszName;
        int iSize;
        int iStep; // of silence
    };
    for (const Case& c : {Case{"dialogue size", 0, 192}, Case{"formant core's size", -1, 128}})
    {
        Analysis a(c.iSize, 44100.0f);
        std::vector<float> x(20000, 0.0f);
        x[10007] = 0.8f;
        a.feed(x, 1000);
        const std::vector<BvkPitchMark_t> m = a.marks();
        ASSERT_GT(m.size(), 20u);
        bool bClickCommitted = false;
        for (size_t i = 1; i < m.size(); ++i)
        {
            EXPECT_EQ(m[i].iPosition - m[i - 1].iPosition, c.iStep) << c.pszName << ", mark " << i;
            bClickCommitted |= m[i - 1].iPosition <= 10007 && m[i].iPosition > 10007 && m[i].fParam1 > 0.0f;
        }
        EXPECT_TRUE(bClickCommitted) << c.pszName;
    }
}

// Low-passed noise correlates best at the smallest shifts. On this one the tracker never finds a
// pitch, so the enhanced search runs with its short unvoiced window and keeps finding marks too
// close to the last one. The enhanced analysis places no mark there: it moves on by the short
// segment and searches again, so the marks come as close as allowed (a quarter of the minimum
// period, 8 frames at 44.1 kHz), never closer, and never a previous segment's length apart.
TEST(PSOLAAnalysis, EnhancedAnalysisSkipsATooCloseMark)
{
    std::vector<float> x = testsupport::noise(13000, 1, 0.2);
    double y = 0.0;
    for (float& v : x)
    {
        y = 0.9 * y + v;
        v = static_cast<float>(y);
    }
    Analysis a(2048, 44100.0f, 1, 60000, true);
    a.feed(x, 4096);
    const std::vector<BvkPitchMark_t> m = a.marks();
    ASSERT_GT(m.size(), 300u) << "the search no longer runs too close on this input";
    int iShortest = 0;
    for (size_t i = 1; i < m.size(); ++i)
    {
        const int64_t d = m[i].iPosition - m[i - 1].iPosition;
        EXPECT_GE(d, 8) << "mark " << i;
        iShortest += d == 8;
    }
    EXPECT_GE(iShortest, 0.9 * static_cast<double>(m.size()));
}
