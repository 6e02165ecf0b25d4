// The phase vocoder measured on generated signals: transparency, pure tones over the factor table,
// transients, channels, priming and the guarded edge cases.
#include "VocoderRig.h"
#include "support/AllocCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace testsupport;

namespace
{
constexpr double kRate = 44100.0;

struct HopCase
{
    double dFactor;
    int iAnaHop; // at N = 4096, as the standard core chooses it
    int iSynHop;
};
const HopCase kHopTable[] = {{0.5, 512, 256}, {0.75, 512, 384}, {1.5, 512, 768}, {2.0, 512, 1024},
                             {3.0, 256, 768}, {4.0, 128, 512},  {5.0, 128, 640}, {6.0, 64, 384}};

// The sanitizer build and the split-layout stand-in (whose layout, not its speed, is under test)
// run the heavy measurements on fewer cases.
bool heavyTestsShortened()
{
#ifdef FLUXANO_SANITIZE_BUILD
    return true;
#else
    return bvkfGetLevel() >= kBvkfLevelSplitLayout;
#endif
}
} // namespace

TEST(PhaseVocoder, PureTonesKeepFrequencyLevelAndPhase)
{
    const int N = 4096;
#ifdef FLUXANO_SANITIZE_BUILD
    const double kFreqs[] = {1000.0, 5000.0};
    const int iSteady = 3 * N;
#else
    const double kFreqs[] = {440.0, 1000.0, 3000.0, 5000.0, 8000.0};
    const int iSteady = 6 * N;
#endif
    for (const HopCase& hc : kHopTable)
        for (double dFreq : kFreqs)
        {
            if (heavyTestsShortened() && dFreq != 5000.0 && hc.dFactor != 6.0)
                continue;
            const int iLen = static_cast<int>((2 * N * hc.dFactor + 2 * N + iSteady) / hc.dFactor) + 1;
            VocoderProbe pv;
            setUpLikeCore(pv, N, 1, hc.iAnaHop, hc.iSynHop);
            const Channels in = {sine(iLen, dFreq, kRate, 0.5)};
            const Channels out = runHops(pv, in, hc.iAnaHop, hc.iSynHop, 0);
            // Steady part: past the frames that saw the tone start (two frames of input), before
            // the input ends.
            const int iStart = static_cast<int>(2 * N * hc.dFactor) + N;
            const int iEnd = static_cast<int>(iLen * hc.dFactor) - N;
            ASSERT_GE(iEnd - iStart, iSteady);
            double dRes = 0.0;
            const double dAmp = fitSine(out[0].data() + iStart, iEnd - iStart, dFreq, kRate, &dRes);
            const double dLevelDb = toDb(dAmp / 0.5);
            double dMaxStep = 0.0;
            const int iBlock = hc.iSynHop;
            double dPrevPhase = 0.0;
            for (int b = iStart; b + iBlock <= iEnd; b += iBlock)
            {
                double a, ph;
                fitPhase(out[0].data() + b, iBlock, dFreq, kRate, b, &a, &ph);
                if (b > iStart)
                {
                    const double d = std::remainder(ph - dPrevPhase, 2.0 * kPi);
                    dMaxStep = std::max(dMaxStep, std::fabs(d));
                }
                dPrevPhase = ph;
            }
            std::printf("f %.2f tone %.0f: residual %.1f dB level %.3f dB step %.3f\n", hc.dFactor, dFreq,
                        dRes, dLevelDb, dMaxStep);
            EXPECT_LE(dRes, -35.0) << "factor " << hc.dFactor << " tone " << dFreq;
            EXPECT_NEAR(dLevelDb, 0.0, 0.1) << "factor " << hc.dFactor << " tone " << dFreq;
            EXPECT_LE(dMaxStep, 0.1) << "factor " << hc.dFactor << " tone " << dFreq;
        }
}

namespace
{
// Decaying noise bursts after silence; returns the onset positions.
std::vector<float> bursts(int iLen, const std::vector<int>& onsets, double dDecaySec)
{
    std::vector<float> x(static_cast<size_t>(iLen), 0.0f);
    const std::vector<float> n = noise(iLen, 12345u, 0.5);
    for (int t0 : onsets)
        for (int i = t0; i < iLen; ++i)
            x[i] += n[i] * static_cast<float>(std::exp(-(i - t0) / (dDecaySec * kRate)));
    return x;
}

// Energy of y over [a, b).
double energy(const std::vector<float>& y, int a, int b)
{
    double e = 1e-30;
    for (int i = std::max(a, 0); i < std::min(b, static_cast<int>(y.size())); ++i)
        e += static_cast<double>(y[i]) * y[i];
    return e;
}

// 2 ms RMS envelope, centred.
std::vector<double> envelope(const std::vector<float>& y)
{
    const int w = static_cast<int>(0.002 * kRate);
    std::vector<double> env(y.size(), 0.0);
    double s = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        s += static_cast<double>(y[i]) * y[i];
        if (i >= static_cast<size_t>(w))
            s -= static_cast<double>(y[i - w]) * y[i - w];
        if (i >= static_cast<size_t>(w / 2))
            env[i - w / 2] = std::sqrt(std::max(s, 0.0) / w);
    }
    return env;
}

struct OnsetReading
{
    double dPreEchoDb = 0.0;  // worst: energy 30 ms before relative to 30 ms after
    double dRiseMs = 0.0;     // worst 10-90 % rise
    double dPlaceErrMs = 0.0; // worst distance from the time map's position
};

OnsetReading measureOnsets(bool bClassify, const HopCase& hc)
{
    const int N = 4096;
    const int iLen = static_cast<int>(1.6 * kRate);
    const std::vector<int> onsets = {static_cast<int>(0.3 * kRate), static_cast<int>(0.8 * kRate),
                                     static_cast<int>(1.3 * kRate)};
    const std::vector<float> x = bursts(iLen, onsets, 0.02);
    VocoderProbe pv;
    setUpLikeCore(pv, N, 1, hc.iAnaHop, hc.iSynHop);
    const int Ha = hc.iAnaHop, Hs = hc.iSynHop;
    std::vector<float> y, hop(static_cast<size_t>(Hs)), in(static_cast<size_t>(Ha));
    float* pIn = in.data();
    float* pOut = hop.data();
    for (int h = 0; h < iLen / Ha; ++h)
    {
        std::copy(x.begin() + h * Ha, x.begin() + (h + 1) * Ha, in.begin());
        for (int s = 0; s < 5; ++s)
        {
            // A step that does nothing between the analysis and phase 3 keeps the classification
            // from running: every peak stays stationary.
            if (s == 3 && !bClassify)
                pv.ProcessStep(&pIn, nullptr, &pOut, -512);
            pv.ProcessStep(&pIn, nullptr, &pOut, s);
        }
        y.insert(y.end(), hop.begin(), hop.end());
    }
    const std::vector<double> env = envelope(y);
    const double f = static_cast<double>(Hs) / Ha;
    const int i30 = static_cast<int>(0.030 * kRate);
    OnsetReading r;
    r.dPreEchoDb = -1000.0;
    for (int t0 : onsets)
    {
        const double dExpected = f * (t0 + N / 2) + N / 2 - Hs;
        // Peak of the envelope near the expected onset, then the 10 %, 50 % and 90 % crossings.
        const int a = static_cast<int>(dExpected) - 2 * Hs - i30,
                  b = static_cast<int>(dExpected) + 2 * Hs + i30;
        double dPeak = 0.0;
        for (int i = a; i < b; ++i)
            dPeak = std::max(dPeak, env[i]);
        int i10 = -1, i50 = -1, i90 = -1;
        for (int i = a; i < b && i90 < 0; ++i)
        {
            if (i10 < 0 && env[i] >= 0.1 * dPeak)
                i10 = i;
            if (i50 < 0 && env[i] >= 0.5 * dPeak)
                i50 = i;
            if (env[i] >= 0.9 * dPeak)
                i90 = i;
        }
        // The onset is where the envelope first reaches 10 % of its peak; the centred 2 ms envelope
        // starts rising 1 ms before the signal does.
        const int i1 = static_cast<int>(0.001 * kRate);
        const double dPre =
            toDb(std::sqrt(energy(y, i10 - i1 - i30, i10 - i1) / energy(y, i10 - i1, i10 - i1 + i30)));
        r.dPreEchoDb = std::max(r.dPreEchoDb, dPre);
        r.dRiseMs = std::max(r.dRiseMs, 1000.0 * (i90 - i10) / kRate);
        r.dPlaceErrMs = std::max(r.dPlaceErrMs, 1000.0 * std::fabs(i50 - dExpected) / kRate);
    }
    return r;
}
} // namespace

TEST(PhaseVocoder, TransientsStaySharpOnlyWithClassification)
{
    const HopCase kCases[] = {{0.5, 512, 256}, {1.5, 512, 768}, {2.0, 512, 1024}, {3.0, 256, 768}};
    for (const HopCase& hc : kCases)
    {
        if (heavyTestsShortened() && hc.dFactor != 3.0)
            continue;
        const OnsetReading on = measureOnsets(true, hc);
        const OnsetReading off = measureOnsets(false, hc);
        std::printf(
            "f %.2f on: pre %.1f dB rise %.2f ms place %.2f ms | off: pre %.1f rise %.2f place %.2f\n",
            hc.dFactor, on.dPreEchoDb, on.dRiseMs, on.dPlaceErrMs, off.dPreEchoDb, off.dRiseMs,
            off.dPlaceErrMs);
        EXPECT_LE(on.dPreEchoDb, -30.0) << hc.dFactor;
        EXPECT_LE(on.dRiseMs, 6.0) << hc.dFactor;
        EXPECT_LE(on.dPlaceErrMs, 1000.0 * hc.iSynHop / kRate + 5.0) << hc.dFactor;
        const bool bOffFails = off.dPreEchoDb > -30.0 || off.dRiseMs > 6.0 ||
                               off.dPlaceErrMs > 1000.0 * hc.iSynHop / kRate + 5.0;
        EXPECT_TRUE(bOffFails) << hc.dFactor;
    }
}

TEST(PhaseVocoder, TransparentAtFactorOneAfterReset)
{
    for (int N : {2048, 4096})
        for (int Nc : {1, 2})
        {
            const int H = N / 8;
            VocoderProbe pv;
            setUpLikeCore(pv, N, Nc, H, H);
            Channels in;
            for (int c = 0; c < Nc; ++c)
                in.push_back(noise(6 * N, 99u + static_cast<uint32_t>(c), 0.8));
            const Channels out = runHops(pv, in, H, H, 0);
            const int iDelay = N - H;
            double dMaxErr = 0.0;
            for (int c = 0; c < Nc; ++c)
                for (size_t t = 0; t < out[c].size(); ++t)
                {
                    const float fRef = t >= static_cast<size_t>(iDelay) ? in[c][t - iDelay] : 0.0f;
                    dMaxErr = std::max(dMaxErr, static_cast<double>(std::fabs(out[c][t] - fRef)));
                }
            EXPECT_LE(dMaxErr, 1e-5) << "N " << N << " channels " << Nc;
            EXPECT_TRUE(pv.m_bTransparent);
        }
}

TEST(PhaseVocoder, ChannelsShareTheReferencePhases)
{
    // Tones and bursts at a factor that takes the phase-locked path.
    const int N = 4096, Ha = 512, Hs = 768;
    std::vector<float> x = sine(10 * N, 700.0, kRate, 0.3);
    const std::vector<float> b = bursts(10 * N, {3 * N, 7 * N}, 0.02);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += b[i];
    std::vector<float> neg(x);
    for (float& f : neg)
        f = -f;
    for (const auto& second : {x, neg})
    {
        VocoderProbe pv;
        setUpLikeCore(pv, N, 2, Ha, Hs);
        const Channels out = runHops(pv, {x, second}, Ha, Hs, 0);
        const float fSign = second[100] == x[100] ? 1.0f : -1.0f;
        double dMaxErr = 0.0;
        for (size_t t = 0; t < out[0].size(); ++t)
            dMaxErr = std::max(dMaxErr, static_cast<double>(std::fabs(out[1][t] - fSign * out[0][t])));
        EXPECT_LE(dMaxErr, 1e-6) << "sign " << fSign;
        EXPECT_GT(rms(out[0]), 0.1);
    }
}

TEST(PhaseVocoder, SecondInputReplacesStationaryBinsAboveTheSplit)
{
    const int N = 4096, Ha = 512, Hs = 768;
    const int iLen = 16 * N;
    std::vector<float> x = sine(iLen, 500.0, kRate, 0.25);
    const std::vector<float> x3 = sine(iLen, 3000.0, kRate, 0.25);
    for (int i = 0; i < iLen; ++i)
        x[i] += x3[i];
    const std::vector<float> second = sine(iLen * Hs / Ha, 4000.0, kRate, 0.25);
    for (bool bOption : {true, false})
    {
        VocoderProbe pv;
        setUpLikeCore(pv, N, 1, N / 8, N / 8);
        // As the formant-preserving core drives it: option and flag on, split, then the factor.
        pv.SetOption(bOption);
        pv.m_bSecondInput = true;
        pv.SetSplitBin(static_cast<int>(N * 1500.0 / kRate));
        pv.SetHopSizes(N, Ha, Hs, static_cast<float>(Hs) / Ha);
        const Channels sec = {second};
        const Channels out = runHops(pv, {x}, Ha, Hs, 0, &sec);
        const int iStart = 4 * N, iLenFit = 6 * N;
        const float* y = out[0].data() + iStart;
        double dRes;
        const double d500 = toDb(fitSine(y, iLenFit, 500.0, kRate, &dRes) / 0.25);
        const double d3k = toDb(fitSine(y, iLenFit, 3000.0, kRate, &dRes) / 0.25);
        const double d4k = toDb(fitSine(y, iLenFit, 4000.0, kRate, &dRes) / 0.25);
        std::printf("option %d: 500 Hz %.2f dB, 3 kHz %.1f dB, 4 kHz %.2f dB\n", bOption, d500, d3k, d4k);
        EXPECT_NEAR(d500, 0.0, 0.2);
        if (bOption)
        {
            EXPECT_LE(d3k, -40.0);
            EXPECT_NEAR(d4k, 0.0, 0.2);
        }
        else
        {
            EXPECT_NEAR(d3k, 0.0, 0.2);
            EXPECT_LE(d4k, -60.0);
        }
    }
}

TEST(PhaseVocoder, SyncPositionBeforeHopSizesAndItsOffset)
{
    VocoderProbe pv;
    pv.Init(4096, 512, 512, 1, 1.0f);
    pv.ResetState();
    // No hops yet: no grid to reduce to, and no division by a zero hop.
    EXPECT_EQ(pv.SetSyncPosition(1000, true), 0);
    pv.SetHopSizes(4096, 512, 512, 1.0f);
    EXPECT_EQ(pv.SetSyncPosition(1000, true), -24);
    EXPECT_FALSE(pv.IsReady());
    std::vector<float> in(512, 0.0f), out(512);
    float* pIn = in.data();
    float* pOut = out.data();
    int iHops = 0;
    while (!pv.IsReady() && iHops < 10)
    {
        for (int s = 0; s < 5; ++s)
            pv.ProcessStep(&pIn, nullptr, &pOut, s);
        ++iHops;
    }
    EXPECT_EQ(iHops, 2); // 1000 -> 488 -> -24
    EXPECT_EQ(pv.m_iSyncPosition, -24);
}

TEST(PhaseVocoder, TransientGainStaysInsideTheWindowForLongSynthesisHops)
{
    VocoderProbe pv;
    setUpLikeCore(pv, 2048, 1, 256, 256);
    // A synthesis hop of a whole frame: the hop's share of the falling half is all of it.
    pv.SetHopSizes(2048, 256, 2048, 8.0f);
    EXPECT_FLOAT_EQ(pv.m_fTransientGain, 1.0f);
    pv.SetHopSizes(2048, 256, 1024, 4.0f);
    EXPECT_FLOAT_EQ(pv.m_fTransientGain, 1.0f);
    pv.SetHopSizes(2048, 256, 512, 2.0f);
    EXPECT_GT(pv.m_fTransientGain, 1.0f);
    EXPECT_LE(pv.m_fTransientGain, 4.0f);
}

TEST(PhaseVocoder, AHopLongerThanTheFrameLeavesItsLastSamplesInTheHistory)
{
    // The vocoder takes any analysis hop of one sample or more; of a hop longer than the frame only
    // the last N samples can be in the frame.
    const int N = 2048, Ha = N + 512;
    for (const bool bToneLast : {false, true})
    {
        VocoderProbe pv;
        setUpLikeCore(pv, N, 1, Ha, N / 2);
        std::vector<float> hop(static_cast<size_t>(Ha), 0.0f);
        const std::vector<float> tone = testsupport::sine(Ha, 1000.0, 44100.0, 0.5);
        // The tone fills either the first 512 samples or the last N.
        for (int i = 0; i < Ha; ++i)
            if (bToneLast ? i >= Ha - N : i < Ha - N)
                hop[i] = tone[i];
        std::vector<float> out(static_cast<size_t>(N));
        float* pIn = hop.data();
        float* pOut = out.data();
        pv.ProcessStep(&pIn, nullptr, &pOut, 0);
        pv.ProcessStep(&pIn, nullptr, &pOut, 1);
        const float* M = pv.m_Magnitude.m_ppT[0];
        float fMax = 0.0f;
        for (int k = 0; k <= N / 2; ++k)
            fMax = std::max(fMax, M[k]);
        if (bToneLast)
            EXPECT_GT(fMax, 0.05f) << "the last N samples are analysed";
        else
            EXPECT_EQ(fMax, 0.0f) << "the first samples of the hop have left the frame";
    }
}

TEST(PhaseVocoder, OnsetOffsetsOfLongHopsStayInsideTheWindow)
{
    // The onset offset (the synchronisation offset, here half a frame) scales the onset bins by
    // the product window at the frame centre plus the offset: for hops of a frame and more that
    // position lies beyond the window's end.
    const int N = 2048, Ha = N + 2, Hs = N / 2;
    VocoderProbe pv;
    setUpLikeCore(pv, N, 1, Ha, Hs);
    const Channels noise = {testsupport::noise(4 * Ha, 5u, 0.3)};
    Channels out = runHops(pv, noise, Ha, Hs, 0);
    // A synchronisation point one hop ahead whose offset on this hop grid is N / 2.
    EXPECT_EQ(pv.SetSyncPosition(N / 2 + Ha, true), N / 2);
    const Channels oneHop = {std::vector<float>(noise[0].begin(), noise[0].begin() + Ha)};
    out = runHops(pv, oneHop, Ha, Hs, 0);
    EXPECT_EQ(pv.m_iTransientOffset, N / 2) << "the onset is forced at the synchronisation offset";
    const Channels more = runHops(pv, noise, Ha, Hs, 0);
    out[0].insert(out[0].end(), more[0].begin(), more[0].end());
    for (const float f : out[0])
        ASSERT_TRUE(std::isfinite(f));
    EXPECT_LT(testsupport::rms(out[0]), 1.0);
}

TEST(PhaseVocoder, UpperBinLimitsSynthesis)
{
    const int N = 4096, Ha = 512, Hs = 768;
    const Channels in = {sine(8 * N, 1000.0, kRate, 0.5)};
    struct Case
    {
        int iBin;
        int iStored;
        bool bSilent;
    };
    // 0: no peak at all (outside two-stage mode too); 1: only DC and Nyquist; above P/2: P/2.
    for (const Case& tc : {Case{0, 0, true}, Case{1, 1, true}, Case{5000, N / 2, false}})
    {
        VocoderProbe pv;
        setUpLikeCore(pv, N, 1, Ha, Hs);
        EXPECT_EQ(pv.SetUpperBin(tc.iBin), tc.iStored);
        const Channels out = runHops(pv, in, Ha, Hs, 0);
        if (tc.iBin == 0)
        {
            EXPECT_EQ(pv.m_iNumPeaks, 0);
        }
        const double dLevel = rms(out[0].data() + 2 * N, static_cast<int>(out[0].size()) - 2 * N);
        if (tc.bSilent)
            EXPECT_LE(toDb(dLevel / 0.35), -60.0) << tc.iBin;
        else
            EXPECT_NEAR(toDb(dLevel / 0.3536), 0.0, 0.5) << tc.iBin;
    }
}

TEST(PhaseVocoder, PrimingStepsOnlyPushInput)
{
    const int N = 2048, H = 256;
    VocoderProbe a, b;
    setUpLikeCore(a, N, 1, H, H);
    setUpLikeCore(b, N, 1, H, H);
    const std::vector<float> x = noise(4 * N, 5u, 0.5);
    std::vector<float> out(H, 7.0f);
    float* pOut = out.data();
    // a primes its first four hops; b runs them as full hops. Afterwards both hold the same input.
    for (int h = 0; h < 4; ++h)
    {
        float* pIn = const_cast<float*>(x.data()) + h * H;
        EXPECT_EQ(a.ProcessStep(&pIn, nullptr, &pOut, -1), H);
        EXPECT_EQ(a.ProcessStep(&pIn, nullptr, &pOut, -600), H);
        std::vector<float> tmp(H);
        float* pTmp = tmp.data();
        for (int s = 0; s < 5; ++s)
            b.ProcessStep(&pIn, nullptr, &pTmp, s);
    }
    for (float f : out)
        EXPECT_EQ(f, 7.0f); // nothing written by priming
    // The next hop of a sees the same frame as b's: with transparency both output the input's
    // overlap-add; the first output of a is the same frame weighted by one window only, so compare
    // the analysed spectra through the magnitudes.
    float* pIn = const_cast<float*>(x.data()) + 4 * H;
    std::vector<float> ya(H), yb(H);
    float* pA = ya.data();
    float* pB = yb.data();
    for (int s = 0; s < 5; ++s)
    {
        a.ProcessStep(&pIn, nullptr, &pA, s);
        b.ProcessStep(&pIn, nullptr, &pB, s);
    }
    for (int k = 0; k <= N / 2; ++k)
        ASSERT_EQ(a.m_Magnitude.m_ppT[0][k], b.m_Magnitude.m_ppT[0][k]) << k;
}

TEST(PeakPicking, SteadyToneIsAPeakAndGovernsItsLobe)
{
    const int N = 4096, H = 512;
    const int k0 = 300;
    for (int U : {N / 2, k0 + 2})
    {
        VocoderProbe pv;
        setUpLikeCore(pv, N, 1, H, H);
        pv.SetUpperBin(U);
        const Channels in = {sine(6 * N, k0 * kRate / N, kRate, 0.5)};
        runHops(pv, in, H, H, 0);
        const int n = pv.m_iNumPeaks;
        const int* peaks = pv.m_Peaks.m_ppT[0];
        ASSERT_GE(n, 2);
        EXPECT_EQ(peaks[n - 1], U - 1);
        EXPECT_NE(std::find(peaks, peaks + n, k0), peaks + n) << "U " << U;
        for (int k = k0 - 3; k <= std::min(k0 + 3, U - 1); ++k)
            EXPECT_EQ(pv.m_BinPeak.m_ppT[0][k], k0) << "bin " << k << " U " << U;
        for (int i = 1; i < n; ++i)
            EXPECT_LT(peaks[i - 1], peaks[i]);
    }
}

TEST(PeakPicking, LastHopsOnsetsAndPassedBinsStayPeaksInTheUpperBand)
{
    // A bin that was an onset or passed in the last hop stays a peak of its own, so that its
    // phase reset is not smeared by a neighbour's rotation; held and stationary bins do not.
    const int N = 4096, H = 512, k0 = 700; // the upper band starts at P/8 = 512
    VocoderProbe pv;
    setUpLikeCore(pv, N, 1, H, H);
    const Channels in = {sine(6 * N, k0 * kRate / N, kRate, 0.5)};
    runHops(pv, in, H, H, 0);
    CPhaseVocoderV3::BvkTransientState_t* state = pv.m_BinState.m_ppT[0];
    std::fill(state, state + N / 2, CPhaseVocoderV3::kBvkTransientNone);
    auto isPeak = [&](int k)
    {
        const int n = pv.PickPeaks();
        const int* peaks = pv.m_Peaks.m_ppT[0];
        return std::find(peaks, peaks + n, k) != peaks + n;
    };
    int kt = k0 + 30;
    while (kt < k0 + 80 && isPeak(kt))
        ++kt;
    ASSERT_LT(kt, k0 + 80) << "no bin near the tone that is not a peak";
    ASSERT_TRUE(isPeak(k0));

    const struct
    {
        CPhaseVocoderV3::BvkTransientState_t st;
        bool bPeak;
    } kCases[] = {{CPhaseVocoderV3::kBvkTransientNone, false},
                  {CPhaseVocoderV3::kBvkTransientAhead, false},
                  {CPhaseVocoderV3::kBvkTransientOnset, true},
                  {CPhaseVocoderV3::kBvkTransientPassed, true}};
    for (const auto& c : kCases)
    {
        state[kt] = c.st;
        EXPECT_EQ(isPeak(kt), c.bPeak) << "state " << c.st;
        EXPECT_TRUE(isPeak(k0)) << "state " << c.st;
    }
}

TEST(PeakPicking, TwoStageModeMakesEveryBinAPeak)
{
    const int N = 2048, H = 256;
    VocoderProbe pv;
    setUpLikeCore(pv, N, 1, H, H);
    pv.SetTwoStage(true);
    EXPECT_FALSE(pv.m_bTransparent);
    const Channels in = {noise(4 * N, 3u, 0.5)};
    runHops(pv, in, H, H, 0);
    EXPECT_EQ(pv.m_iNumPeaks, N / 2);
    for (int k = 0; k < N / 2; ++k)
        ASSERT_EQ(pv.m_BinPeak.m_ppT[0][k], k);
    pv.SetUpperBin(0);
    runHops(pv, in, H, H, 0);
    EXPECT_EQ(pv.m_iNumPeaks, 0);
}

TEST(PhaseVocoder, StepsAllocateNothing)
{
    const int N = 2048, Ha = 128, Hs = 512;
    VocoderProbe pv;
    setUpLikeCore(pv, N, 2, N / 8, N / 8);
    pv.SetOption(true);
    pv.m_bSecondInput = true;
    pv.SetSplitBin(60);
    pv.SetHopSizes(N, Ha, Hs, 4.0f);
    const Channels in = {noise(8 * N, 1u, 0.5), noise(8 * N, 2u, 0.5)};
    const Channels sec = {noise(32 * N, 3u, 0.5), noise(32 * N, 4u, 0.5)};
    ScopedAllocCounter counter;
    runHops(pv, in, Ha, Hs, 0, &sec);
    EXPECT_EQ(counter.allocations(), 0);
}

TEST(PhaseVocoder, ChangeOfAnalysisHopKeepsTonesContinuous)
{
    // 1.5 on analysis hops of 512, then 3.0 on hops of 256, as the standard core switches.
    const int N = 4096;
    const double dFreq = 1000.0;
    VocoderProbe pv;
    setUpLikeCore(pv, N, 1, 512, 768);
    const std::vector<float> x = sine(40 * N, dFreq, kRate, 0.5);
    std::vector<float> y, hop(768);
    float* pOut = hop.data();
    int iPos = 0;
    for (int h = 0; h < 120; ++h)
    {
        const int Ha = h < 60 ? 512 : 256;
        if (h == 60)
            pv.SetHopSizes(N, 256, 768, 3.0f);
        float* pIn = const_cast<float*>(x.data()) + iPos;
        for (int s = 0; s < 5; ++s)
            pv.ProcessStep(&pIn, nullptr, &pOut, s);
        y.insert(y.end(), hop.begin(), hop.end());
        iPos += Ha;
    }
    double dWorstDb = 0.0, dMaxStep = 0.0, dPrev = 0.0;
    for (int b = 4 * N; b + 768 <= static_cast<int>(y.size()); b += 768)
    {
        double a, ph;
        fitPhase(y.data() + b, 768, dFreq, kRate, b, &a, &ph);
        dWorstDb = std::max(dWorstDb, std::fabs(toDb(a / 0.5)));
        if (b > 4 * N)
            dMaxStep = std::max(dMaxStep, std::fabs(std::remainder(ph - dPrev, 2.0 * kPi)));
        dPrev = ph;
    }
    EXPECT_LE(dWorstDb, 0.2);
    // The output's frequency is the tone's, so its phase per block keeps one steady step.
    EXPECT_LE(dMaxStep, 0.1);
    std::printf("factor change: worst %.3f dB, step %.3f rad\n", dWorstDb, dMaxStep);
}

TEST(PhaseVocoder, ChangeOfSynthesisHopMidStreamKeepsTheLevel)
{
    // Mid-stream the output gain follows the window sum of the frames actually overlapping, those
    // of the old hops and of the new: the sum is never started afresh there, as it is before a
    // stream's first frame.
    struct Change
    {
        int iAnaHop1, iSynHop1, iAnaHop2, iSynHop2;
    };
    const Change kChanges[] = {{512, 256, 512, 1024}, {512, 1024, 512, 256}, {512, 409, 256, 768}};
    const int N = 4096;
    const float fAmp = 0.5f;
    for (const Change& k : kChanges)
    {
        VocoderProbe pv;
        setUpLikeCore(pv, N, 1, k.iAnaHop1, k.iSynHop1);
        const std::vector<float> x = sine(16 * N, 1000.0, kRate, fAmp);
        std::vector<float> y, hop(static_cast<size_t>(N));
        float* pOut = hop.data();
        int iPos = 0;
        int iSwitch = 0;
        for (int h = 0; h < 90; ++h)
        {
            if (h == 50)
            {
                pv.SetHopSizes(N, k.iAnaHop2, k.iSynHop2,
                               static_cast<float>(k.iSynHop2) / static_cast<float>(k.iAnaHop2));
                iSwitch = static_cast<int>(y.size());
            }
            float* pIn = const_cast<float*>(x.data()) + iPos;
            int n = 0;
            for (int s = 0; s < 5; ++s)
                n = pv.ProcessStep(&pIn, nullptr, &pOut, s);
            y.insert(y.end(), hop.begin(), hop.begin() + n);
            iPos += h < 50 ? k.iAnaHop1 : k.iAnaHop2;
        }
        // Block peaks from a frame before the change to a frame after its overlap has gone.
        float fLow = fAmp, fHigh = 0.0f;
        for (int b = iSwitch - N; b + 512 <= iSwitch + 2 * N; b += 512)
        {
            float m = 0.0f;
            for (int i = b; i < b + 512; ++i)
                m = std::max(m, std::fabs(y[static_cast<size_t>(i)]));
            fLow = std::min(fLow, m);
            fHigh = std::max(fHigh, m);
        }
        const float f1 = static_cast<float>(k.iSynHop1) / static_cast<float>(k.iAnaHop1);
        const float f2 = static_cast<float>(k.iSynHop2) / static_cast<float>(k.iAnaHop2);
        EXPECT_NEAR(fLow, fAmp, 0.03f * fAmp) << "factor " << f1 << " to " << f2;
        EXPECT_NEAR(fHigh, fAmp, 0.03f * fAmp) << "factor " << f1 << " to " << f2;
    }
}

namespace
{
// A one-channel vocoder run hop by hop on tones with bursts, with a hook between the analysis
// (phases 0 to 2) and phase 3, where the classification runs; after each hop it reports the peaks
// in each state.
struct ClassifiedRun
{
    static constexpr int N = 4096, Ha = 512;
    VocoderProbe pv;
    std::vector<float> x;
    int iHs;

    explicit ClassifiedRun(int iSynHop) : iHs(iSynHop)
    {
        setUpLikeCore(pv, N, 1, Ha, iSynHop);
        x = sine(24 * N, 700.0, kRate, 0.2);
        const std::vector<float> b = bursts(24 * N, {5 * N + 300, 11 * N + 1700, 17 * N + 900}, 0.03);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += b[i];
    }
    // Runs hop h; beforePhase3() runs between the analysis and phase 3.
    template <class F> void hop(int h, F beforePhase3)
    {
        std::vector<float> in(x.begin() + h * Ha, x.begin() + (h + 1) * Ha), out(static_cast<size_t>(iHs));
        float* pIn = in.data();
        float* pOut = out.data();
        for (int s = 0; s < 3; ++s)
            pv.ProcessStep(&pIn, nullptr, &pOut, s);
        beforePhase3();
        pv.ProcessStep(&pIn, nullptr, &pOut, 3);
        pv.ProcessStep(&pIn, nullptr, &pOut, 4);
    }
    int countState(CPhaseVocoderV3::BvkTransientState_t st) const
    {
        int n = 0;
        for (int i = 0; i < pv.m_iNumPeaks; ++i)
            n += pv.m_PeakState.m_ppT[0][pv.m_Peaks.m_ppT[0][i]] == st ? 1 : 0;
        return n;
    }
    // The windowed frame of the onset search: one spike at x, so the loudest sample is there.
    void spikeAt(int iAt)
    {
        float* pf = pv.m_Work.m_ppT[1];
        std::fill(pf, pf + N, 0.0f);
        pf[iAt] = 1.0f;
    }
    static int hops() { return 24 * N / Ha - 1; }
};
} // namespace

TEST(TransientClassification, OnsetOffsetIsTheLoudestSampleWithinAnAnalysisHopOfTheCentre)
{
    const int N = ClassifiedRun::N, Ha = ClassifiedRun::Ha;
    // Find a hop whose classification finds an onset: with the loudest sample near the centre, the
    // offset is that sample's position.
    int hOnset = -1;
    {
        ClassifiedRun run(768);
        for (int h = 0; h < ClassifiedRun::hops() && hOnset < 0; ++h)
        {
            run.hop(h, [&] { run.spikeAt(5); });
            if (run.pv.m_iHopCount > 1 && run.pv.m_iTransientOffset == 5)
                hOnset = h;
        }
    }
    ASSERT_GE(hOnset, 0) << "no onset found";
    // x <= Ha: x; x > N - Ha: x - N (before the centre); otherwise 0.
    const int cases[][2] = {{0, 0},          {Ha, Ha},          {Ha + 1, 0}, {N / 2, 0},
                            {N - Ha, 0},     {N - Ha + 1, 1 - Ha}, {N - 1, -1}};
    for (const auto& c : cases)
    {
        ClassifiedRun run(768);
        for (int h = 0; h <= hOnset; ++h)
            run.hop(h, [&] { run.spikeAt(h == hOnset ? c[0] : 5); });
        EXPECT_EQ(run.pv.m_iTransientOffset, c[1]) << "loudest sample at " << c[0];
    }
}

TEST(TransientClassification, SynchronisationForcesTheAnnouncedOnsetAtItsOffset)
{
    // A hop in which bursts are announced (peaks ahead) on their own; with the synchronisation
    // point reaching the frame centre in that hop, every announced peak becomes an onset at the
    // synchronisation offset.
    int hAhead = -1, iAhead = 0;
    {
        ClassifiedRun run(768);
        for (int h = 0; h < ClassifiedRun::hops() && hAhead < 0; ++h)
        {
            run.hop(h, [] {});
            iAhead = run.countState(CPhaseVocoderV3::kBvkTransientAhead);
            if (run.pv.m_iHopCount > 1 && iAhead > 0)
                hAhead = h;
        }
    }
    ASSERT_GE(hAhead, 0) << "no announced onset";
    const int Ha = ClassifiedRun::Ha, iOffset = 100;
    ClassifiedRun run(768);
    for (int h = 0; h <= hAhead; ++h)
    {
        if (h == hAhead)
            EXPECT_EQ(run.pv.SetSyncPosition(iOffset + Ha, true), iOffset); // at the centre after this hop's step
        run.hop(h, [] {});
    }
    EXPECT_EQ(run.countState(CPhaseVocoderV3::kBvkTransientAhead), 0);
    EXPECT_GE(run.countState(CPhaseVocoderV3::kBvkTransientOnset), iAhead);
    EXPECT_EQ(run.pv.m_iTransientOffset, iOffset);
}

TEST(TransientClassification, ASynchronisationPointAheadHoldsOnsetsAndRestoresTransparency)
{
    // At factor 1 after a stretch (so not transparent), a hop with onsets of its own: with a
    // synchronisation point still ahead, the onsets are held as announced and the vocoder returns
    // to resynthesising its input unchanged; without it, the onsets stand and it stays locked.
    const int N = ClassifiedRun::N, Ha = ClassifiedRun::Ha;
    auto atUnity = [&](ClassifiedRun& run)
    {
        for (int h = 0; h < 4; ++h)
            run.hop(h, [] {});
        run.pv.SetHopSizes(N, Ha, Ha, 1.0f);
        run.iHs = Ha;
    };
    int hOnset = -1, iOnsets = 0;
    {
        ClassifiedRun run(768);
        atUnity(run);
        for (int h = 4; h < ClassifiedRun::hops() && hOnset < 0; ++h)
        {
            run.hop(h, [] {});
            iOnsets = run.countState(CPhaseVocoderV3::kBvkTransientOnset);
            if (iOnsets > 0)
            {
                hOnset = h;
                EXPECT_FALSE(run.pv.m_bTransparent);
            }
        }
    }
    ASSERT_GE(hOnset, 0) << "no onset";
    ClassifiedRun run(768);
    atUnity(run);
    for (int h = 4; h <= hOnset; ++h)
    {
        if (h == hOnset)
            EXPECT_EQ(run.pv.SetSyncPosition(3 * Ha, true), 0); // two hops ahead after this hop's step
        run.hop(h, [] {});
    }
    EXPECT_EQ(run.countState(CPhaseVocoderV3::kBvkTransientOnset), 0);
    EXPECT_GE(run.countState(CPhaseVocoderV3::kBvkTransientAhead), iOnsets);
    EXPECT_TRUE(run.pv.m_bTransparent);
}
