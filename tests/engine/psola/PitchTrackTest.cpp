// The pitch tracker, measured on synthetic vowels (a band-limited pulse train through three formant
// resonators, with vibrato) and on noise, fed as the PSOLA analysis feeds it: exactly the frames
// it asks for, one hop per call.
#include "psola/PitchTrack.h"
#include "BvkError.h"
#include "support/AllocCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double kPi = testsupport::kPi;

struct Vowel
{
    const char* pszName;
    double adFormant[3];
    double adBandwidth[3];
};
const Vowel kVowelA = {"a", {730.0, 1090.0, 2440.0}, {90.0, 110.0, 170.0}};
const Vowel kVowelI = {"i", {270.0, 2290.0, 3010.0}, {60.0, 100.0, 120.0}};
const Vowel kVowelU = {"u", {300.0, 870.0, 2240.0}, {60.0, 90.0, 150.0}};

// f0 with vibrato: f0 (1 + depth sin(2 pi 5.5 t)).
double F0At(double t, double dF0, double dDepth)
{
    return dF0 * (1.0 + dDepth * std::sin(2.0 * kPi * 5.5 * t));
}

// A voiced segment: the harmonics of the (varying) fundamental below 5 kHz with a 1/h source
// slope (a band-limited pulse train after the glottal low-pass), through three two-pole formant
// resonators. Scaled to a peak of about 0.5.
std::vector<float> SynthVowel(const Vowel& v, double dF0, double dDepth, double dSeconds, double dRate)
{
    const int n = static_cast<int>(dSeconds * dRate);
    std::vector<double> src(n);
    double dPhase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double f0 = F0At(i / dRate, dF0, dDepth);
        const int iHarm = static_cast<int>(5000.0 / f0);
        double s = 0.0;
        for (int h = 1; h <= iHarm; ++h)
            s += std::sin(h * dPhase) / h;
        src[i] = s;
        dPhase += 2.0 * kPi * f0 / dRate;
        if (dPhase > 2.0 * kPi)
            dPhase -= 2.0 * kPi;
    }
    for (int k = 0; k < 3; ++k)
    {
        const double r = std::exp(-kPi * v.adBandwidth[k] / dRate);
        const double a1 = -2.0 * r * std::cos(2.0 * kPi * v.adFormant[k] / dRate);
        const double a2 = r * r;
        const double g = 1.0 + a1 + a2; // unit gain at DC
        double y1 = 0.0, y2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double y = g * src[i] - a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = y;
            src[i] = y;
        }
    }
    double dPeak = 1e-9;
    for (double x : src)
        dPeak = std::max(dPeak, std::fabs(x));
    std::vector<float> out(n);
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(0.5 * src[i] / dPeak);
    return out;
}

struct Frame
{
    double dCentre; // seconds
    BvkPitchResult_t r;
};

// Feeds the signal one hop per call, as the PSOLA analysis does; one frame per call.
std::vector<Frame> Track(const std::vector<float>& x, int iRate, int iMode = CPitchTrack::kModeFine)
{
    CPitchTrack* p = nullptr;
    EXPECT_EQ(CPitchTrack::Create(p, iRate, 1, iMode), kBvkNoError);
    std::vector<Frame> frames;
    if (!p)
        return frames;
    const int iHop = p->GetHopSize();
    std::vector<float> buf;
    BvkPitchResult_t r = {};
    size_t pos = 0;
    for (int i = 0;; ++i)
    {
        const int n = p->GetInputFramesNeeded();
        if (pos + n > x.size())
            break;
        buf.assign(x.begin() + static_cast<ptrdiff_t>(pos), x.begin() + static_cast<ptrdiff_t>(pos + n));
        EXPECT_EQ(p->Process(buf.data(), n, &r), kBvkNoError);
        pos += n;
        // Frame i ends at 11025 Hz sample (i + 1) hop; it is 1024 samples long.
        frames.push_back({((i + 1) * iHop - 512) / 11025.0, r});
    }
    CPitchTrack::Destroy(p);
    return frames;
}

struct Score
{
    int iFrames = 0, iWithin = 0, iVoiced = 0, iOctave = 0;
    double dMinDb = 1e9, dMaxWidth = 0.0;
};

Score ScoreVowel(const std::vector<Frame>& frames, double dF0, double dDepth, double dSeconds)
{
    Score s;
    for (const Frame& f : frames)
    {
        // Only frames whose 93 ms window lies wholly inside the vowel.
        if (f.dCentre < 0.05 || f.dCentre > dSeconds - 0.05)
            continue;
        const double dRef = F0At(f.dCentre, dF0, dDepth);
        ++s.iFrames;
        s.iVoiced += f.r.fVoicingDb != 0.0f;
        s.iWithin += std::fabs(f.r.fF0 - dRef) <= std::max(0.015 * dRef, 1.5);
        s.iOctave += f.r.fF0 > 0.0f && std::fabs(std::log2(f.r.fF0 / dRef)) > 0.5;
        s.dMinDb = std::min(s.dMinDb, static_cast<double>(f.r.fVoicingDb));
        s.dMaxWidth = std::max(s.dMaxWidth, static_cast<double>(f.r.fPeakWidth));
    }
    return s;
}
} // namespace

TEST(PitchTrack, CreationChecks)
{
    CPitchTrack* p = reinterpret_cast<CPitchTrack*>(0x1);
    EXPECT_EQ(CPitchTrack::Create(p, 7999, 1, 1), kBvkInvalidSampleRate);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CPitchTrack::Create(p, 44100, 1, 2), kBvkMemError);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CPitchTrack::Create(p, 44100, 0, 1), kBvkInvalidArgument);
    EXPECT_EQ(CPitchTrack::Destroy(p), kBvkInvalidArgument);
    ASSERT_EQ(CPitchTrack::Create(p, 44100, 2, 1), kBvkNoError);
    std::vector<float> x(2 * 16385, 0.0f);
    BvkPitchResult_t r = {};
    EXPECT_EQ(p->Process(x.data(), 16385, &r), kBvkInvalidArgument);
    EXPECT_EQ(p->Process(nullptr, 10, &r), kBvkInvalidArgument);
    EXPECT_EQ(p->Process(x.data(), 16384, &r), kBvkNoError);
    EXPECT_EQ(CPitchTrack::Destroy(p), kBvkNoError);
    EXPECT_EQ(p, nullptr);
    // Every part is released, also when one of them cannot be made.
    for (int iFail = 0; iFail < 40; ++iFail)
    {
        testsupport::ScopedAllocCounter counter(iFail);
        CPitchTrack* q = nullptr;
        const int iResult = CPitchTrack::Create(q, 44100, 1, 1);
        EXPECT_TRUE(iResult == kBvkNoError || iResult == kBvkMemError);
        EXPECT_EQ(q != nullptr, iResult == kBvkNoError);
        CPitchTrack::Destroy(q);
        EXPECT_EQ(counter.stats().iLive, 0) << iFail;
    }
}

TEST(PitchTrack, FirstFrameAfterOneHop)
{
    CPitchTrack* p = nullptr;
    ASSERT_EQ(CPitchTrack::Create(p, 11025, 1, 1), kBvkNoError);
    // At 11025 Hz the resampler holds back its half-width (8 frames) on the first call.
    EXPECT_EQ(p->GetInputFramesNeeded(), 128 + 8);
    std::vector<float> x = testsupport::sine(135, 200.0, 11025.0, 0.5);
    BvkPitchResult_t r = {-1.f, -1.f, -1.f, -1.f, -1.f};
    ASSERT_EQ(p->Process(x.data(), 135, &r), kBvkNoError);
    EXPECT_EQ(r.fF0, -1.f); // no frame complete yet: the record is untouched
    x.assign(1, 0.5f);
    ASSERT_EQ(p->Process(x.data(), 1, &r), kBvkNoError);
    // The frame holds 896 zeros and 128 samples of the tone.
    EXPECT_NEAR(r.fRms, 0.5 / std::sqrt(2.0) * std::sqrt(128.0 / 1024.0), 0.02);
    CPitchTrack::Destroy(p);
}

TEST(PitchTrack, TracksSyntheticVowels)
{
    struct Case
    {
        const Vowel* pVowel;
        double dF0, dDepth;
        int iRate, iMode;
    };
    const Case cases[] = {
        {&kVowelA, 100.0, 0.03, 44100, 1}, {&kVowelA, 250.0, 0.03, 44100, 1},
        {&kVowelI, 140.0, 0.04, 44100, 1}, {&kVowelU, 180.0, 0.03, 48000, 1},
        {&kVowelI, 220.0, 0.02, 22050, 1}, {&kVowelU, 120.0, 0.03, 8000, 1},
        {&kVowelA, 160.0, 0.03, 44100, 0}, // the coarse mode: FFT 4096, hop 256
    };
#ifdef FLUXANO_SANITIZE_BUILD
    const double dSeconds = 0.6;
#else
    const double dSeconds = 2.0;
#endif
    for (const Case& c : cases)
    {
        const std::vector<float> x = SynthVowel(*c.pVowel, c.dF0, c.dDepth, dSeconds, c.iRate);
        const Score s = ScoreVowel(Track(x, c.iRate), c.dF0, c.dDepth, dSeconds);
        ASSERT_GT(s.iFrames, 20);
        EXPECT_GE(s.iWithin, 0.95 * s.iFrames) << c.pVowel->pszName << " " << c.dF0;
        EXPECT_GE(s.iVoiced, 0.95 * s.iFrames) << c.pVowel->pszName << " " << c.dF0;
        EXPECT_EQ(s.iOctave, 0) << c.pVowel->pszName << " " << c.dF0;
        // A clear pitch: strong voicing, a narrow peak.
        EXPECT_GT(s.dMinDb, 5.0);
        EXPECT_LT(s.dMaxWidth, 4.0);
    }
}

// Real octave jumps are followed: the octave check against the history must not hold the old
// pitch, and must not halve the new one.
TEST(PitchTrack, FollowsRealOctaveSteps)
{
    const double adF0[] = {120.0, 240.0, 120.0, 60.0 * 3.0};
    std::vector<float> x;
    for (double f0 : adF0)
    {
        const std::vector<float> seg = SynthVowel(kVowelA, f0, 0.0, 0.5, 44100.0);
        x.insert(x.end(), seg.begin(), seg.end());
    }
    const std::vector<Frame> frames = Track(x, 44100);
    int iCount = 0, iWithin = 0;
    for (const Frame& f : frames)
    {
        const int iSeg = static_cast<int>(f.dCentre / 0.5);
        const double dInSeg = f.dCentre - 0.5 * iSeg;
        // Skip the frames whose window straddles a step, and a short settling time after it.
        if (iSeg > 3 || dInSeg < 0.1 || dInSeg > 0.45)
            continue;
        ++iCount;
        iWithin += std::fabs(f.r.fF0 - adF0[iSeg]) <= 0.015 * adF0[iSeg];
    }
    ASSERT_GT(iCount, 80);
    EXPECT_GE(iWithin, 0.95 * iCount);
}

// White noise, at several levels, rates and both modes. The voicing rule compares the spectrum at
// the candidate's harmonics below a quarter of the band with its mean level from the candidate up
// to half the band, where the 4 kHz low-pass has already taken the top off; on noise that ratio
// comes out at 0.6 to 3.7 dB (measured), so a frame is unvoiced because its candidate lies below
// 160 Hz (which needs 3.5 dB) and voiced, weakly, when it lies above (which needs 0 dB): about one
// frame in nine. Measured over these signals: 87 to 97 % of the frames unvoiced, voiced runs of at
// most 4 hops (less than one frame length), at most 3.7 dB with peak widths of at least 25 (the
// vowels above: at least 5 dB, widths below 4). Quieter than the level gate (rms squared 1e-7 at
// 11025 Hz) every frame is unvoiced.
TEST(PitchTrack, NoiseIsMostlyUnvoicedAndNeverSustained)
{
    struct Case
    {
        int iRate, iMode;
        double dAmp;
        bool bShortRun; // also where the analysis is slow
    };
    const Case cases[] = {
        {44100, 1, 0.9, true}, {44100, 1, 0.01, false}, {44100, 1, 0.0003, true}, {16000, 1, 0.3, false},
        {8000, 1, 0.3, false}, {96000, 1, 0.3, false},  {48000, 0, 0.3, false},   {16000, 0, 0.05, true},
    };
    // Shorter, and fewer, where the analysis is slow (the instrumented build, the emulated
    // split-layout back end).
#if defined(FLUXANO_SANITIZE_BUILD) || FLUXANO_TEST_LEVEL == 10
    const bool bShortRun = true;
    const double dSeconds = 1.5;
#else
    const bool bShortRun = false;
    const double dSeconds = 3.0;
#endif
    int iAllFrames = 0, iAllUnvoiced = 0;
    for (const Case& c : cases)
    {
        if (bShortRun && !c.bShortRun)
            continue;
        const int iHop = c.iMode == CPitchTrack::kModeFine ? 128 : 256;
        const std::vector<float> x = testsupport::noise(static_cast<int>(dSeconds * c.iRate),
                                                        static_cast<uint32_t>(c.iRate + c.iMode), c.dAmp);
        const std::vector<Frame> frames = Track(x, c.iRate, c.iMode);
        int iUnvoiced = 0, iCount = 0, iRun = 0, iLongestRun = 0;
        float fMaxDb = 0.0f, fMinWidth = 1e9f;
        for (const Frame& f : frames)
        {
            ASSERT_TRUE(std::isfinite(f.r.fF0) && std::isfinite(f.r.fPeakWidth));
            if (f.dCentre < 0.05)
                continue;
            ++iCount;
            const bool bVoiced = f.r.fVoicingDb != 0.0f;
            iUnvoiced += !bVoiced;
            iRun = bVoiced ? iRun + 1 : 0;
            iLongestRun = std::max(iLongestRun, iRun);
            if (bVoiced)
            {
                fMaxDb = std::max(fMaxDb, f.r.fVoicingDb);
                fMinWidth = std::min(fMinWidth, f.r.fPeakWidth);
            }
        }
        std::printf("noise %6d Hz mode %d level %.4f: %.1f %% unvoiced, longest voiced run %d hops, "
                    "voiced at most %.2f dB, width at least %.1f\n",
                    c.iRate, c.iMode, c.dAmp, 100.0 * iUnvoiced / iCount, iLongestRun, fMaxDb, fMinWidth);
        iAllFrames += iCount;
        iAllUnvoiced += iUnvoiced;
        if (c.dAmp < 0.001)
        {
            EXPECT_EQ(iUnvoiced, iCount) << "below the level gate";
            continue;
        }
        EXPECT_GE(iUnvoiced, 0.8 * iCount) << c.iRate << " mode " << c.iMode;
        // Never sustained: no voiced run outlasts one and a half frames (1024 samples at 11025 Hz).
        EXPECT_LE(iLongestRun * iHop, 1536) << c.iRate << " mode " << c.iMode;
        // What slips through is weak and has no distinct peak, unlike any vowel above.
        EXPECT_LT(fMaxDb, 5.0f) << c.iRate << " mode " << c.iMode;
        EXPECT_GT(fMinWidth, 10.0f) << c.iRate << " mode " << c.iMode;
    }
    EXPECT_GE(iAllUnvoiced, 0.86 * iAllFrames);
}

// A frame without any candidate (silence) has no pitch peak to measure its prominence against.
TEST(PitchTrack, SilenceHasNoPitchAndAFiniteWidth)
{
    const std::vector<float> x(22050, 0.0f);
    const std::vector<Frame> frames = Track(x, 44100);
    ASSERT_GT(frames.size(), 30u);
    for (const Frame& f : frames)
    {
        EXPECT_EQ(f.r.fF0, 0.0f);
        EXPECT_EQ(f.r.fVoicingDb, 0.0f);
        EXPECT_TRUE(std::isfinite(f.r.fPeakWidth));
        EXPECT_TRUE(std::isfinite(f.r.fRmsChange));
    }
}

TEST(PitchTrack, RefineFindsTheVertexBetweenNeighbours)
{
    struct Case
    {
        float y0, y1, y2;
        double dExpectBin; // relative to the centre bin c
    };
    const Case cases[] = {
        {1.0f, 3.0f, 1.0f, 0.0},     // symmetric peak: the centre
        {1.0f, 3.0f, 2.0f, 1.0 / 6}, // vertex of the parabola, on the 1/30 grid
        {3.0f, 2.0f, 1.0f, -1.0},    // falling all the way: the near end
        {1.0f, 2.0f, 3.0f, 1.0},     // rising all the way: the far end
        {1.0f, 1.5f, 3.0f, 1.0},
    };
    for (const Case& c : cases)
    {
        const float mag[] = {0.0f, 0.0f, 0.0f, 0.0f, c.y0, c.y1, c.y2, 0.0f};
        EXPECT_NEAR(CPTAnalysisNew::Refine(mag, 5, 8) - 5.0, c.dExpectBin, 1.0 / 60) << c.y0 << c.y1 << c.y2;
    }
}

// Below 11025 Hz the resampled block is longer than the input block: it must not land in the
// caller's buffer, whose later frames are still unread.
TEST(PitchTrack, LowRatesLeaveTheCallersLaterInputAlone)
{
    CPitchTrack* p = nullptr;
    ASSERT_EQ(CPitchTrack::Create(p, 8000, 1, 1), kBvkNoError);
    const std::vector<float> x = SynthVowel(kVowelA, 150.0, 0.0, 2.0, 8000.0);
    std::vector<float> buf(x);
    BvkPitchResult_t r = {};
    size_t pos = 0;
    for (int k = 0; k < 15; ++k)
    {
        const int n = 1000;
        ASSERT_EQ(p->Process(buf.data() + pos, n, &r), kBvkNoError);
        pos += n;
        for (size_t i = pos; i < buf.size(); ++i)
            ASSERT_EQ(buf[i], x[i]) << "call " << k << " frame " << i;
    }
    EXPECT_NEAR(r.fF0, 150.0, 2.25);
    CPitchTrack::Destroy(p);
}

TEST(PitchTrack, ResetGivesAFreshTracker)
{
    const std::vector<float> a = SynthVowel(kVowelI, 210.0, 0.03, 0.6, 44100.0);
    const std::vector<float> b = SynthVowel(kVowelU, 110.0, 0.03, 0.6, 44100.0);
    CPitchTrack *p = nullptr, *q = nullptr;
    ASSERT_EQ(CPitchTrack::Create(p, 44100, 1, 1), kBvkNoError);
    ASSERT_EQ(CPitchTrack::Create(q, 44100, 1, 1), kBvkNoError);
    auto run = [](CPitchTrack* t, const std::vector<float>& x)
    {
        std::vector<float> res, buf;
        BvkPitchResult_t r = {};
        for (size_t pos = 0;;)
        {
            const int n = t->GetInputFramesNeeded();
            if (pos + n > x.size())
                break;
            buf.assign(x.begin() + static_cast<ptrdiff_t>(pos), x.begin() + static_cast<ptrdiff_t>(pos + n));
            t->Process(buf.data(), n, &r);
            pos += n;
            res.insert(res.end(), {r.fF0, r.fVoicingDb, r.fRms, r.fRmsChange, r.fPeakWidth});
        }
        return res;
    };
    run(p, a);
    p->Reset();
    EXPECT_EQ(run(p, b), run(q, b));
    CPitchTrack::Destroy(p);
    CPitchTrack::Destroy(q);
}

TEST(PitchTrack, NonFiniteAndHugeInputGiveFiniteResults)
{
    CPitchTrack* p = nullptr;
    ASSERT_EQ(CPitchTrack::Create(p, 44100, 2, 1), kBvkNoError);
    const float values[] = {NAN, INFINITY, -INFINITY, 3e38f, -3e38f, 1e-40f};
    BvkPitchResult_t r = {};
    std::vector<float> buf;
    for (int k = 0; k < 60; ++k)
    {
        const int n = p->GetInputFramesNeeded();
        buf = testsupport::noise(2 * n, static_cast<uint32_t>(k), 0.5);
        for (size_t i = static_cast<size_t>(k) % 7; i < buf.size(); i += 13)
            buf[i] = values[(i + static_cast<size_t>(k)) % 6];
        ASSERT_EQ(p->Process(buf.data(), n, &r), kBvkNoError);
        for (float v : {r.fF0, r.fVoicingDb, r.fRms, r.fRmsChange, r.fPeakWidth})
            ASSERT_TRUE(std::isfinite(v)) << "call " << k;
    }
    // Afterwards a vowel is tracked as usual: nothing non-finite stuck in the filters.
    const std::vector<float> v = SynthVowel(kVowelA, 200.0, 0.0, 0.35, 44100.0);
    std::vector<float> st(2 * v.size());
    for (size_t i = 0; i < v.size(); ++i)
        st[2 * i] = st[2 * i + 1] = v[i];
    ASSERT_EQ(p->Process(st.data(), static_cast<int>(v.size()), &r), kBvkNoError);
    EXPECT_NEAR(r.fF0, 200.0, 3.0);
    CPitchTrack::Destroy(p);
}

TEST(PitchTrack, ProcessDoesNotAllocate)
{
    CPitchTrack* p = nullptr;
    ASSERT_EQ(CPitchTrack::Create(p, 48000, 1, 1), kBvkNoError);
    const std::vector<float> x = SynthVowel(kVowelA, 130.0, 0.03, 0.5, 48000.0);
    std::vector<float> buf(x);
    BvkPitchResult_t r = {};
    testsupport::ScopedAllocCounter counter;
    for (size_t pos = 0; pos + 16384 <= buf.size(); pos += 16384)
        ASSERT_EQ(p->Process(buf.data() + pos, 16384, &r), kBvkNoError);
    p->Reset();
    ASSERT_EQ(p->Process(buf.data(), 600, &r), kBvkNoError);
    EXPECT_EQ(counter.allocations(), 0);
    CPitchTrack::Destroy(p);
}

namespace
{
// One analysis frame at 11025 Hz (1024 samples): the harmonics of f0 below 4 kHz with a 1/h
// slope, the odd ones scaled by dOddGain, plus uniform noise of amplitude dNoise.
std::vector<float> HarmonicFrame(double dF0, double dOddGain = 1.0, double dNoise = 0.0)
{
    std::vector<float> x = testsupport::noise(1024, 5, dNoise);
    for (int i = 0; i < 1024; ++i)
    {
        double v = 0.0;
        for (int h = 1; h * dF0 < 4000.0; ++h)
            v += (h % 2 ? dOddGain : 1.0) * std::cos(2.0 * kPi * h * dF0 * i / 11025.0) / h;
        x[static_cast<size_t>(i)] += static_cast<float>(0.3 * v);
    }
    return x;
}

// The frame analysis alone, at the tracker's fine mode (FFT 8192), fed whole frames.
struct FrameAnalysis
{
    FrameAnalysis() { EXPECT_EQ(CPTAnalysisNew::Create(p, 11025, 8192, 1024), kBvkNoError); }
    ~FrameAnalysis() { CPTAnalysisNew::Destroy(p); }
    BvkPitchResult_t Analyse(std::vector<float> x, int iTimes = 1)
    {
        for (int k = 0; k < iTimes; ++k)
        {
            std::vector<float> frame = x; // analysed in place
            p->Analyse(frame.data(), &r);
        }
        return r;
    }
    CPTAnalysisNew* p = nullptr;
    BvkPitchResult_t r = {};
};
} // namespace

// A voice with weak odd harmonics scores an octave above its pitch, while the harmonic sum stays
// on the pitch. The octave check takes the harmonic sum's candidate when the score jumps above
// the recent pitch, and only then.
TEST(PitchTrack, OctaveCheckCorrectsOnlyAJumpAboveTheRecentPitch)
{
    struct Case
    {
        const char* pszName;
        double dHistoryF0; // 0: no history
        double dExpected;
    };
    const Case cases[] = {
        {"no history: the score's candidate", 0.0, 240.0},
        {"a jump to an octave above the recent pitch goes back down", 120.0, 120.0},
        {"no jump from the recent pitch: the score's candidate stands", 240.0, 240.0},
    };
    for (const Case& c : cases)
    {
        FrameAnalysis a;
        if (c.dHistoryF0 > 0.0)
            a.Analyse(HarmonicFrame(c.dHistoryF0), 4);
        const BvkPitchResult_t r = a.Analyse(HarmonicFrame(120.0, 0.2));
        EXPECT_NEAR(r.fF0, c.dExpected, 2.0) << c.pszName;
        EXPECT_GT(r.fVoicingDb, 5.0f) << c.pszName;
    }
}

// The voicing threshold is 3.5 dB below 160 Hz, 0 dB from 160 Hz on: voices in noise, each after
// three clean frames of the same pitch.
TEST(PitchTrack, VoicingNeedsMoreBelow160Hz)
{
    struct Case
    {
        const char* pszName;
        double dF0, dNoise;
        float fMinDb, fMaxDb; // the voicing reported; 0 for unvoiced
    };
    const Case cases[] = {
        {"low voice between 3.5 and 6 dB: voiced", 120.0, 0.35, 3.5f, 6.0f},
        {"low voice under 3.5 dB: unvoiced", 120.0, 0.6, 0.0f, 0.0f},
        {"higher voice under 3.5 dB: voiced", 170.0, 1.2, 0.5f, 3.0f},
    };
    for (const Case& c : cases)
    {
        FrameAnalysis a;
        a.Analyse(HarmonicFrame(c.dF0), 3);
        const BvkPitchResult_t r = a.Analyse(HarmonicFrame(c.dF0, 1.0, c.dNoise));
        EXPECT_GE(r.fVoicingDb, c.fMinDb) << c.pszName;
        EXPECT_LE(r.fVoicingDb, c.fMaxDb) << c.pszName;
        // Voiced or not, the pitch is reported (an unvoiced frame near the last pitch keeps its own).
        EXPECT_NEAR(r.fF0, c.dF0, 2.0) << c.pszName;
    }
}

// An unvoiced frame whose candidate jumped away from the last pitch reports the pitch of seven
// voiced frames before instead: the history's h6, not the last pitch.
TEST(PitchTrack, UnvoicedFrameAfterAJumpFallsBackOnTheOlderHistory)
{
    FrameAnalysis a;
    a.Analyse(HarmonicFrame(200.0), 8);
    EXPECT_NEAR(a.Analyse(HarmonicFrame(150.0), 4).fF0, 150.0, 1.0);
    // A silent frame: no candidate at all, unvoiced.
    const BvkPitchResult_t r = a.Analyse(std::vector<float>(1024, 0.0f));
    EXPECT_EQ(r.fVoicingDb, 0.0f);
    EXPECT_NEAR(r.fF0, 200.0, 2.0);
}
