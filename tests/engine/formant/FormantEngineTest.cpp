// The formant-preserving core and engine mode 0, driven as the offline processor drives it
// (factors with the pitch adjusted, envelope order from Voicing, formant factor, then need and
// Process), measured on generated signals.
#include "BvkError.h"
#include "FluxanoUltaV3.h"
#include "FluxanoUltaV3If.h"
#include "VowelSignals.h"
#include "formant/FluxanoUltaCore.h"
#include "support/AllocCounter.h"
#include "support/TestSignals.h"
#include "vector/bvkfFFT.h"
#include "vector/bvkfVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
constexpr double kRateD = 44100.0;
constexpr float kMinProduct = 0.05625f;
constexpr int kBlock = 1024;
#ifdef FLUXANO_SANITIZE_BUILD
constexpr int kSignalFrames = 44100;
constexpr int kSpan = 8192;
#else
constexpr int kSignalFrames = 66150;
constexpr int kSpan = 16384;
#endif

using Channels = std::vector<std::vector<float>>;

struct EngineDeleter
{
    void operator()(CFluxanoUltaV3If* p) const { CFluxanoUltaV3If::Destroy(p); }
};
using EnginePtr = std::unique_ptr<CFluxanoUltaV3If, EngineDeleter>;

EnginePtr makeEngine(int iNumChannels)
{
    CFluxanoUltaV3If* p = nullptr;
    EXPECT_EQ(CFluxanoUltaV3If::Create(p, kBlock, iNumChannels, kBvkModePolyFormant, kRate, kMinProduct),
              kBvkNoError);
    return EnginePtr(p);
}

// The envelope order the offline processor derives from Voicing.
int orderFromVoicing(float v)
{
    const float f = std::max(8.0f, 528.0f * v * v - 24.0f * v + 8.0f);
    return static_cast<int>(f + 0.5f);
}

struct Render
{
    Channels out;
    float fPitchUsed = 1.0f;
};

// Renders round(length x stretch) frames, feeding silence after the input's end.
Render render(const Channels& in, float fStretch, float fPitch, bool bFormant, float fVoicing = 0.5f)
{
    const int C = static_cast<int>(in.size());
    const int iLen = static_cast<int>(in[0].size());
    EnginePtr e = makeEngine(C);
    Render r;
    if (!e)
        return r;
    float p = fPitch;
    EXPECT_EQ(e->SetFactorsAdjustPitch(fStretch, p, false), kBvkNoError);
    r.fPitchUsed = p;
    EXPECT_EQ(e->SetEnvelopeOrder(orderFromVoicing(fVoicing)), kBvkNoError);
    EXPECT_EQ(e->SetFormantFactor(bFormant ? p : 1.0f), kBvkNoError);
    const size_t iTarget = static_cast<size_t>(std::llround(iLen * static_cast<double>(fStretch)));
    r.out.assign(static_cast<size_t>(C), {});
    Channels inBlock(static_cast<size_t>(C)), outBlock(static_cast<size_t>(C), std::vector<float>(kBlock));
    std::vector<float*> pin(static_cast<size_t>(C)), pout(static_cast<size_t>(C));
    int iPos = 0;
    while (r.out[0].size() < iTarget)
    {
        const int n = e->GetInputFramesNeeded();
        for (int c = 0; c < C; ++c)
        {
            inBlock[c].assign(static_cast<size_t>(std::max(n, 1)), 0.0f);
            for (int i = 0; i < n && iPos + i < iLen; ++i)
                inBlock[c][i] = in[c][iPos + i];
            pin[c] = inBlock[c].data();
            pout[c] = outBlock[c].data();
        }
        if (e->Process(pin.data(), n, pout.data()) != kBvkNoError)
        {
            ADD_FAILURE() << "Process failed";
            break;
        }
        iPos += n;
        for (int c = 0; c < C; ++c)
            r.out[c].insert(r.out[c].end(), outBlock[c].begin(), outBlock[c].end());
    }
    for (auto& v : r.out)
        v.resize(iTarget);
    return r;
}

// Hann-windowed amplitude of a sinusoid at f over [iStart, iStart + iLen).
double amplitudeAt(const std::vector<float>& v, int iStart, int iLen, double f)
{
    const double w = 2.0 * testsupport::kPi * f / kRateD;
    std::complex<double> z(0.0, 0.0), rot(std::cos(w), -std::sin(w)), ph(1.0, 0.0);
    double dWin = 0.0;
    for (int i = 0; i < iLen; ++i)
    {
        const double h = 0.5 - 0.5 * std::cos(2.0 * testsupport::kPi * i / iLen);
        z += h * static_cast<double>(v[static_cast<size_t>(iStart + i)]) * ph;
        dWin += h;
        ph *= rot;
        if ((i & 1023) == 1023)
            ph /= std::abs(ph);
    }
    return 2.0 * std::abs(z) / dWin;
}

// The frequency of the strongest partial within +-4 % of a guess: a grid of 0.05 % steps and a
// parabola through the top three.
double peakFrequency(const std::vector<float>& v, int iStart, int iLen, double dGuess)
{
    const int K = 80;
    std::vector<double> a(2 * K + 1);
    for (int k = -K; k <= K; ++k)
        a[k + K] = std::log(amplitudeAt(v, iStart, iLen, dGuess * (1.0 + 0.0005 * k)) + 1e-30);
    const int m = static_cast<int>(std::max_element(a.begin() + 1, a.end() - 1) - a.begin());
    const double d = 0.5 * (a[m - 1] - a[m + 1]) / (a[m - 1] - 2.0 * a[m] + a[m + 1]);
    return dGuess * (1.0 + 0.0005 * (m - K + d));
}

std::vector<float> harmonicTone(int iLen, double dF0)
{
    std::vector<float> v(static_cast<size_t>(iLen), 0.0f);
    for (int h = 1; h <= 5; ++h)
    {
        const std::vector<float> s = testsupport::sine(iLen, h * dF0, kRateD, 0.4 / h, 0.3 * h);
        for (int i = 0; i < iLen; ++i)
            v[i] += s[i];
    }
    return v;
}

// Noise bursts decaying over 20 ms after silence, at the given times (seconds).
std::vector<float> bursts(int iLen, const std::vector<double>& times)
{
    std::vector<float> v(static_cast<size_t>(iLen), 0.0f);
    const std::vector<float> n = testsupport::noise(iLen, 12345u, 0.5);
    for (double t : times)
    {
        const int i0 = static_cast<int>(t * kRateD);
        for (int i = 0; i < static_cast<int>(0.2 * kRateD) && i0 + i < iLen; ++i)
            v[i0 + i] += n[i0 + i] * static_cast<float>(std::exp(-i / (0.02 * kRateD)));
    }
    return v;
}

// RMS over 2 ms windows, one value per frame (centred).
std::vector<double> envelope2ms(const std::vector<float>& v)
{
    const int W = static_cast<int>(0.002 * kRateD);
    std::vector<double> e(v.size(), 0.0);
    double dSum = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        dSum += static_cast<double>(v[i]) * v[i];
        if (i >= static_cast<size_t>(W))
            dSum -= static_cast<double>(v[i - W]) * v[i - W];
        if (i >= static_cast<size_t>(W / 2))
            e[i - W / 2] = std::sqrt(std::max(dSum, 0.0) / W);
    }
    return e;
}

double energy(const std::vector<float>& v, int a, int b)
{
    double d = 0.0;
    for (int i = std::max(a, 0); i < b && i < static_cast<int>(v.size()); ++i)
        d += static_cast<double>(v[i]) * v[i];
    return d;
}

// Power spectrum (bins 0..N/2-1) averaged over Hann-windowed 8192-frame segments of [iStart,
// iStart + iLen), half overlapping.
std::vector<double> powerSpectrum(const std::vector<float>& v, int iStart, int iLen)
{
    const int N = 8192;
    CbvkfFFT_If* pFFT = nullptr;
    bvkfFFTCreate(&pFFT, N, 1, 0);
    std::vector<float> x(static_cast<size_t>(N)), spec(static_cast<size_t>(N)),
        mag(static_cast<size_t>(N / 2));
    std::vector<double> p(static_cast<size_t>(N / 2), 0.0);
    for (int s = iStart; s + N <= iStart + iLen; s += N / 2)
    {
        for (int i = 0; i < N; ++i)
            x[i] = v[static_cast<size_t>(s + i)] *
                   static_cast<float>(0.5 - 0.5 * std::cos(2.0 * testsupport::kPi * i / N));
        pFFT->Forward(spec.data(), x.data());
        bvkfSpecMagnitude(mag.data(), spec.data(), N / 2);
        for (int k = 0; k < N / 2; ++k)
            p[k] += static_cast<double>(mag[k]) * mag[k];
    }
    bvkfFFTDestroy(&pFFT);
    return p;
}

// The level of each harmonic of dF0 up to dMaxHz, as the power within half a harmonic spacing of
// it: what lies between the lines still counts, as the ear's envelope does.
vowel::Harmonics harmonicBandLevels(const std::vector<float>& v, int iStart, int iLen, double dF0,
                                    double dMinHz, double dMaxHz)
{
    const std::vector<double> p = powerSpectrum(v, iStart, iLen);
    const double dBin = kRateD / 8192.0;
    vowel::Harmonics h;
    for (int k = 1; k * dF0 <= dMaxHz; ++k)
    {
        if (k * dF0 < dMinHz)
            continue;
        double d = 1e-30;
        for (int b = static_cast<int>(std::ceil((k - 0.5) * dF0 / dBin)); b * dBin <= (k + 0.5) * dF0; ++b)
            d += p[static_cast<size_t>(b)];
        h.freqs.push_back(k * dF0);
        h.levelsDb.push_back(10.0 * std::log10(d));
    }
    return h;
}
} // namespace

// ---- the core's own numbers ------------------------------------------------------------------

TEST(FormantCore, SizesStepsAndLatencyAt44100)
{
    CFluxanoUltaCore core(2, kRate, kMinProduct);
    ASSERT_EQ(core.Init(), 0);
    EXPECT_EQ(core.GetFFTSize(), 4096);
    EXPECT_EQ(core.GetNumPrimingFrames(), 2560); // N / 2 + N / 8
    EXPECT_EQ(core.GetSubBlockSize(), 512);      // the split's hop
    // 512 x ((2560 + 512) / (512 x 0.05625) + 1), truncated; the PSOLA history is four times that.
    EXPECT_EQ(core.GetMaxNumInputFrames(), 55125);

    float s = 1.0f, p = 1.0f;
    ASSERT_EQ(core.SetFactors(&s, &p, false, false), 0);
    EXPECT_EQ(core.GetAnalysisHopSize(), 512);
    EXPECT_EQ(core.GetCurrentAnalysisHopSize(), 512);
    EXPECT_EQ(core.GetCurrentSynthesisHopSize(), 512); // k = 1
    EXPECT_EQ(core.GetNumInputFramesPerHop(), 512);
    EXPECT_EQ(core.GetLatency(), 2050); // the inner core's N / 2, unresampled, plus the resampler's 2
    // Two channels: one full inner hop of 10 steps, its collecting step and four own steps.
    EXPECT_EQ(core.GetNumSteps(0), 15);
    EXPECT_EQ(core.GetNumStepsPerHop(), 8 * 11 + 4);
    EXPECT_EQ(core.GetNumTrailingSteps(), 4 + 10 + 1);
    EXPECT_FLOAT_EQ(core.GetVocoderSplitFrequency(), 1500.0f);

    // Stretch 3: inner hops of 256 in, 768 out; two per hop of 512 input frames.
    s = 3.0f;
    p = 1.0f;
    ASSERT_EQ(core.SetFactors(&s, &p, false, false), 0);
    EXPECT_EQ(core.GetAnalysisHopSize(), 256);
    EXPECT_EQ(core.GetCurrentAnalysisHopSize(), 512);
    EXPECT_EQ(core.GetCurrentSynthesisHopSize(), 1536);
    EXPECT_EQ(core.GetNumSteps(0), 2 * 11 + 4);
    EXPECT_FLOAT_EQ(core.GetVocoderSplitFrequency(), 12000.0f);

    // The vocoder's split follows the stretch, not the product.
    struct Case
    {
        float fStretch, fPitch, fSplitHz;
    };
    for (const Case& c : {Case{1.5f, 2.0f, 1500.0f}, Case{2.0f, 1.0f, 1500.0f}, Case{2.5f, 1.0f, 5062.5f},
                          Case{4.0f, 1.0f, 22050.0f}})
    {
        s = c.fStretch;
        p = c.fPitch;
        ASSERT_EQ(core.SetFactors(&s, &p, true, false), 0);
        EXPECT_NEAR(core.GetVocoderSplitFrequency(), c.fSplitHz, 0.01f) << c.fStretch;
    }
    core.Exit();
}

TEST(FormantCore, FormantFactorAndOrderReachTheSplitAndResetRestoresUnity)
{
    CFluxanoUltaCore core(1, kRate, kMinProduct);
    ASSERT_EQ(core.Init(), 0);
    EXPECT_EQ(core.GetFormantFactor(), 1.0f);
    EXPECT_EQ(core.GetEnvelopeOrder(), 128);
    EXPECT_EQ(core.SetFormantFactor(1.26f), 0);
    EXPECT_EQ(core.SetEnvelopeOrder(8), 0);
    EXPECT_EQ(core.GetEnvelopeOrder(), 16);
    for (float f : {std::nanf(""), INFINITY, 0.0f, -2.0f})
    {
        EXPECT_EQ(core.SetFormantFactor(f), kBvkInvalidArgument);
        EXPECT_EQ(core.GetFormantFactor(), 1.26f);
    }
    core.Reset();
    EXPECT_EQ(core.GetFormantFactor(), 1.0f);
    core.Exit();
}

// ---- engine mode 0 ---------------------------------------------------------------------------

TEST(FormantEngine, RefusesFactorsThatWouldOverflowOrAreNotNumbers)
{
    EnginePtr e = makeEngine(1);
    ASSERT_TRUE(e);
    struct Case
    {
        float fStretch, fPitch;
        int iExpected;
    };
    const Case cases[] = {
        {4.0f, 0.25f, kBvkNoError},
        {0.25f, 4.0f, kBvkNoError},
        {4.0f, 4.0f, kBvkNoError},
        // One hop would make about 16000 frames after resampling at a quarter of a 0.3 pitch.
        {16.0f, 0.3f, kBvkFactorsRefused},
        {std::nanf(""), 1.0f, kBvkFactorsRefused},
        {1.0f, INFINITY, kBvkFactorsRefused},
        {-1.0f, -1.0f, kBvkFactorsRefused},
        {0.0f, 1.0f, kBvkFactorsRefused},
        {0.05f, 1.0f, kBvkFactorsRefused},
    };
    for (const Case& c : cases)
    {
        float s = c.fStretch;
        EXPECT_EQ(e->SetFactorsAdjustStretch(s, c.fPitch, false), c.iExpected)
            << c.fStretch << " " << c.fPitch;
        if (c.iExpected != kBvkNoError && std::isfinite(c.fStretch))
        {
            EXPECT_EQ(s, c.fStretch);
        }
    }
    EXPECT_EQ(e->SetFormantFactor(std::nanf("")), kBvkInvalidArgument);
    // After the refusals the engine still runs at the last accepted pair.
    float s = 1.0f;
    ASSERT_EQ(e->SetFactorsAdjustStretch(s, 1.0f, false), kBvkNoError);
    std::vector<float> in(static_cast<size_t>(e->GetInputFramesNeeded()), 0.1f), out(kBlock);
    float* pin[1] = {in.data()};
    float* pout[1] = {out.data()};
    EXPECT_EQ(e->Process(pin, static_cast<int>(in.size()), pout), kBvkNoError);
}

TEST(FormantEngine, PitchShiftMovesAHarmonicToneByTheRatio)
{
    const double dF0 = 220.0;
    const Channels in = {harmonicTone(kSignalFrames, dF0)};
    for (int iSemitones : {4, -4, 12, -12})
    {
        const float fRatio = static_cast<float>(std::pow(2.0, iSemitones / 12.0));
        const Render r = render(in, 1.0f, fRatio, false);
        ASSERT_FALSE(r.out.empty());
        const double dF = peakFrequency(r.out[0], 8192, kSpan, dF0 * fRatio);
        EXPECT_NEAR(dF / dF0, fRatio, 0.003 * fRatio) << iSemitones << " semitones";
    }
}

TEST(FormantEngine, PlainStretchKeepsThePitch)
{
    const double dF0 = 220.0;
    const Channels in = {harmonicTone(kSignalFrames, dF0)};
    for (float fStretch : {0.5f, 0.8f, 1.25f, 2.0f})
    {
        const Render r = render(in, fStretch, 1.0f, true);
        ASSERT_FALSE(r.out.empty());
        const int iStart = static_cast<int>(r.out[0].size()) / 2 - kSpan / 2;
        const double dF = peakFrequency(r.out[0], iStart, kSpan, dF0);
        EXPECT_NEAR(dF / dF0, 1.0, 0.003) << "stretch " << fStretch;
    }
}

TEST(FormantEngine, PreservationKeepsTheVowelEnvelopeOverAnOctaveEachWay)
{
    // A vowel at 150 Hz shifted by -12 to +12 semitones: with preservation the envelope stays where
    // the vowel had it (scale 1, and the harmonics' levels follow the same vowel sung at the
    // target pitch); without, it moves with the pitch. The bounds hold what the measurement
    // gives, with room for the back ends' rounding; no row passes with preservation off.
    struct Row
    {
        int iSemitones;
        double dScaleTol;   // |scale - 1| with preservation
        double dMaxRmsDb;   // rms deviation from the vowel at the target pitch, with preservation
    };
    const Row rows[] = {{-12, 0.06, 4.0}, {-7, 0.05, 4.0}, {-4, 0.05, 4.0},
                        {4, 0.05, 3.5},   {7, 0.05, 3.5},  {12, 0.06, 5.5}};
    const double dF0 = 150.0;
    const auto formants = vowel::defaultFormants();
    const Channels in = {vowel::synthesise(kSignalFrames, dF0, kRateD, formants)};
    for (const Row& row : rows)
        for (bool bOn : {true, false})
        {
#ifdef FLUXANO_SANITIZE_BUILD
            if (std::abs(row.iSemitones) != 12)
                continue; // the octaves only, under the sanitizers
#endif
            const float fRatio = static_cast<float>(std::pow(2.0, row.iSemitones / 12.0));
            const Render r = render(in, 1.0f, fRatio, bOn, 0.5f);
            ASSERT_FALSE(r.out.empty());
            const double dF0Out = dF0 * r.fPitchUsed;
            const vowel::Harmonics h = harmonicBandLevels(r.out[0], 8192, 2 * kSpan, dF0Out, 300.0, 4500.0);
            const double dScale = vowel::fitEnvelopeScale(h, formants, kRateD, 0.4, 2.5);
            // The same vowel sung at the target pitch, measured the same way, over the formants.
            const std::vector<float> target = vowel::synthesise(8192 + 2 * kSpan, dF0Out, kRateD, formants);
            const vowel::Harmonics t = harmonicBandLevels(target, 8192, 2 * kSpan, dF0Out, 300.0, 4500.0);
            std::vector<double> d;
            for (size_t i = 0; i < h.freqs.size() && h.freqs[i] <= 3000.0; ++i)
                d.push_back(h.levelsDb[i] - t.levelsDb[i]);
            double dMean = 0.0, dVar = 0.0;
            for (double v : d)
                dMean += v / static_cast<double>(d.size());
            for (double v : d)
                dVar += (v - dMean) * (v - dMean) / static_cast<double>(d.size());
            const double dRms = std::sqrt(dVar);
            std::printf("%+3d semitones, preservation %s: envelope scale %.3f, %.2f dB rms from the vowel\n",
                        row.iSemitones, bOn ? "on " : "off", dScale, dRms);
            if (bOn)
            {
                EXPECT_NEAR(dScale, 1.0, row.dScaleTol) << row.iSemitones << " semitones";
                EXPECT_LT(dRms, row.dMaxRmsDb) << row.iSemitones << " semitones";
            }
            else
            {
                // The envelope moves with the pitch, and no longer matches the vowel at the target pitch.
                EXPECT_NEAR(dScale, fRatio, 0.1 * fRatio) << row.iSemitones << " semitones";
                EXPECT_GT(dRms, row.dMaxRmsDb) << row.iSemitones << " semitones";
            }
        }
}

TEST(FormantEngine, PitchMarkStoreStaysBoundedOverALongVoice)
{
    // Marks the PSOLA synthesis has passed are dropped 128 at a time once the store holds more than
    // 256: over a long voice the store stays near that size instead of growing with the input.
#ifdef FLUXANO_SANITIZE_BUILD
    const int iSeconds = 6;
#else
    const int iSeconds = 12;
#endif
    const int iLen = iSeconds * 44100;
    const std::vector<float> voice = vowel::synthesise(iLen, 150.0, kRateD, vowel::defaultFormants());
    EnginePtr e = makeEngine(1);
    ASSERT_NE(e, nullptr);
    auto* pCore = dynamic_cast<CFluxanoUltaCore*>(dynamic_cast<CFluxanoUltaV3&>(*e).GetCore());
    ASSERT_NE(pCore, nullptr);
    float fStretch = 1.0f;
    ASSERT_EQ(e->SetFactorsAdjustStretch(fStretch, 1.0f, false), kBvkNoError);
    std::vector<float> out(kBlock);
    float* pOut = out.data();
    int iPos = 0, iMost = 0, iLast = 0;
    while (true)
    {
        const int n = e->GetInputFramesNeeded();
        if (iPos + n > iLen)
            break;
        float* pIn = const_cast<float*>(voice.data() + iPos);
        ASSERT_EQ(e->Process(&pIn, n, &pOut), kBvkNoError);
        iPos += n;
        iLast = pCore->GetNumPitchMarks();
        iMost = std::max(iMost, iLast);
    }
    // About 150 marks a second went in: many times what the store keeps.
    std::printf("%d s of voice: at most %d marks held, %d at the end\n", iSeconds, iMost, iLast);
    EXPECT_GT(iLast, 128);
    EXPECT_LE(iMost, 2 * 128 + 64);
}

TEST(FormantEngine, UnityLinesUpWithTheInputAtTheSameLevel)
{
    std::vector<float> x = harmonicTone(kSignalFrames, 330.0);
    const std::vector<float> b = bursts(kSignalFrames, {0.3, 0.7});
    for (int i = 0; i < kSignalFrames; ++i)
        x[i] = 0.5f * x[i] + b[i];
    const Render r = render({x}, 1.0f, 1.0f, true);
    ASSERT_FALSE(r.out.empty());
    const std::vector<float>& y = r.out[0];
    // The lag of the best match within +-10 ms.
    const int M = static_cast<int>(0.01 * kRateD);
    int iBest = 0;
    double dBest = -1e300;
    for (int lag = -M; lag <= M; ++lag)
    {
        double d = 0.0;
        for (int i = 4096; i < kSignalFrames - 4096; ++i)
            d += static_cast<double>(x[i]) * y[i + lag];
        if (d > dBest)
        {
            dBest = d;
            iBest = lag;
        }
    }
    EXPECT_LE(std::abs(iBest), static_cast<int>(0.003 * kRateD)) << "lag " << iBest;
    const double dLevel = testsupport::toDb(testsupport::rms(y.data() + 4096, kSignalFrames - 8192) /
                                            testsupport::rms(x.data() + 4096, kSignalFrames - 8192));
    EXPECT_NEAR(dLevel, 0.0, 1.5);
}

TEST(FormantEngine, BurstsLandOnTheStretchedTimeAndStaySharp)
{
    const std::vector<double> times = {0.25, 0.65};
    const Channels in = {bursts(kSignalFrames, times)};
    for (float fStretch : {0.5f, 0.8f, 1.25f, 1.5f, 2.0f, 3.0f})
    {
        const Render r = render(in, fStretch, 1.0f, true);
        ASSERT_FALSE(r.out.empty());
        const std::vector<float>& y = r.out[0];
        const std::vector<double> env = envelope2ms(y);
        for (double t : times)
        {
            const int iExpected = static_cast<int>(t * fStretch * kRateD);
            const int W = static_cast<int>(0.06 * kRateD);
            double dPeak = 0.0;
            for (int i = iExpected - W; i < iExpected + W; ++i)
                dPeak = std::max(dPeak, env[static_cast<size_t>(i)]);
            int i10 = iExpected - W, i90 = -1;
            while (i10 < iExpected + W && env[static_cast<size_t>(i10)] < 0.1 * dPeak)
                ++i10;
            for (int i = i10; i < iExpected + W; ++i)
                if (env[static_cast<size_t>(i)] >= 0.9 * dPeak)
                {
                    i90 = i;
                    break;
                }
            const double dOnsetErrMs = 1000.0 * (i10 - iExpected) / kRateD;
            EXPECT_LE(std::fabs(dOnsetErrMs), 25.0) << "stretch " << fStretch << " at " << t;
            EXPECT_LE(1000.0 * (i90 - i10) / kRateD, 6.0) << "stretch " << fStretch << " at " << t;
            // The centred 2 ms envelope starts rising 1 ms before the signal does.
            const int w30 = static_cast<int>(0.03 * kRateD), w1 = static_cast<int>(0.001 * kRateD);
            const double dPre = energy(y, i10 - w1 - w30, i10 - w1),
                         dPost = energy(y, i10 - w1, i10 - w1 + w30);
            EXPECT_LT(10.0 * std::log10((dPre + 1e-30) / dPost), -30.0)
                << "stretch " << fStretch << " at " << t;
        }
    }
}
