// The monophonic engine through the engine interface, driven as the offline processor drives it:
// pitch, length, onsets, level and formants on a generated voice, channels, the interface's
// contract and its guards, and where it allocates.
#include "FluxanoUltaV3If.h"
#include "VoiceSignals.h"
#include "psola/FluxanoMONOLAV3.h"
#include "psola/PSOLASynthesis.h"
#include "psola/PitchMarks.h"
#include "support/AllocCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

using namespace voicetest;

namespace
{
constexpr double kFs = 44100.0;
constexpr int kMarkTrimStep = 128;

struct EngineDeleter
{
    void operator()(CFluxanoUltaV3If* p) const { CFluxanoUltaV3If::Destroy(p); }
};
using Engine = std::unique_ptr<CFluxanoUltaV3If, EngineDeleter>;

Engine makeEngine(int iMode, int iChannels = 1, int iBlock = 1024, float fRate = 44100.0f)
{
    CFluxanoUltaV3If* p = nullptr;
    EXPECT_EQ(CFluxanoUltaV3If::Create(p, iBlock, iChannels, iMode, fRate, 0.05625f), 0);
    return Engine(p);
}

// Three voiced segments after silence, at the low end, the middle and the top of speech f0.
Voice_t testVoice()
{
    Voice_t v;
    v.dSampleRate = kFs;
    v.segments = {{0.10, 0.55, 100.0, 0.0}, {0.70, 1.10, 160.0, 0.0}, {1.25, 1.60, 250.0, 0.0}};
    return v;
}

double semitones(double st)
{
    return std::pow(2.0, st / 12.0);
}

double segmentRms(const std::vector<float>& x, double t0, double t1)
{
    const int i0 = static_cast<int>(t0 * kFs),
              i1 = std::min(static_cast<int>(x.size()), static_cast<int>(t1 * kFs));
    return testsupport::rms(x.data() + i0, std::max(0, i1 - i0));
}

bool allFinite(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

struct Fed_t
{
    std::vector<float> out;
    std::vector<int> flushes; // every Flush result, the closing -1 included
};

// Feeds one channel without touching the factors: exactly the frames asked for (the first call
// iFirst frames instead, when given), then the rest of the input, then Flush until -1.
Fed_t feed(CFluxanoUltaV3If* e, const std::vector<float>& x, int iFirst = -1)
{
    Fed_t r;
    std::vector<float> block(1024);
    float* pOut = block.data();
    const int iTotal = static_cast<int>(x.size());
    int iPos = 0;
    for (int n = iFirst >= 0 ? iFirst : e->GetInputFramesNeeded(); iPos + n <= iTotal;
         n = e->GetInputFramesNeeded())
    {
        float* pIn = const_cast<float*>(x.data()) + iPos;
        if (e->Process(&pIn, n, &pOut) == 0)
            r.out.insert(r.out.end(), block.begin(), block.end());
        iPos += n;
    }
    float* pIn = const_cast<float*>(x.data()) + iPos;
    if (e->Process(&pIn, iTotal - iPos, &pOut) == 0)
        r.out.insert(r.out.end(), block.begin(), block.end());
    for (int k = 0; k < 1000; ++k)
    {
        const int n = e->Flush(&pOut);
        r.flushes.push_back(n);
        if (n < 0)
            break;
        r.out.insert(r.out.end(), block.begin(), block.begin() + n);
    }
    return r;
}

// The first frame where the output leaves the input by more than a rounding error; -1 when none.
int firstDifference(const std::vector<float>& out, const std::vector<float>& in)
{
    const size_t n = std::min(out.size(), in.size());
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(out[i] - in[i]) > 1e-5f)
            return static_cast<int>(i);
    return -1;
}
} // namespace

TEST(MonoEngine, FactoryBuildsItWithItsSizes)
{
    Engine e = makeEngine(kBvkModeMono);
    ASSERT_NE(dynamic_cast<CfluxanoMONOLAV3*>(e.get()), nullptr);
    EXPECT_EQ(e->GetMaxInputFramesNeeded(), 42552);
    float fStretch = 2.0f, fPitch = 1.0f;
    ASSERT_EQ(e->SetFactorsAdjustStretch(fStretch, fPitch, false), 0);
    EXPECT_EQ(fStretch, 2.0f);
    EXPECT_EQ(e->GetInputFramesNeeded(), 5120);
    fStretch = 0.5f;
    e->SetFactorsAdjustStretch(fStretch, fPitch, false);
    EXPECT_EQ(e->GetInputFramesNeeded(), 7168);
    // The analysis size follows the rate: 2 (S + block) + S / 0.05625.
    struct Case
    {
        float fRate;
        int iS;
    };
    for (const Case& c :
         {Case{64000.0f, 4096}, Case{96000.0f, 4096}, Case{192000.0f, 8192}, Case{384000.0f, 16384}})
    {
        Engine r = makeEngine(kBvkModeMono, 1, 1024, c.fRate);
        EXPECT_EQ(r->GetMaxInputFramesNeeded(), static_cast<int>(2.0f * (c.iS + 1024) + c.iS / 0.05625f))
            << c.fRate;
    }
    EXPECT_EQ(e->SetFormantFactor(1.5f), 0);
    EXPECT_EQ(e->SetEnvelopeOrder(40), 0);
    EXPECT_EQ(e->SetStereoInputMode(1), 0);
    EXPECT_EQ(e->SetTwoStageMode(true, true), 0);
}

// Pitch within 1 % (mode 4, resampled grains) or 2 % (mode 3, plain grains on tracked marks).
class MonoModes : public testing::TestWithParam<int>
{
};

TEST_P(MonoModes, PitchLengthOnsetsAndLevel)
{
    const int iMode = GetParam();
    const double dTolerance = iMode == kBvkModeMono ? 0.01 : 0.02;
    const Voice_t v = testVoice();
    const int N = static_cast<int>(1.7 * kFs);
    const std::vector<std::vector<float>> in = {v.render(N)};
    struct Case
    {
        double dStretch, dSemitones;
    };
    const Case cases[] = {{1.0, 4.0}, {1.0, -4.0},  {1.0, 12.0}, {1.0, -12.0}, {0.5, 0.0},
                          {0.8, 4.0}, {1.25, -4.0}, {2.0, 12.0}, {2.0, -12.0}, {1.25, 12.0}};
#ifdef FLUXANO_SANITIZE_BUILD
    const size_t iStep = 3; // every third case: the instrumented build is slow
#else
    const size_t iStep = 1;
#endif
    for (size_t k = 0; k < std::size(cases); k += iStep)
    {
        const Case& c = cases[k];
        SCOPED_TRACE(testing::Message() << "stretch " << c.dStretch << " semitones " << c.dSemitones);
        const double p = semitones(c.dSemitones);
        Engine e = makeEngine(iMode);
        const RunResult_t r = run(e.get(), in, static_cast<float>(c.dStretch), static_cast<float>(p), 1024);
        const std::vector<float>& o = r.out[0];
        EXPECT_NEAR(static_cast<double>(o.size()), N * c.dStretch, 1024.0);
        EXPECT_TRUE(allFinite(o));

        const PitchStats_t st = measurePitch(o, v, c.dStretch, p, dTolerance);
        ASSERT_GT(st.iVoiced, 30);
        EXPECT_GE(st.iWithin, 0.95 * st.iVoiced) << "worst " << st.dWorst;
        EXPECT_EQ(st.iOctave, 0);

        for (const Segment_t& seg : v.segments)
        {
            const double tIn = findOnset(in[0], kFs, seg.dStart - 0.08, seg.dStart + 0.1);
            const double tOn =
                findOnset(o, kFs, (seg.dStart - 0.08) * c.dStretch, (seg.dStart + 0.1) * c.dStretch);
            EXPECT_NEAR(tOn, tIn * c.dStretch, 0.015);
            const double dIn = segmentRms(in[0], seg.dStart + 0.05, seg.dEnd - 0.05);
            const double dOut =
                segmentRms(o, (seg.dStart + 0.05) * c.dStretch, (seg.dEnd - 0.05) * c.dStretch);
            EXPECT_NEAR(testsupport::toDb(dOut / dIn), 0.0, 1.5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, MonoModes, testing::Values(int(kBvkModeMono), int(kBvkModeMonoEnhanced)),
                         [](const testing::TestParamInfo<int>& i)
                         { return i.param == kBvkModeMono ? "Mode4" : "Mode3"; });

// Dialogue mode on higher voices under a 3 % vibrato, whose periods are shorter than the closest
// spacing two marks may have: their marks go a whole number of periods on, so the output keeps
// the pitch without octave-off frames, also where marks are skipped (stretch 0.5) or repeated
// (stretch 2). Marks at other spacings made 4 to 7 octave-off frames per second here.
TEST(MonoEngine, DialogueModeKeepsThePitchOfHigherVoicesUnderVibrato)
{
    struct Case
    {
        double dF0, dStretch, dSemitones;
        double dWithinOnePercent; // share of frames at least
    };
    // Within 1 % the marks' spacing, measured over the 17 ms after each mark, drifts with the
    // vibrato: where every other mark is skipped that shows (stretch 0.5).
    const Case cases[] = {
        {250.0, 2.0, 0.0, 0.95}, {250.0, 0.5, 0.0, 0.4}, {250.0, 1.25, -4.0, 0.85},
        {320.0, 2.0, 0.0, 0.95}, {320.0, 0.5, 0.0, 0.4}, {320.0, 1.0, 4.0, 0.95},
    };
#ifdef FLUXANO_SANITIZE_BUILD
    const size_t iCases = 2; // the instrumented build is slow: the rows where other marks failed
#else
    const size_t iCases = std::size(cases);
#endif
    for (size_t k = 0; k < iCases; ++k)
    {
        const Case& c = cases[k];
        SCOPED_TRACE(testing::Message()
                     << c.dF0 << " Hz, stretch " << c.dStretch << ", semitones " << c.dSemitones);
        Voice_t v;
        v.dVibratoDepth = 0.03;
        v.segments = {{0.05, 0.95, c.dF0, 0.0}};
        const std::vector<std::vector<float>> in = {v.render(static_cast<int>(1.0 * kFs))};
        const double p = semitones(c.dSemitones);
        Engine e = makeEngine(kBvkModeMono);
        const RunResult_t r = run(e.get(), in, static_cast<float>(c.dStretch), static_cast<float>(p), 1024);
        const PitchStats_t st2 = measurePitch(r.out[0], v, c.dStretch, p, 0.02);
        ASSERT_GT(st2.iVoiced, 20);
        EXPECT_EQ(st2.iOctave, 0);
        EXPECT_GE(st2.iWithin, 0.97 * st2.iVoiced) << "within 2 %, worst " << st2.dWorst;
        const PitchStats_t st1 = measurePitch(r.out[0], v, c.dStretch, p, 0.01);
        EXPECT_GE(st1.iWithin, c.dWithinOnePercent * st1.iVoiced) << "within 1 %";
    }
}

TEST(MonoEngine, FormantsMoveInMode4AndStayInMode3)
{
    Voice_t v;
    v.segments = {{0.05, 1.15, 120.0, 0.0}};
    const std::vector<std::vector<float>> in = {v.render(static_cast<int>(1.2 * kFs))};
    const std::vector<double> envIn = spectralEnvelope(in[0], kFs);
    for (int iMode : {int(kBvkModeMono), int(kBvkModeMonoEnhanced)})
        for (double st : {4.0, -4.0, 12.0, -12.0})
        {
            Engine e = makeEngine(iMode);
            const double p = semitones(st);
            const RunResult_t r = run(e.get(), in, 1.0f, static_cast<float>(p), 1024);
            const double dScale = fitEnvelopeScale(envIn, spectralEnvelope(r.out[0], kFs));
            const double dExpected = iMode == kBvkModeMono ? p : 1.0;
            EXPECT_NEAR(dScale / dExpected, 1.0, 0.1) << iMode << " " << st;
        }
}

TEST(MonoEngine, ChannelsStaySeparate)
{
    const Voice_t v = testVoice();
    const int N = static_cast<int>(1.0 * kFs);
    const std::vector<float> x = v.render(N);
    // Eight channels with eight pitches, harmonics of one 100 Hz period so that the mix the marks
    // come from is periodic. Swapping two channels' inputs leaves the mix, and so the marks,
    // unchanged: the outputs must swap exactly and nothing else may change.
    std::vector<std::vector<float>> in;
    std::vector<double> freqs;
    for (int c = 0; c < 8; ++c)
    {
        freqs.push_back(100.0 * (c + 2));
        in.push_back(testsupport::sine(N, freqs.back(), kFs, 0.2, 0.3 * c));
    }
    std::vector<std::vector<float>> swapped = in;
    std::swap(swapped[2], swapped[5]);
    const double p = 0.9;
    for (int iMode : {int(kBvkModeMono), int(kBvkModeMonoEnhanced)})
    {
        SCOPED_TRACE(iMode);
        {
            // A silent channel stays silent; identical channels give identical output.
            Engine e = makeEngine(iMode, 3);
            const RunResult_t r = run(e.get(), {x, std::vector<float>(N, 0.0f), x}, 1.3f, 1.2f, 1024);
            EXPECT_TRUE(std::all_of(r.out[1].begin(), r.out[1].end(), [](float f) { return f == 0.0f; }));
            EXPECT_EQ(r.out[0], r.out[2]);
            EXPECT_GT(testsupport::rms(r.out[0]), 0.01);
        }
        Engine e = makeEngine(iMode, 8), f = makeEngine(iMode, 8);
        const RunResult_t r = run(e.get(), in, 1.0f, static_cast<float>(p), 1024);
        const RunResult_t rs = run(f.get(), swapped, 1.0f, static_cast<float>(p), 1024);
        for (int c = 0; c < 8; ++c)
        {
            const int iFrom = c == 2 ? 5 : (c == 5 ? 2 : c);
            EXPECT_EQ(rs.out[c], r.out[iFrom]) << c;
        }
        if (iMode != kBvkModeMono)
            continue; // plain grains keep each tone's frequency region: no single shifted tone
        // Each channel carries its own tone, shifted, and none of the others'.
        for (int c = 0; c < 8; ++c)
            for (int k = 0; k < 8; ++k)
            {
                double dRes = 0.0;
                const double a =
                    testsupport::fitSine(r.out[c].data() + 8192, 16384, freqs[k] * p, kFs, &dRes);
                if (k == c)
                    EXPECT_NEAR(testsupport::toDb(a / 0.2), 0.0, 1.0) << c;
                else
                    EXPECT_LT(testsupport::toDb(a / 0.2), -40.0) << c << " " << k;
            }
    }
}

TEST(MonoEngine, OutputBlockSizeAndFactorChecks)
{
    Engine e = makeEngine(kBvkModeMono, 1, 512);
    EXPECT_EQ(e->SetOutputBlockSize(513), -1); // above the created size
    EXPECT_EQ(e->SetOutputBlockSize(0), -1);
    EXPECT_GE(e->SetOutputBlockSize(256), 0);
    const std::vector<float> x = testVoice().render(30000);
    std::vector<float> out(1024, 9.0f);
    float* pIn = const_cast<float*>(x.data());
    float* pOut = out.data();
    const int n = e->GetInputFramesNeeded();
    ASSERT_EQ(e->Process(&pIn, n, &pOut), 0);
    EXPECT_NE(out[255], 9.0f);
    EXPECT_EQ(out[256], 9.0f); // 256 frames per block now

    // Refused factors leave everything as it was.
    const float bad[] = {NAN, INFINITY, -INFINITY, 0.0f, -1.0f};
    for (float f : bad)
    {
        float fS = f, fP = 1.0f;
        EXPECT_EQ(e->SetFactorsAdjustStretch(fS, fP, false), 2) << f;
        fS = 1.0f;
        fP = f;
        EXPECT_EQ(e->SetFactorsAdjustPitch(fS, fP, false), 2) << f;
    }
    const Voice_t v = testVoice();
    const std::vector<std::vector<float>> in = {v.render(static_cast<int>(0.8 * kFs))};
    Engine a = makeEngine(kBvkModeMono), b = makeEngine(kBvkModeMono);
    float fS = 1.5f, fP = 0.8f;
    a->SetFactorsAdjustStretch(fS, fP, false);
    float fNan = NAN;
    EXPECT_EQ(a->SetFactorsAdjustStretch(fNan, fP, false), 2);
    b->SetFactorsAdjustStretch(fS, fP, false);
    // run() sets the same factors before every block; compare the first blocks before that.
    std::vector<float> oa(1024), ob(1024);
    float* pa = oa.data();
    float* pb = ob.data();
    pIn = const_cast<float*>(in[0].data());
    const int na = a->GetInputFramesNeeded(), nb = b->GetInputFramesNeeded();
    EXPECT_EQ(na, nb);
    a->Process(&pIn, na, &pa);
    b->Process(&pIn, nb, &pb);
    EXPECT_EQ(oa, ob);
}

TEST(MonoEngine, ProcessGuards)
{
    Engine e = makeEngine(kBvkModeMono);
    std::vector<float> x(50000, 0.1f), out(1024, 0.0f);
    float* pIn = x.data();
    float* pOut = out.data();
    // Nothing was ever given: no block.
    EXPECT_EQ(e->Process(&pIn, 0, &pOut), -1);
    EXPECT_EQ(e->GetNumBufferedOutputFrames(), 0);
    // More than the analysis can hold in one call.
    EXPECT_EQ(e->Process(&pIn, e->GetMaxInputFramesNeeded() + 1, &pOut), kBvkInvalidArgument);
    EXPECT_EQ(e->Process(&pIn, -5, &pOut), kBvkInvalidArgument);
    EXPECT_EQ(e->Process(&pIn, e->GetMaxInputFramesNeeded(), &pOut), 0);
    EXPECT_EQ(e->GetInputPosition(), 1024);
}

// Flush delivers full blocks, then one shorter block that ends the output where the input ends
// (its length times the stretch), then -1 for good. The stream's end comes either when the last
// mark is used up (pitch above 1) or while marks remain and only grain tails would follow (pitch
// below 1, long grains).
TEST(MonoEngine, FlushDeliversTheRemainderThenMinusOne)
{
    const Voice_t v = testVoice();
    const int N = 30000 + 333;
    const std::vector<float> x = v.render(N);
    struct Case
    {
        float fStretch, fPitch;
    };
    const Case cases[] = {{1.0f, 1.1f}, {0.8f, 1.1f}, {2.0f, 1.1f}, {1.3f, 0.7f}, {1.0f, 0.5f}};
    for (int iMode : {int(kBvkModeMono), int(kBvkModeMonoEnhanced)})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << "mode " << iMode << ", stretch " << c.fStretch << ", pitch " << c.fPitch);
            Engine e = makeEngine(iMode);
            float fS = c.fStretch, fP = c.fPitch;
            ASSERT_EQ(e->SetFactorsAdjustStretch(fS, fP, false), 0);
            const Fed_t r = feed(e.get(), x);
            const std::vector<int>& flushes = r.flushes;
            ASSERT_GE(flushes.size(), 2u);
            EXPECT_EQ(flushes.back(), -1);
            for (size_t k = 0; k + 2 < flushes.size(); ++k)
                EXPECT_EQ(flushes[k], 1024) << "flush " << k;
            const int iLast = flushes[flushes.size() - 2];
            EXPECT_GT(iLast, 0);
            EXPECT_LT(iLast, 1024); // the partial block
            EXPECT_NEAR(static_cast<double>(r.out.size()), N * c.fStretch, 2.0);
            std::vector<float> block(1024);
            float* pOut = block.data();
            EXPECT_EQ(e->Flush(&pOut), -1);
        }
}

TEST(MonoEngine, ResetThenTheSameInputGivesTheOutputOfAFreshInstance)
{
    const Voice_t v = testVoice();
    const std::vector<std::vector<float>> loud = {testsupport::noise(40000, 3, 0.9)};
    const std::vector<std::vector<float>> in = {v.render(static_cast<int>(1.0 * kFs))};
    for (int iMode : {int(kBvkModeMono), int(kBvkModeMonoEnhanced)})
    {
        Engine used = makeEngine(iMode), fresh = makeEngine(iMode);
        run(used.get(), loud, 1.3f, 0.7f, 1024);
        EXPECT_EQ(used->Reset(), 0);
        const RunResult_t a = run(used.get(), in, 1.3f, 0.7f, 1024);
        const RunResult_t b = run(fresh.get(), in, 1.3f, 0.7f, 1024);
        EXPECT_EQ(a.out[0], b.out[0]) << iMode;
    }
}

// Reset returns the factors to 1.0 until they are set again (the engine interface's rule): the
// output is then the input, and the end of the stream is sized by the stretch in force, not by
// the one set before the reset.
TEST(MonoEngine, AfterResetTheFactorsAreOneUntilSetAgain)
{
    const std::vector<float> x = testVoice().render(30000);
    for (int iMode : {int(kBvkModeMono), int(kBvkModeMonoEnhanced)})
    {
        SCOPED_TRACE(iMode);
        Engine e = makeEngine(iMode);
        float fS = 2.0f, fP = 1.3f;
        ASSERT_EQ(e->SetFactorsAdjustStretch(fS, fP, false), 0);
        EXPECT_NEAR(static_cast<double>(feed(e.get(), x).out.size()), 60000.0, 2.0);
        ASSERT_EQ(e->Reset(), 0);
        const Fed_t r = feed(e.get(), x);
        EXPECT_NEAR(static_cast<double>(r.out.size()), 30000.0, 2.0);
        EXPECT_EQ(firstDifference(r.out, x), -1);
    }
}

// A first call with fewer frames than asked for places no mark yet, so it delivers no block; the
// output must still start with the input's first frame. At unit factors it is the input itself.
TEST(MonoEngine, AFirstCallShorterThanAskedDelaysNothing)
{
    const std::vector<float> x = testVoice().render(30000);
    for (int iMode : {int(kBvkModeMono), int(kBvkModeMonoEnhanced)})
        for (int iFirst : {1, 1000})
        {
            SCOPED_TRACE(testing::Message() << "mode " << iMode << ", first call " << iFirst << " frames");
            Engine e = makeEngine(iMode);
            const Fed_t r = feed(e.get(), x, iFirst);
            EXPECT_NEAR(static_cast<double>(r.out.size()), 30000.0, 2.0);
            EXPECT_EQ(firstDifference(r.out, x), -1);
        }
}

// Before any mark exists the engine asks for what two blocks of output need at the stretch in
// force (S + block + S / min(1, stretch), at least 5120 frames at 44.1 kHz); mode 3 asks for two
// analysis blocks and a half more, which its analysis and tracker hold back. Either way the first
// call with what was asked for delivers a block.
TEST(MonoEngine, FirstRequestCoversWhatTheAnalysisHoldsBack)
{
    Voice_t v;
    v.segments = {{0.0, 0.5, 140.0, 0.0}};
    const std::vector<float> x = v.render(static_cast<int>(0.5 * kFs));
    struct Case
    {
        int iMode;
        float fStretch;
        int iFrames;
    };
    for (const Case& c : {Case{kBvkModeMono, 1.0f, 5120}, Case{kBvkModeMono, 0.5f, 7168},
                          Case{kBvkModeMonoEnhanced, 1.0f, 10240}, Case{kBvkModeMonoEnhanced, 0.5f, 12288}})
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.iMode << ", stretch " << c.fStretch);
        Engine e = makeEngine(c.iMode);
        float fS = c.fStretch, fP = 1.0f;
        ASSERT_EQ(e->SetFactorsAdjustStretch(fS, fP, false), 0);
        const int n = e->GetInputFramesNeeded();
        EXPECT_EQ(n, c.iFrames);
        std::vector<float> out(1024);
        float* pIn = const_cast<float*>(x.data());
        float* pOut = out.data();
        EXPECT_EQ(e->Process(&pIn, n, &pOut), 0);
    }
}

// The store is trimmed by the oldest 128 marks once it holds more than 1024, and the synthesis
// keeps its place: 1025 marks become 897, the first of them the old 129th, and the synthesis'
// mark index moves down by 128, onto the mark it was on.
TEST(MonoEngine, MarkStoreDropsTheOldest128MarksBeyond1024)
{
    Engine e = makeEngine(kBvkModeMono);
    auto* pMono = dynamic_cast<CfluxanoMONOLAV3*>(e.get());
    ASSERT_NE(pMono, nullptr);
    CPitchMarksIf* pMarks = pMono->GetPitchMarks();
    Voice_t v;
    v.segments = {{0.0, 2.0, 180.0, 0.0}};
    const std::vector<float> x = v.render(static_cast<int>(2.0 * kFs));
    std::vector<float> out(1024);
    float* pOut = out.data();
    int iPos = 0;
    // Until the synthesis has passed 128 marks.
    while (pMono->GetSynthesis()->GetMarkIndex() < kMarkTrimStep)
    {
        const int n = e->GetInputFramesNeeded();
        ASSERT_LE(iPos + n, static_cast<int>(x.size()));
        float* pIn = const_cast<float*>(x.data()) + iPos;
        ASSERT_EQ(e->Process(&pIn, n, &pOut), 0);
        iPos += n;
    }
    ASSERT_LE(pMarks->GetNumMarks(), 1024);
    // Marks beyond the input, up to 1025 in all; the next block brings no input, so no new ones.
    for (int64_t iNext = pMarks->GetLastPosition() + 200; pMarks->GetNumMarks() < 1025; iNext += 200)
        pMarks->AddMark(iNext, 12.0f, 0.0f, 0.0f, 0.0f);
    BvkPitchMark_t* pm = nullptr;
    const int iBefore = pMarks->GetMarks(&pm);
    const std::vector<BvkPitchMark_t> before(pm, pm + iBefore);
    float* pIn = const_cast<float*>(x.data()) + iPos;
    ASSERT_EQ(e->Process(&pIn, 0, &pOut), 0);
    const int iIndex = pMono->GetSynthesis()->GetMarkIndex();
    ASSERT_EQ(pMarks->GetNumMarks(), 897);
    EXPECT_EQ(pMarks->GetPosition(0), before[128].iPosition);
    EXPECT_EQ(pMarks->GetPosition(896), before[1024].iPosition);
    // The synthesis' mark is still the one nearest to where it reads.
    const double dAt = static_cast<double>(pMarks->GetPosition(iIndex));
    EXPECT_NEAR(dAt, pMono->GetSynthesis()->GetInputPosition(), 1500.0) << iIndex;
}

// The store is trimmed as the input goes on, so it holds about 1024 marks however long the input
// is: on a voice at 8 kHz (about 1950 marks in all), where it never outgrows the 2048 it was made
// with (which would allocate while processing), and on low-passed noise in mode 3, whose marks
// come as close as 8 frames, hundreds in one block.
TEST(MonoEngine, LongInputKeepsTheMarkStoreBounded)
{
    struct Case
    {
        const char* pszName;
        int iMode;
        float fRate, fStretch, fPitch;
        int iMaxMarks; // after any block
    };
    Voice_t v;
    v.dSampleRate = 8000.0;
    v.segments = {{0.0, 60.0, 130.0, 0.0}};
#ifdef FLUXANO_SANITIZE_BUILD
    // The instrumented build is slow: long enough to trim, too short to show the old growth.
    const double dVoiceSeconds = 20.0, dNoiseSeconds = 0.5;
#else
    const double dVoiceSeconds = 30.0, dNoiseSeconds = 1.0;
#endif
    std::vector<float> noise = testsupport::noise(static_cast<int>(dNoiseSeconds * kFs), 1, 0.2);
    double y = 0.0;
    for (float& f : noise)
    {
        y = 0.9 * y + f;
        f = static_cast<float>(y);
    }
    const std::vector<float> voice = v.render(static_cast<int>(dVoiceSeconds * 8000.0));
    for (const Case& c : {Case{"voice", kBvkModeMono, 8000.0f, 1.0f, 1.2f, 1024},
                          Case{"dense marks", kBvkModeMonoEnhanced, 44100.0f, 0.5f, 1.0f, 2048}})
    {
        SCOPED_TRACE(c.pszName);
        const std::vector<float>& x = c.iMode == kBvkModeMono ? voice : noise;
        const int N = static_cast<int>(x.size());
        Engine e = makeEngine(c.iMode, 1, 1024, c.fRate);
        auto* pMono = dynamic_cast<CfluxanoMONOLAV3*>(e.get());
        ASSERT_NE(pMono, nullptr);
        float fS = c.fStretch, fP = c.fPitch;
        ASSERT_EQ(e->SetFactorsAdjustStretch(fS, fP, false), 0);
        std::vector<float> block(1024), out;
        out.reserve(static_cast<size_t>(N * c.fStretch) + 4096);
        float* pOut = block.data();
        int iPos = 0, iMaxMarks = 0, iFailures = 0;
        testsupport::ScopedAllocCounter counter;
        for (int n = e->GetInputFramesNeeded(); iPos + n <= N; n = e->GetInputFramesNeeded())
        {
            float* pIn = const_cast<float*>(x.data()) + iPos;
            if (e->Process(&pIn, n, &pOut) == 0)
                out.insert(out.end(), block.begin(), block.end());
            else
                ++iFailures;
            iPos += n;
            iMaxMarks = std::max(iMaxMarks, pMono->GetPitchMarks()->GetNumMarks());
        }
        EXPECT_LE(iMaxMarks, c.iMaxMarks);
        if (c.iMode == kBvkModeMono)
        {
            EXPECT_EQ(counter.allocations(), 0) << "allocated while processing";
        }
        EXPECT_LE(iFailures, 1);
        // What the input gave, less what the analysis still holds back.
        EXPECT_NEAR(static_cast<double>(out.size()), iPos * c.fStretch, 6000.0);
        if (c.iMode != kBvkModeMono)
            continue;
        // The level holds up to the end.
        const double dStart = testsupport::rms(out.data() + 8000, 16000);
        const double dEnd = testsupport::rms(out.data() + out.size() - 40000, 16000);
        EXPECT_NEAR(testsupport::toDb(dEnd / dStart), 0.0, 1.0);
    }
}

TEST(MonoEngine, NonFiniteInputAndExtremeFactors)
{
    const Voice_t v = testVoice();
    std::vector<float> x = v.render(static_cast<int>(0.5 * kFs));
    x[5000] = NAN;
    x[9000] = INFINITY;
    x[9001] = -INFINITY;
    x[12000] = 1e30f;
    x[12001] = -3e38f;
    for (int i = 15000; i < 16000; ++i)
        x[i] = 1e-40f; // denormals
    const float factors[][2] = {{1.0f, 1.0f}, {1e-6f, 1.0f},  {1e6f, 1.0f},  {1.0f, 1e-6f},
                                {1.0f, 1e6f}, {0.05f, 20.0f}, {20.0f, 0.05f}};
    for (int iMode : {int(kBvkModeMono), int(kBvkModeMonoEnhanced)})
        for (const auto& f : factors)
        {
            Engine e = makeEngine(iMode, 2);
            const RunResult_t r = run(e.get(), {x, std::vector<float>(x.size(), 0.0f)}, f[0], f[1], 1024);
            EXPECT_TRUE(allFinite(r.out[0])) << f[0] << " " << f[1];
            EXPECT_TRUE(allFinite(r.out[1]));
        }
}

TEST(MonoEngine, AllocatesOnlyAtCreation)
{
    const Voice_t v = testVoice();
    const std::vector<float> x = v.render(static_cast<int>(1.6 * kFs));
    for (int iMode : {int(kBvkModeMono), int(kBvkModeMonoEnhanced)})
    {
        testsupport::ScopedAllocCounter counter;
        {
            Engine e = makeEngine(iMode, 2);
            std::vector<float> o0(1024), o1(1024);
            float* pOut[2] = {o0.data(), o1.data()};
            float fS = 1.25f, fP = 0.8f;
            int iPos = 0, iBlocks = 0;
            int64_t iAtStart = -1;
            while (true)
            {
                e->SetFactorsAdjustPitch(fS, fP, false);
                const int n = e->GetInputFramesNeeded();
                if (iPos + n > static_cast<int>(x.size()))
                    break;
                float* pIn[2] = {const_cast<float*>(x.data()) + iPos, const_cast<float*>(x.data()) + iPos};
                e->Process(pIn, n, pOut);
                iPos += n;
                if (++iBlocks == 1)
                    iAtStart = counter.allocations();
            }
            EXPECT_GT(iBlocks, 40);
            EXPECT_EQ(counter.allocations(), iAtStart) << iMode;
        }
        EXPECT_EQ(counter.stats().iLive, 0);
    }
}

TEST(MonoEngine, AllocationFailureInCreateIsReported)
{
    int iFailures = 0;
    for (int k = 0; k < 40; ++k)
    {
        testsupport::ScopedAllocCounter counter(k);
        CFluxanoUltaV3If* p = reinterpret_cast<CFluxanoUltaV3If*>(0x1);
        const int iErr = CFluxanoUltaV3If::Create(p, 1024, 2, kBvkModeMono, 44100.0f, 0.05625f);
        if (iErr != 0)
        {
            EXPECT_EQ(iErr, kBvkMemError);
            EXPECT_EQ(p, nullptr);
            ++iFailures;
        }
        CFluxanoUltaV3If::Destroy(p);
        EXPECT_EQ(counter.stats().iLive, 0) << k;
    }
    EXPECT_GT(iFailures, 10);
}
