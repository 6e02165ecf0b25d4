// The bandlimited resampler, float and 16-bit variants: creation checks, streaming counts, response
// at the pitch tracker's conversion (44.1 kHz to 11025 Hz), block-size independence, the extremes
// of ratio and length, and the 16-bit variant's agreement with the float one and its saturation.
#include "BvkError.h"
#include "resample/ResampleBase.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using testsupport::fitSine;
using testsupport::toDb;

namespace
{
constexpr int kFloat = CResampleBase::kTypeFloat;
constexpr int kInt = CResampleBase::kTypeInt;
// One step of the 16-bit variant's output through the float interface.
constexpr double kLsb = 1.0 / 32768.0;

struct ResamplerHolder
{
    explicit ResamplerHolder(int iOrder = 3, int iMaxFrames = 16384, int iNumChannels = 1, int iType = kFloat)
    {
        EXPECT_EQ(CResampleBase::CreateInstance(p, iOrder, iMaxFrames, iNumChannels, iType, 1), kBvkNoError);
    }
    ~ResamplerHolder() { CResampleBase::DestroyInstance(p); }
    CResampleBase* p = nullptr;
};

// Runs the whole signal through in blocks of the given sizes (cycled), collecting the output.
std::vector<float> RunStream(CResampleBase* p, const std::vector<float>& in, int iNumChannels,
                             const std::vector<int>& blocks, float fIn, float fOut)
{
    std::vector<float> out;
    std::vector<float> buf;
    const int iFrames = static_cast<int>(in.size()) / iNumChannels;
    size_t b = 0;
    for (int pos = 0; pos < iFrames;)
    {
        const int n = std::min(blocks[b++ % blocks.size()], iFrames - pos);
        const int iExpect = p->GetNumOutputFrames(n, fIn, fOut);
        buf.assign(static_cast<size_t>(iExpect + 1) * iNumChannels, 0.0f);
        const int m = p->Process(in.data() + static_cast<size_t>(pos) * iNumChannels, buf.data(),
                                 iNumChannels, n, fIn, fOut);
        EXPECT_EQ(m, iExpect);
        if (m < 0)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<ptrdiff_t>(m) * iNumChannels);
        pos += n;
    }
    return out;
}

// Gain in dB of the output component at fOutHz for a sine at fInHz through 44.1 to 11.025 kHz
// (half of full scale, so that the 16-bit variant takes it without clipping).
double ConversionGainDb(double dInHz, double dOutHz, int iType)
{
    ResamplerHolder r(3, 16384, 1, iType);
    const int n = 44100;
    const std::vector<float> in = testsupport::sine(n, dInHz, 44100.0, 0.5);
    const std::vector<float> out = RunStream(r.p, in, 1, {529}, 44100.0f, 11025.0f);
    // Skip the first 50 ms (the silence before the first frame enters the filter).
    const int iSkip = 551;
    const double dAmp =
        fitSine(out.data() + iSkip, static_cast<int>(out.size()) - iSkip, dOutHz, 11025.0, nullptr);
    return toDb(dAmp / 0.5);
}

const char* TypeName(int iType)
{
    return iType == kInt ? "int" : "float";
}
} // namespace

TEST(Resample, CreationChecksOrderAndType)
{
    struct Case
    {
        int iOrder, iType, iExpected;
    };
    const Case cases[] = {
        {0, 0, kBvkInvalidArgument},  {121, 0, kBvkInvalidArgument}, {1, 0, kBvkNoError},
        {120, 0, kBvkNoError},        {3, 0, kBvkNoError},           {3, 2, kBvkInvalidArgument},
        {3, -1, kBvkInvalidArgument}, {3, 1, kBvkNoError},           {120, 1, kBvkNoError},
        {0, 1, kBvkInvalidArgument},
    };
    for (const Case& c : cases)
    {
        CResampleBase* p = reinterpret_cast<CResampleBase*>(0x1);
        EXPECT_EQ(CResampleBase::CreateInstance(p, c.iOrder, 1024, 1, c.iType, 1), c.iExpected) << c.iOrder;
        EXPECT_EQ(p != nullptr, c.iExpected == kBvkNoError);
        if (p && c.iType == kInt)
        {
            EXPECT_NE(dynamic_cast<CResampleInt*>(p), nullptr);
        }
        CResampleBase::DestroyInstance(p);
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(CResampleBase::Destroy(nullptr), kBvkNoError);
}

TEST(Resample, TableIsWindowedSincWithCutoff)
{
    ResamplerHolder r(3);
    const float* t = static_cast<CResampleFloat*>(r.p)->GetTable();
    const float fc = 0.90234375f;
    EXPECT_FLOAT_EQ(t[0], fc);
    // Zero crossings of sin(fc pi x) fall at x = k / fc, 256 entries per unit of x.
    const int iCross = static_cast<int>(std::lround(256.0 / fc));
    EXPECT_LT(std::fabs(t[iCross]), 2e-3f);
    EXPECT_LT(t[iCross + 5], 0.0f);
    EXPECT_GT(t[iCross - 5], 0.0f);
    // The Kaiser window (beta 9) has fallen to about 1/I0(9) at the far end.
    EXPECT_LT(std::fabs(t[3 * 256 - 1]), 1e-3f);
}

// The 16-bit table holds the same filter times 32767: the centre truncated, the rest rounded.
TEST(Resample, IntTableIsTheFloatTableIn16Bits)
{
    for (int iOrder : {1, 3, 120})
    {
        ResamplerHolder f(iOrder, 64, 1, kFloat), i(iOrder, 64, 1, kInt);
        const float* pf = static_cast<CResampleFloat*>(f.p)->GetTable();
        const int16_t* pi = static_cast<CResampleInt*>(i.p)->GetTable();
        EXPECT_EQ(pi[0], static_cast<int>(pf[0] * 32767.0f)) << iOrder;
        int iWorst = 0;
        for (int k = 1; k < 256 * iOrder; ++k)
            iWorst = std::max(iWorst, std::abs(pi[k] - static_cast<int>(std::lround(pf[k] * 32767.0f))));
        EXPECT_EQ(iWorst, 0) << iOrder;
    }
}

TEST(Resample, EqualRatesPassTheSignalWithoutDelay)
{
    for (int iType : {kFloat, kInt})
    {
        ResamplerHolder r(3, 2048, 1, iType);
        const std::vector<float> in = testsupport::sine(6 * 2048, 441.0, 44100.0, 0.5);
        std::vector<float> out(2048 + 16);
        // The first call holds back one half-width (2 (n + 1) frames), later calls return all they get.
        EXPECT_EQ(r.p->Process(in.data(), out.data(), 1, 2048, 44100.0f, 44100.0f), 2048 - 8);
        std::vector<float> all(out.begin(), out.begin() + 2040);
        for (int b = 1; b < 6; ++b)
        {
            ASSERT_EQ(r.p->Process(in.data() + b * 2048, out.data(), 1, 2048, 44100.0f, 44100.0f), 2048);
            all.insert(all.end(), out.begin(), out.begin() + 2048);
        }
        // Output sample i is input sample i low-passed near 20 kHz and scaled by 0.99: at 441 Hz the
        // difference is the tiny pass-band ripple only, and any delay would show as a large error.
        for (size_t i = 64; i < all.size(); ++i)
            ASSERT_NEAR(all[i], 0.99f * in[i], 2e-3f) << TypeName(iType) << " " << i;
    }
}

TEST(Resample, InputNeededGivesTheRequestedOutput)
{
    struct Case
    {
        float fIn, fOut;
    };
    const Case cases[] = {{44100.f, 11025.f}, {48000.f, 11025.f}, {96000.f, 11025.f},
                          {8000.f, 11025.f},  {11025.f, 11025.f}, {22050.f, 11025.f}};
    for (const Case& c : cases)
    {
        ResamplerHolder r;
        std::vector<float> in(16384, 0.1f), out(16384);
        for (int k = 1; k <= 50; ++k)
        {
            const int n = r.p->GetNumInputFramesNeeded(128, c.fIn, c.fOut);
            ASSERT_GT(n, 0);
            // One frame less would not do.
            EXPECT_LT(r.p->GetNumOutputFrames(n - 1, c.fIn, c.fOut), 128) << c.fIn << " call " << k;
            const int m = r.p->GetNumOutputFrames(n, c.fIn, c.fOut);
            ASSERT_EQ(r.p->Process(in.data(), out.data(), 1, n, c.fIn, c.fOut), m);
            // Downsampling lands exactly; upsampling (output steps below one input frame) may
            // give one more from the last input frame.
            if (c.fIn >= c.fOut)
            {
                EXPECT_EQ(m, 128) << c.fIn << " call " << k;
            }
            else
            {
                EXPECT_GE(m, 128);
                EXPECT_LE(m, 129);
            }
        }
    }
    // The tracker's case: the half-width grows to 17 for f = 1/4; the first call needs 17 frames of
    // look-ahead beyond the 128th output at input frame 127 x 4, later calls 4 x 128.
    ResamplerHolder r;
    std::vector<float> in(16384, 0.0f), out(16384);
    EXPECT_EQ(r.p->GetNumInputFramesNeeded(128, 44100.f, 11025.f), 508 + 1 + 17);
    ASSERT_EQ(r.p->Process(in.data(), out.data(), 1, 526, 44100.f, 11025.f), 128);
    EXPECT_EQ(r.p->GetNumInputFramesNeeded(128, 44100.f, 11025.f), 512);
}

TEST(Resample, OutputIsBitIdenticalWhateverTheBlockSizes)
{
    struct Case
    {
        float fIn, fOut;
        int iChannels;
    };
    const Case cases[] = {{44100.f, 11025.f, 1},
                          {48000.f, 11025.f, 1},
                          {8000.f, 11025.f, 1},
                          {44100.f, 44100.f, 2},
                          {32000.f, 11025.f, 3}};
    for (int iType : {kFloat, kInt})
        for (const Case& c : cases)
        {
            const int n = 30000;
            const std::vector<float> in = testsupport::noise(n * c.iChannels, 7u, 0.8);
            std::vector<std::vector<float>> outs;
            const std::vector<std::vector<int>> blockings = {{4096}, {1}, {529, 3, 1000, 17}, {16384, 2}};
            for (const auto& blocks : blockings)
            {
                ResamplerHolder r(3, 16384, c.iChannels, iType);
                outs.push_back(RunStream(r.p, in, c.iChannels, blocks, c.fIn, c.fOut));
            }
            for (size_t k = 1; k < outs.size(); ++k)
            {
                ASSERT_EQ(outs[k].size(), outs[0].size()) << c.fIn;
                EXPECT_EQ(std::memcmp(outs[k].data(), outs[0].data(), outs[0].size() * sizeof(float)), 0)
                    << TypeName(iType) << " " << c.fIn << " blocking " << k;
            }
            // Reset returns to the fresh stream.
            ResamplerHolder r(3, 16384, c.iChannels, iType);
            RunStream(r.p, in, c.iChannels, {777}, c.fIn, c.fOut);
            r.p->Reset();
            EXPECT_EQ(RunStream(r.p, in, c.iChannels, {4096}, c.fIn, c.fOut), outs[0]);
        }
}

TEST(Resample, ChannelsAreFilteredIndependently)
{
    ResamplerHolder r(3, 4096, 2);
    const int n = 8192;
    const std::vector<float> a = testsupport::sine(n, 500.0, 44100.0, 0.5);
    const std::vector<float> b = testsupport::sine(n, 1500.0, 44100.0, 0.25);
    std::vector<float> in(2 * n);
    for (int i = 0; i < n; ++i)
    {
        in[2 * i] = a[i];
        in[2 * i + 1] = b[i];
    }
    const std::vector<float> out = RunStream(r.p, in, 2, {4096}, 44100.f, 11025.f);
    const int m = static_cast<int>(out.size()) / 2;
    std::vector<float> l(m), rr(m);
    for (int i = 0; i < m; ++i)
    {
        l[i] = out[2 * i];
        rr[i] = out[2 * i + 1];
    }
    double dResL = 0.0, dResR = 0.0;
    EXPECT_NEAR(fitSine(l.data() + 200, m - 200, 500.0, 11025.0, &dResL), 0.5 * 0.99, 0.01);
    EXPECT_NEAR(fitSine(rr.data() + 200, m - 200, 1500.0, 11025.0, &dResR), 0.25 * 0.96, 0.01);
    EXPECT_LT(dResL, -60.0);
    EXPECT_LT(dResR, -60.0);
}

// The response of the order-3 filter from 44.1 kHz to 11025 Hz, derived by measurement and pinned:
// pass band, the roll-off towards the output's Nyquist frequency (cut-off near 0.9 x 5512.5 Hz,
// with only three zero crossings per wing), and the level of what folds back from above it. The
// 16-bit variant meets the same table: its rounded coefficients leave a stop-band floor near
// -89 dB (measured: -72.1 dB from 10 kHz, -89.3 dB from 12 kHz, -89.2 dB from 16 kHz; the float
// variant -72.0, -102.6 and -96.6 dB), below the bounds pinned here.
TEST(Resample, ResponseAt44100To11025IsPinned)
{
    struct Case
    {
        double dInHz, dOutHz; // input tone and the output frequency where it lands
        double dDb, dTolDb;   // pinned level and tolerance; dTolDb < 0: an upper bound only
    };
    const Case cases[] = {
        // pass band
        {250.0, 250.0, -0.10, 0.3},
        {1000.0, 1000.0, -0.15, 0.3},
        {2000.0, 2000.0, -0.45, 0.3},
        {3000.0, 3000.0, -1.29, 0.3},
        {4000.0, 4000.0, -3.08, 0.3},
        {5000.0, 5000.0, -6.2, 0.5},
        // aliases: a tone above 5512.5 Hz folds to |f - 11025|
        {7000.0, 4025.0, -18.3, 1.0},
        {9000.0, 2025.0, -43.8, 2.0},
        {10000.0, 1025.0, -65.0, -1.0},
        {12000.0, 975.0, -88.0, -1.0},
        {16000.0, 4975.0, -88.0, -1.0},
    };
    for (int iType : {kFloat, kInt})
        for (const Case& c : cases)
        {
            const double dDb = ConversionGainDb(c.dInHz, c.dOutHz, iType);
            std::printf("%-5s %6.0f Hz -> %5.0f Hz: %7.2f dB\n", TypeName(iType), c.dInHz, c.dOutHz, dDb);
            if (c.dTolDb > 0.0)
                EXPECT_NEAR(dDb, c.dDb, c.dTolDb) << TypeName(iType) << " " << c.dInHz << " Hz";
            else
                EXPECT_LT(dDb, c.dDb) << TypeName(iType) << " " << c.dInHz << " Hz";
        }
}

TEST(Resample, UpsamplingKeepsTheFrequency)
{
    ResamplerHolder r;
    const std::vector<float> in = testsupport::sine(16000, 1000.0, 8000.0, 0.5);
    const std::vector<float> out = RunStream(r.p, in, 1, {1000}, 8000.f, 11025.f);
    // 16000 frames at 8 kHz are 22050 at 11025 Hz, less the look-ahead still held.
    EXPECT_NEAR(static_cast<double>(out.size()), 22050.0, 30.0);
    double dRes = 0.0;
    const double dAmp = fitSine(out.data() + 100, static_cast<int>(out.size()) - 100, 1000.0, 11025.0, &dRes);
    EXPECT_NEAR(dAmp, 0.5 * 0.99, 0.01);
    EXPECT_LT(dRes, -50.0);
}

TEST(Resample, RefusesWhatItCannotServe)
{
    for (int iType : {kFloat, kInt})
    {
        ResamplerHolder r(3, 1024, 1, iType);
        std::vector<float> in(2048, 0.0f), out(1 << 20);
        EXPECT_EQ(r.p->Process(in.data(), out.data(), 1, 1025, 44100.f, 11025.f), -1); // above the maximum
        EXPECT_EQ(r.p->Process(in.data(), out.data(), 2, 100, 44100.f, 11025.f), -1);  // other channel count
        EXPECT_EQ(r.p->Process(nullptr, out.data(), 1, 100, 44100.f, 11025.f), -1);
        const float fBad[] = {0.0f, -1.0f, NAN, INFINITY};
        for (float v : fBad)
        {
            EXPECT_EQ(r.p->Process(in.data(), out.data(), 1, 100, v, 11025.f), -1) << v;
            EXPECT_EQ(r.p->Process(in.data(), out.data(), 1, 100, 44100.f, v), -1) << v;
            EXPECT_EQ(r.p->GetNumOutputFrames(100, v, 11025.f), -1) << v;
            EXPECT_EQ(r.p->GetNumInputFramesNeeded(100, 44100.f, v), -1) << v;
        }
        // Below 1/1000 the buffer reserved for the filter's width would not suffice.
        EXPECT_EQ(r.p->Process(in.data(), out.data(), 1, 100, 1001000.f, 1000.f), -1);
        // Nothing refused has moved the stream: a fresh instance gives the same output.
        const std::vector<float> sig = testsupport::noise(1000, 3u);
        ResamplerHolder fresh(3, 1024, 1, iType);
        std::vector<float> a(1000), b(1000);
        ASSERT_EQ(r.p->Process(sig.data(), a.data(), 1, 1000, 44100.f, 44100.f), 992);
        ASSERT_EQ(fresh.p->Process(sig.data(), b.data(), 1, 1000, 44100.f, 44100.f), 992);
        EXPECT_EQ(a, b) << TypeName(iType);
    }
}

// Ratios down to 1/1000 are served, also when the filter widens in the middle of a stream: the
// held frames and the widened history must stay inside the buffer (the sanitizer build checks).
// At full scale the 16-bit variant's sum over the thousands of taps exceeds 32 bits.
TEST(Resample, RatioDownToOneThousandthMidStream)
{
    for (int iType : {kFloat, kInt})
    {
        ResamplerHolder r(3, 8192, 1, iType);
        std::vector<float> ones(8192, 1.0f), out(16384);
        ASSERT_EQ(r.p->Process(ones.data(), out.data(), 1, 8192, 44100.f, 44100.f), 8192 - 8);
        std::vector<float> all;
        for (int k = 0; k < 12; ++k)
        {
            const int m = r.p->Process(ones.data(), out.data(), 1, 8192, 1000000.f, 1000.f);
            ASSERT_GE(m, 0);
            all.insert(all.end(), out.begin(), out.begin() + m);
        }
        // 12 x 8192 frames at 1/1000 are about 98 outputs; once the widened filter sees only the
        // constant input (its history before the widening counts as silence), the output is the DC
        // gain 0.99.
        // The 16-bit variant's gain at this ratio has five bits (0.99 x 32768 / 1000 truncated to 32):
        // 32 / 32.44 of the float's.
        const float fDc = iType == kInt ? 0.99f * 32.0f / 32.44032f : 0.99f;
        ASSERT_GE(all.size(), 90u);
        for (size_t i = 10; i < all.size(); ++i)
            EXPECT_NEAR(all[i], fDc, 0.01f) << TypeName(iType) << " " << i;
    }
}

// More than 65535 frames in one call: the time must not wrap in the filter's fixed-point phase.
TEST(Resample, LongBlocksKeepTheirTime)
{
    for (int iType : {kFloat, kInt})
    {
        const int n = 131072;
        ResamplerHolder r(3, n, 1, iType);
        const std::vector<float> in = testsupport::sine(n, 441.0, 44100.0, 0.5);
        std::vector<float> out(n);
        ASSERT_EQ(r.p->Process(in.data(), out.data(), 1, n, 22050.f, 22050.f), n - 8);
        for (int i = 64; i < n - 8; i += 7)
            ASSERT_NEAR(out[i], 0.99f * in[i], 2e-3f) << i;
        // Downsampling by 4 over the same length lands every output on input frame 4 i.
        ResamplerHolder q(3, n, 1, iType);
        std::vector<float> out4(n / 4 + 8);
        const int m = q.p->Process(in.data(), out4.data(), 1, n, 44100.f, 11025.f);
        ASSERT_EQ(m, (n - 17 - 1) / 4 + 1);
        for (int i = 64; i < m; i += 3)
            ASSERT_NEAR(out4[i], 0.99f * in[4 * i], 2e-2f) << TypeName(iType) << " " << i;
    }
}

// Frames loaded with SetInput stand in front of the time: the first half-width as history, the
// rest as input already seen.
TEST(Resample, SetInputPreloadsTheBuffer)
{
    for (int iType : {kFloat, kInt})
    {
        const std::vector<float> x = testsupport::noise(3000, 4u, 0.5);
        ResamplerHolder a(3, 4096, 1, iType), b(3, 4096, 1, iType);
        std::vector<float> outA(4096), outB(4096);
        // a: 8 frames of silence (the initial history) then x, through Process.
        const int mA = a.p->Process(x.data(), outA.data(), 1, 3000, 44100.f, 44100.f);
        // b: the same 8 silent frames and the first 1000 frames of x preloaded, the rest processed.
        std::vector<float> pre(8, 0.0f);
        pre.insert(pre.end(), x.begin(), x.begin() + 1000);
        EXPECT_EQ(b.p->SetInput(pre.data(), 1, static_cast<int>(pre.size())), 1008);
        const int mB = b.p->Process(x.data() + 1000, outB.data(), 1, 2000, 44100.f, 44100.f);
        ASSERT_EQ(mA, 2992);
        ASSERT_EQ(mB, 2992);
        outA.resize(2992);
        outB.resize(2992);
        EXPECT_EQ(outA, outB) << TypeName(iType);
        EXPECT_EQ(b.p->SetInput(pre.data(), 2, 10), -1);
    }
}

// The 16-bit variant against the float one on the same signal. Its deviation is bounded by the
// quantisation it adds, in steps of 1/32768 at gain g over n taps: samples rounded (1/2 step
// times the coefficients, each at most fc), coefficients rounded and their interpolation
// truncated (3/2 steps of the table per tap at full scale), 8 bits dropped per tap (1/128 step),
// 7 bits dropped from the sum (1 step), the gain truncated to 15 fraction bits (1/g steps at full
// scale) and the final 15 bits dropped (1 step), plus half a step for the float reference's own
// rounding. A wrong tap, phase or table index would be off by orders of magnitude more.
TEST(Resample, IntAgreesWithFloatWithinItsQuantisation)
{
    struct Case
    {
        float fIn, fOut;
        int iChannels;
    };
    const Case cases[] = {{44100.f, 11025.f, 1}, {48000.f, 11025.f, 1}, {8000.f, 11025.f, 1},
                          {44100.f, 44100.f, 2}, {96000.f, 11025.f, 1}, {100000.f, 1000.f, 1}};
    for (const Case& c : cases)
    {
        const double f = static_cast<double>(c.fOut) / c.fIn;
        const double g = 0.99 * std::min(1.0, f);
        const double dTaps = 2.0 * 3.0 * std::max(1.0, 1.0 / f) + 2.0;
        const double dBoundLsb = g * (0.5 * 0.9024 + 1.5 + 1.0 / 128.0) * dTaps + g + 1.0 / g + 1.0 + 0.5;
        const int n = 40000;
        // Noise at half of full scale on every channel: interpolated between its samples, it stays
        // below full scale, so neither variant clips.
        const std::vector<float> in = testsupport::noise(n * c.iChannels, 21u, 0.5);
        ResamplerHolder rf(3, 16384, c.iChannels, kFloat), ri(3, 16384, c.iChannels, kInt);
        const std::vector<float> a = RunStream(rf.p, in, c.iChannels, {1000, 333}, c.fIn, c.fOut);
        const std::vector<float> b = RunStream(ri.p, in, c.iChannels, {1000, 333}, c.fIn, c.fOut);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_GT(a.size(), 300u);
        double dWorst = 0.0, dSumSq = 0.0, dSum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            const double d = (static_cast<double>(b[i]) - a[i]) / kLsb;
            dWorst = std::max(dWorst, std::fabs(d));
            dSumSq += d * d;
            dSum += d;
        }
        const double dRms = std::sqrt(dSumSq / a.size());
        std::printf("int vs float %6.0f -> %5.0f Hz: worst %.2f, rms %.2f, mean %.2f steps (bound %.1f)\n",
                    c.fIn, c.fOut, dWorst, dRms, dSum / a.size(), dBoundLsb);
        EXPECT_LE(dWorst, dBoundLsb) << c.fIn << " -> " << c.fOut;
        // Typically the deviation is about one step (measured rms 0.7 to 1.3): the truncations add
        // an offset of about half a step, the roundings a fraction of a step of noise.
        EXPECT_LE(dRms, 2.5) << c.fIn << " -> " << c.fOut;
    }
}

// Full scale: input beyond it is held at the 16-bit limits, and where the filter's overshoot takes
// the output beyond them the output saturates; nothing wraps to the other sign.
TEST(Resample, IntSaturatesAtFullScale)
{
    struct Case
    {
        float fIn, fOut, fAmp;
    };
    const Case cases[] = {{44100.f, 44100.f, 1.0f},
                          {44100.f, 11025.f, 1.0f},
                          {44100.f, 44100.f, 4.0f},
                          {22050.f, 44100.f, 1.0f}};
    for (const Case& c : cases)
    {
        // A square wave with 32-frame half periods: the sinc's ringing overshoots each edge by
        // about 9 %, beyond full scale.
        const int n = 8192;
        std::vector<float> sq(n), clipped(n);
        for (int i = 0; i < n; ++i)
        {
            sq[i] = (i / 32) % 2 ? -c.fAmp : c.fAmp;
            clipped[i] = std::min(1.0f, std::max(-1.0f, sq[i]));
        }
        ResamplerHolder ri(3, n, 1, kInt), rf(3, n, 1, kFloat);
        const std::vector<float> b = RunStream(ri.p, sq, 1, {1024}, c.fIn, c.fOut);
        const std::vector<float> a = RunStream(rf.p, clipped, 1, {1024}, c.fIn, c.fOut);
        ASSERT_EQ(a.size(), b.size());
        int iClippedHigh = 0, iClippedLow = 0;
        for (size_t i = 20; i < a.size(); ++i)
        {
            const float fHi = static_cast<float>(32767 * kLsb);
            ASSERT_LE(b[i], fHi) << i;
            ASSERT_GE(b[i], -1.0f) << i;
            // Where the float output lies beyond the 16-bit range, the 16-bit one sits at its limit.
            if (a[i] > fHi + 20 * kLsb)
            {
                ASSERT_EQ(b[i], fHi) << c.fIn << " -> " << c.fOut << " x" << c.fAmp << " at " << i;
                ++iClippedHigh;
            }
            else if (a[i] < -1.0f - 20 * kLsb)
            {
                ASSERT_EQ(b[i], -1.0f) << c.fIn << " -> " << c.fOut << " x" << c.fAmp << " at " << i;
                ++iClippedLow;
            }
            else
            {
                ASSERT_NEAR(b[i], a[i], 40 * kLsb)
                    << c.fIn << " -> " << c.fOut << " x" << c.fAmp << " at " << i;
            }
        }
        EXPECT_GT(iClippedHigh, 10) << c.fIn << " -> " << c.fOut;
        EXPECT_GT(iClippedLow, 10) << c.fIn << " -> " << c.fOut;
    }
    // Not a number in the input counts as silence.
    ResamplerHolder ri(3, 1024, 1, kInt);
    std::vector<float> x(1024, NAN), out(1024);
    const int m = ri.p->Process(x.data(), out.data(), 1, 1024, 44100.f, 44100.f);
    ASSERT_EQ(m, 1016);
    for (int i = 0; i < m; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}
