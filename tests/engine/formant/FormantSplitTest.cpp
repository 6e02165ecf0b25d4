// The spectral envelope and the formant split, measured on generated signals under the spectrum
// layout of this process's back end.
#include "BvkError.h"
#include "VowelSignals.h"
#include "formant/EnvelopeV3.h"
#include "formant/FFTSplitV3.h"
#include "support/TestSignals.h"
#include "vector/bvkfFFT.h"
#include "vector/bvkfVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;

struct EnvelopeHolder
{
    explicit EnvelopeHolder(int iSize) { iResult = CSpectralEnvelopeV3::Create(p, iSize); }
    ~EnvelopeHolder() { CSpectralEnvelopeV3::Destroy(&p); }
    CSpectralEnvelopeV3* p = nullptr;
    int iResult = -1;
};

struct SplitHolder
{
    SplitHolder(int iRate, int iChannels, int iFFTSize, int iBufferSize = 0, float fSplitHz = 1500.0f)
    {
        iResult = CFFTSplitV3::Create(p, iRate, iChannels, iFFTSize, iBufferSize, fSplitHz);
    }
    ~SplitHolder() { CFFTSplitV3::Destroy(&p); }
    CFFTSplitV3* p = nullptr;
    int iResult = -1;
};

// Magnitudes (bins 0..N/2-1) of one sine-windowed frame, through the library's own FFT.
std::vector<float> frameMagnitudes(const float* pf, int N)
{
    CbvkfFFT_If* pFFT = nullptr;
    bvkfFFTCreate(&pFFT, N, 1, 0);
    std::vector<float> x(static_cast<size_t>(N)), spec(static_cast<size_t>(N)), mag(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i)
        x[i] = pf[i] * static_cast<float>(std::sin(testsupport::kPi * i / N));
    pFFT->Forward(spec.data(), x.data());
    bvkfFFTDestroy(&pFFT);
    bvkfSpecMagnitude(mag.data(), spec.data(), N / 2);
    return mag;
}

float envelopeAt(const std::vector<float>& env, int k, int N)
{
    return env[bvkfRealIndex(k, N / 2)];
}

// Runs a split over whole signals (one per channel) in the given chunk sizes (cycled), then one
// hop of silence per call until the delayed input is out; returns both bands.
struct SplitRun
{
    std::vector<std::vector<float>> full, high;
};
SplitRun runSplit(CFFTSplitV3* pSplit, const std::vector<std::vector<float>>& in,
                  const std::vector<int>& chunks, int iTrailingHops = 1)
{
    const int iChannels = static_cast<int>(in.size());
    const int iLen = static_cast<int>(in[0].size());
    const int H = pSplit->GetHopSize();
    SplitRun run;
    run.full.assign(static_cast<size_t>(iChannels), {});
    run.high.assign(static_cast<size_t>(iChannels), {});
    std::vector<std::vector<float>> full(static_cast<size_t>(iChannels)),
        high(static_cast<size_t>(iChannels));
    std::vector<float*> pin(static_cast<size_t>(iChannels)), pfull(static_cast<size_t>(iChannels)),
        phigh(static_cast<size_t>(iChannels));
    auto collect = [&](int n)
    {
        for (int c = 0; c < iChannels; ++c)
        {
            run.full[c].insert(run.full[c].end(), full[c].begin(), full[c].begin() + n);
            run.high[c].insert(run.high[c].end(), high[c].begin(), high[c].begin() + n);
        }
    };
    int iPos = 0;
    size_t iChunk = 0;
    while (iPos < iLen)
    {
        int n = chunks[iChunk++ % chunks.size()];
        if (n > iLen - iPos)
            n = iLen - iPos;
        for (int c = 0; c < iChannels; ++c)
        {
            full[c].assign(static_cast<size_t>(n + 2 * H), 0.0f);
            high[c].assign(static_cast<size_t>(n + 2 * H), 0.0f);
            pin[c] = const_cast<float*>(in[c].data()) + iPos;
            pfull[c] = full[c].data();
            phigh[c] = high[c].data();
        }
        const int iOut = pSplit->Process(pin.data(), pfull.data(), phigh.data(), n, 0.0f);
        EXPECT_EQ(iOut % H, 0);
        collect(iOut);
        iPos += n;
    }
    for (int t = 0; t < iTrailingHops; ++t)
    {
        for (int c = 0; c < iChannels; ++c)
        {
            full[c].assign(static_cast<size_t>(2 * H), 0.0f);
            high[c].assign(static_cast<size_t>(2 * H), 0.0f);
            pfull[c] = full[c].data();
            phigh[c] = high[c].data();
        }
        collect(pSplit->Process(nullptr, pfull.data(), phigh.data(), 0, 0.0f));
    }
    return run;
}

// Amplitude of a sine of the given frequency in the steady part of a signal.
double sineLevelDb(const std::vector<float>& v, double dFreqHz, int iStart, int iLen)
{
    return testsupport::toDb(testsupport::fitSine(v.data() + iStart, iLen, dFreqHz, kRate, nullptr));
}

// Energy of v between two frequencies, from a Welch average of Hann-windowed 4096-point frames.
double bandEnergy(const std::vector<float>& v, double dLoHz, double dHiHz)
{
    const int N = 4096;
    CbvkfFFT_If* pFFT = nullptr;
    bvkfFFTCreate(&pFFT, N, 1, 0);
    std::vector<float> x(static_cast<size_t>(N)), spec(static_cast<size_t>(N)),
        mag(static_cast<size_t>(N / 2));
    double dSum = 0.0;
    for (size_t iStart = 0; iStart + N <= v.size(); iStart += N / 2)
    {
        for (int i = 0; i < N; ++i)
            x[i] = v[iStart + i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * testsupport::kPi * i / N));
        pFFT->Forward(spec.data(), x.data());
        bvkfSpecMagnitude(mag.data(), spec.data(), N / 2);
        for (int k = 1; k < N / 2; ++k)
        {
            const double f = k * kRate / N;
            if (f >= dLoHz && f < dHiHz)
                dSum += static_cast<double>(mag[k]) * mag[k];
        }
    }
    bvkfFFTDestroy(&pFFT);
    return dSum;
}
} // namespace

// ---- spectral envelope -----------------------------------------------------------------------

TEST(SpectralEnvelope, CreateChecksSizeAndDestroyNeedsAnObject)
{
    CSpectralEnvelopeV3* p = reinterpret_cast<CSpectralEnvelopeV3*>(0x1);
    EXPECT_EQ(CSpectralEnvelopeV3::Create(p, 1000), kBvkInvalidArgument);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CSpectralEnvelopeV3::Destroy(&p), kBvkInvalidArgument);
    EXPECT_EQ(CSpectralEnvelopeV3::Destroy(nullptr), kBvkInvalidArgument);
    EnvelopeHolder env(1024);
    ASSERT_EQ(env.iResult, kBvkNoError);
    EXPECT_EQ(env.p->GetOrder(), 128); // N / 8 at creation
    env.p->SetOrder(-3);
    EXPECT_EQ(env.p->GetOrder(), 0);
    env.p->SetOrder(5000);
    EXPECT_EQ(env.p->GetOrder(), 512);
}

TEST(SpectralEnvelope, FlatSpectrumGivesFlatEnvelopeAfterOneIteration)
{
    const int N = 1024;
    EnvelopeHolder env(N);
    std::vector<float> mag(static_cast<size_t>(N), 0.25f), out(static_cast<size_t>(N), -1.0f);
    env.p->ComputeEnvelope(mag.data(), out.data());
    EXPECT_EQ(env.p->GetNumIterations(), 1);
    // Every position of the spectrum layout carries its bin's value, so a spectrum can be divided
    // by the envelope value by value.
    for (int k = 0; k < N / 2; ++k)
    {
        ASSERT_NEAR(out[bvkfRealIndex(k, N / 2)], 0.25f, 1e-5f) << k;
        ASSERT_NEAR(out[bvkfImagIndex(k, N / 2)], 0.25f, 1e-5f) << k;
    }
}

TEST(SpectralEnvelope, LiesOverTheHarmonicsAndTracesTheFormants)
{
    const int N = 1024;
    const double dF0 = 196.875;
    const auto formants = vowel::defaultFormants();
    const std::vector<float> x = vowel::synthesise(N, dF0, kRate, formants);
    const std::vector<float> mag = frameMagnitudes(x.data(), N);
    std::vector<float> work = mag, out(static_cast<size_t>(N));
    EnvelopeHolder env(N);
    env.p->SetOrder(64);
    env.p->ComputeEnvelope(work.data(), out.data());
    EXPECT_GT(env.p->GetNumIterations(), 1);
    EXPECT_LT(env.p->GetNumIterations(), 100);

    // No bin lies more than 1.0 (natural log) above the envelope: a plain cepstral smoothing,
    // which runs through the middle of the harmonic ripple, fails this by several nepers.
    double dMaxExcess = -1e9;
    for (int k = 0; k < N / 2; ++k)
        dMaxExcess = std::max(dMaxExcess, std::log(static_cast<double>(std::max(mag[k], 1e-24f))) -
                                              std::log(static_cast<double>(envelopeAt(out, k, N))));
    EXPECT_LE(dMaxExcess, 1.0 + 1e-3);
    EXPECT_GT(dMaxExcess, 0.0);

    // At the harmonics the envelope follows the resonators' response (up to one gain).
    std::vector<double> d;
    for (int h = 2; h * dF0 < 5000.0; ++h)
    {
        const int k = static_cast<int>(std::lround(h * dF0 * N / kRate));
        d.push_back(testsupport::toDb(envelopeAt(out, k, N)) -
                    vowel::responseDb(formants, k * kRate / N, kRate));
    }
    double dMean = 0.0;
    for (double v : d)
        dMean += v;
    dMean /= static_cast<double>(d.size());
    double dRms = 0.0;
    for (double v : d)
        dRms += (v - dMean) * (v - dMean);
    dRms = std::sqrt(dRms / static_cast<double>(d.size()));
    EXPECT_LT(dRms, 3.0);
}

TEST(SpectralEnvelope, IterationsAreCapped)
{
    // Two lines over digital silence at the lowest order: the excess shrinks by a fraction of a
    // percent per iteration, thousands of them before the threshold.
    const int N = 2048;
    EnvelopeHolder env(N);
    env.p->SetOrder(1);
    std::vector<float> mag(static_cast<size_t>(N), 0.0f), out(static_cast<size_t>(N));
    mag[N / 8] = 1e30f;
    mag[3 * N / 8] = 1e30f;
    env.p->ComputeEnvelope(mag.data(), out.data());
    EXPECT_EQ(env.p->GetNumIterations(), CSpectralEnvelopeV3::kMaxIterations);
    for (int i = 0; i < N; ++i)
        ASSERT_TRUE(std::isfinite(out[i]) && out[i] > 0.0f) << i;
}

// ---- formant split ---------------------------------------------------------------------------

TEST(FormantSplit, CreateRefusesBadArguments)
{
    struct Case
    {
        int iRate, iChannels, iFFTSize, iBufferSize, iExpected;
    };
    const Case cases[] = {
        {7999, 1, 1024, 0, kBvkInvalidSampleRate},    {44100, 0, 1024, 0, kBvkInvalidNumChannels},
        {44100, 49, 1024, 0, kBvkInvalidNumChannels}, {44100, 1, 1000, 0, kBvkInvalidArgument},
        {44100, 1, 8, 0, kBvkInvalidArgument},        {44100, 1, 1024, 1023, kBvkInvalidArgument},
        {44100, 1, 1024, -1, kBvkInvalidArgument},    {8000, 48, 1024, 1024, kBvkNoError},
    };
    for (const Case& c : cases)
    {
        SplitHolder split(c.iRate, c.iChannels, c.iFFTSize, c.iBufferSize);
        EXPECT_EQ(split.iResult, c.iExpected) << c.iRate << " " << c.iChannels << " " << c.iFFTSize;
        EXPECT_EQ(split.p != nullptr, c.iExpected == kBvkNoError);
    }
    CFFTSplitV3* p = nullptr;
    EXPECT_EQ(CFFTSplitV3::Destroy(&p), kBvkInvalidArgument);
    EXPECT_EQ(CFFTSplitV3::Destroy(nullptr), kBvkInvalidArgument);
}

TEST(FormantSplit, OrdersAndUnwarpedBins)
{
    SplitHolder split(44100, 2, 1024);
    ASSERT_EQ(split.iResult, kBvkNoError);
    EXPECT_EQ(split.p->GetHopSize(), 512);
    EXPECT_EQ(split.p->GetEnvelopeOrder(), 128);
    EXPECT_EQ(split.p->SetEnvelopeOrder(128), 8);
    EXPECT_EQ(split.p->SetEnvelopeOrder(8), 64); // raised to 16
    EXPECT_EQ(split.p->GetEnvelopeOrder(), 16);
    EXPECT_EQ(split.p->SetEnvelopeOrder(512), 4); // limited to N / 4
    EXPECT_EQ(split.p->GetEnvelopeOrder(), 256);

    SplitHolder high(88200, 1, 2048);
    EXPECT_EQ(high.p->GetEnvelopeOrder(), 256);
    EXPECT_EQ(high.p->SetEnvelopeOrder(128), 8);
    SplitHolder other(48000, 1, 1024);
    EXPECT_EQ(other.p->GetEnvelopeOrder(), 139); // 128 x 48000 / 44100, truncated
}

TEST(FormantSplit, UnityFactorPassesInputDelayedByOneHopInAnyChunking)
{
    const int iLen = 9000;
    const std::vector<std::vector<float>> in = {testsupport::noise(iLen, 7u, 0.5),
                                                testsupport::sine(iLen, 440.0, kRate)};
    for (const std::vector<int>& chunks :
         {std::vector<int>{iLen}, std::vector<int>{300, 1000, 77, 5, 2048}, std::vector<int>{512}})
    {
        SplitHolder split(44100, 2, 1024);
        const SplitRun run = runSplit(split.p, in, chunks, 2);
        ASSERT_EQ(run.full[0].size(), static_cast<size_t>(512 * (iLen / 512) + 1024));
        for (int c = 0; c < 2; ++c)
        {
            double dMaxErr = 0.0;
            for (size_t i = 0; i < run.full[c].size(); ++i)
            {
                const float fRef = (i >= 512 && i - 512 < static_cast<size_t>(iLen)) ? in[c][i - 512] : 0.0f;
                dMaxErr = std::max(dMaxErr, static_cast<double>(std::fabs(run.full[c][i] - fRef)));
            }
            EXPECT_LT(dMaxErr, 2e-6) << "channel " << c << " chunks " << chunks[0];
        }
    }
}

TEST(FormantSplit, HighBandStartsAtTheSplitBinWithARamp)
{
    // Sines at bin centres of the 1024-point frame: bins from 34 (1500 Hz) up pass, bins 26..33
    // ramp from 0 to 14/16, bins below 26 go.
    struct Case
    {
        int iBin;
        double dExpectedDb, dTolDb;
    };
    const Case cases[] = {
        {100, 0.0, 0.05}, {40, 0.0, 0.1}, {30, -6.02, 0.3}, {20, -200.0, 0.0}, {5, -200.0, 0.0}};
    const int iLen = 16384;
    for (const Case& c : cases)
    {
        const double dFreq = c.iBin * kRate / 1024.0;
        SplitHolder split(44100, 1, 1024);
        const SplitRun run = runSplit(split.p, {testsupport::sine(iLen, dFreq, kRate, 0.5)}, {4096});
        const double dHigh = sineLevelDb(run.high[0], dFreq, 2048, 12288) - testsupport::toDb(0.5);
        const double dFull = sineLevelDb(run.full[0], dFreq, 2048, 12288) - testsupport::toDb(0.5);
        EXPECT_NEAR(dFull, 0.0, 0.01) << c.iBin;
        if (c.dExpectedDb > -100.0)
            EXPECT_NEAR(dHigh, c.dExpectedDb, c.dTolDb) << c.iBin;
        else
            EXPECT_LT(dHigh, -60.0) << c.iBin;
    }
}

TEST(FormantSplit, FactorTwoKeepsTheLowestBinsAndEmptiesTheTopHalf)
{
    const int iLen = 32768;
    // Low orders leave more bins alone: order 16 gives 64 unwarped bins (2756 Hz).
    {
        SplitHolder split(44100, 1, 1024);
        ASSERT_EQ(split.p->SetEnvelopeOrder(16), 64);
        split.p->SetEnvelopeFactor(2.0f);
        std::vector<float> x = testsupport::sine(iLen, 1000.0, kRate, 0.3);
        const std::vector<float> y = testsupport::sine(iLen, 5000.0, kRate, 0.3);
        for (int i = 0; i < iLen; ++i)
            x[i] += y[i];
        const SplitRun run = runSplit(split.p, {x}, {2000});
        EXPECT_NEAR(sineLevelDb(run.full[0], 1000.0, 4096, 16384), testsupport::toDb(0.3), 0.2);
        // 5000 Hz lies above the unwarped bins: it takes the envelope from 10 kHz, where there is none.
        EXPECT_LT(sineLevelDb(run.full[0], 5000.0, 4096, 16384), testsupport::toDb(0.3) - 20.0);
    }
    // Bins from N/4 (11025 Hz) up read the envelope at or beyond N/2: nothing is left there (the
    // Nyquist value, packed beside bin 0, stays with it and is left out of the measurement).
    {
        SplitHolder split(44100, 1, 1024);
        split.p->SetEnvelopeFactor(2.0f);
        const std::vector<float> x = testsupport::noise(iLen, 3u, 0.5);
        const SplitRun run = runSplit(split.p, {x}, {2000});
        const double dIn = bandEnergy(x, 12000.0, 20000.0);
        const double dOut = bandEnergy(run.full[0], 12000.0, 20000.0);
        EXPECT_LT(10.0 * std::log10(dOut / dIn), -60.0);
        // Below a quarter of the rate the noise is still there.
        EXPECT_GT(10.0 *
                      std::log10(bandEnergy(run.full[0], 1000.0, 10000.0) / bandEnergy(x, 1000.0, 10000.0)),
                  -10.0);
    }
}

TEST(FormantSplit, EnvelopeFactorMovesTheFormantsAndKeepsThePitch)
{
    const double dF0 = 196.875;
    const auto formants = vowel::defaultFormants();
    const int iLen = 24576;
    // Whole periods (224 frames), so the harmonics are orthogonal over the measured span.
    const int kSpan = 224 * 73;
    const std::vector<float> x = vowel::synthesise(iLen, dF0, kRate, formants);
    // A factor f moves the envelope's features from F to F / f.
    for (float fFactor : {1.0f, 0.8f, 1.25f})
    {
        SplitHolder split(44100, 1, 1024);
        split.p->SetEnvelopeFactor(fFactor);
        const SplitRun run = runSplit(split.p, {x}, {1500});
        const vowel::Harmonics h =
            vowel::measureHarmonics(run.full[0].data() + 4096, kSpan, dF0, kRate, 300.0, 4500.0);
        double dMisfit = 0.0;
        const double dScale = vowel::fitEnvelopeScale(h, formants, kRate, 0.6, 1.6, &dMisfit);
        EXPECT_NEAR(dScale, 1.0 / fFactor, 0.02 / fFactor) << fFactor;
        EXPECT_LT(dMisfit, 3.0) << fFactor;
        // The harmonics still carry the signal: the pitch has not moved.
        double dHarm = 0.0;
        for (double dDb : h.levelsDb)
            dHarm += std::pow(10.0, dDb / 10.0) / 2.0;
        const double dRms = testsupport::rms(run.full[0].data() + 4096, kSpan);
        EXPECT_GT(dHarm / (dRms * dRms), 0.5) << fFactor;
    }
}

TEST(FormantSplit, InvalidFactorsAreIgnoredAndResetRestoresUnity)
{
    SplitHolder split(44100, 1, 1024);
    split.p->SetEnvelopeFactor(1.3f);
    for (float f : {std::nanf(""), INFINITY, -INFINITY, -1.0f, 0.0f})
    {
        split.p->SetEnvelopeFactor(f);
        EXPECT_EQ(split.p->GetEnvelopeFactor(), 1.3f);
    }
    // A huge factor reads every source bin beyond N/2: only the unwarped bins remain.
    split.p->SetEnvelopeFactor(1e30f);
    const std::vector<float> x = testsupport::noise(8192, 5u, 0.5);
    const SplitRun run = runSplit(split.p, {x}, {1000});
    for (float v : run.full[0])
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(10.0 * std::log10(bandEnergy(run.full[0], 1000.0, 20000.0) / bandEnergy(x, 1000.0, 20000.0)),
              -60.0);
    split.p->Reset();
    EXPECT_EQ(split.p->GetEnvelopeFactor(), 1.0f);
}

TEST(FormantSplit, ResetForgetsTheInputOfThePreviousStream)
{
    const std::vector<float> old = testsupport::noise(700, 11u, 0.8);
    const std::vector<float> next = testsupport::noise(100, 12u, 0.8);
    SplitHolder used(44100, 1, 1024), fresh(44100, 1, 1024);
    std::vector<float> full(4096), high(4096);
    float* pin[1] = {const_cast<float*>(old.data())};
    float* pfull[1] = {full.data()};
    float* phigh[1] = {high.data()};
    EXPECT_EQ(used.p->Process(pin, pfull, phigh, 700, 0.0f), 512);
    used.p->Reset();

    // The same calls on the reset and on a fresh split give the same output.
    std::vector<float> a, b;
    for (CFFTSplitV3* p : {used.p, fresh.p})
    {
        std::vector<float>& dst = (p == used.p) ? a : b;
        pin[0] = const_cast<float*>(next.data());
        EXPECT_EQ(p->Process(pin, pfull, phigh, 100, 0.0f), 0);
        for (int t = 0; t < 3; ++t)
        {
            const int n = p->Process(nullptr, pfull, phigh, 0, 0.0f);
            dst.insert(dst.end(), full.begin(), full.begin() + n);
            dst.insert(dst.end(), high.begin(), high.begin() + n);
        }
    }
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << i;
}

TEST(FormantSplit, OneCallLargerThanTheBufferIsTakenWhole)
{
    // The smallest buffer (one frame) and a call ten times its size, with a formant shift.
    const int iLen = 10240;
    const std::vector<std::vector<float>> in = {testsupport::noise(iLen, 21u, 0.5)};
    SplitHolder small(44100, 1, 1024, 1024), large(44100, 1, 1024, 0);
    small.p->SetEnvelopeFactor(0.9f);
    large.p->SetEnvelopeFactor(0.9f);
    const SplitRun a = runSplit(small.p, in, {iLen});
    const SplitRun b = runSplit(large.p, in, {1000, 24, 3000});
    ASSERT_EQ(a.full[0].size(), static_cast<size_t>(iLen + 512));
    ASSERT_EQ(a.full[0].size(), b.full[0].size());
    for (size_t i = 0; i < a.full[0].size(); ++i)
    {
        ASSERT_EQ(a.full[0][i], b.full[0][i]) << i;
        ASSERT_EQ(a.high[0][i], b.high[0][i]) << i;
    }
}

TEST(FormantSplit, OffsetIsAddedToTheInput)
{
    SplitHolder split(44100, 1, 1024);
    std::vector<float> in(2048, 0.0f), full(4096), high(4096);
    float* pin[1] = {in.data()};
    float* pfull[1] = {full.data()};
    float* phigh[1] = {high.data()};
    ASSERT_EQ(split.p->Process(pin, pfull, phigh, 2048, 0.25f), 2048);
    // The first hop is the silence in front; then the offset comes through.
    EXPECT_NEAR(full[100], 0.0f, 1e-6f);
    EXPECT_NEAR(full[1500], 0.25f, 1e-5f);
}
