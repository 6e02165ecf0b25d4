// The biquad equaliser: responses of every type measured on generated signals against the
// analogue prototypes under the bilinear transform, bypass rules, lazy recomputation and state.
#include "psola/EQ.h"
#include "BvkError.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using monola::CEqIf;
using testsupport::fitSine;
using testsupport::toDb;

namespace
{
// Owns one equaliser for a test's scope: Create is checked where it is made and Destroy runs when
// the holder leaves scope, so every early return from an assertion still frees it.
struct EqHolder
{
    EqHolder(int iRate, int iChannels, int iType)
    {
        EXPECT_EQ(CEqIf::Create(p, iRate, iChannels, iType), kBvkNoError);
    }
    ~EqHolder() { CEqIf::Destroy(p); }
    CEqIf* p = nullptr;
};

// Steady-state gain in dB of a mono filter for a sine at dHz (0 means DC, rate/2 the alternating
// sequence), measured after the transient has died away.
double GainDb(int iRate, int iType, float fFreq, float fGainDb, float fQ, double dHz)
{
    // Each call builds a fresh mono filter, so no history carries over between measured
    // frequencies.
    EqHolder eq(iRate, 1, iType);
    EXPECT_EQ(eq.p->SetParams(fFreq, fGainDb, fQ), kBvkNoError);
    // 16384 frames, with the second half measured, leave 8192 frames of settled output per tone.
    const int n = 16384;
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = dHz == 0.0 ? 0.5f
               : dHz * 2.0 == iRate
                   ? ((i & 1) ? -0.5f : 0.5f)
                   : static_cast<float>(0.5 * std::sin(2.0 * testsupport::kPi * dHz * i / iRate));
    std::vector<float> y(n);
    float* pi[] = {x.data()};
    float* po[] = {y.data()};
    eq.p->Process(pi, po, n);
    const int iSkip = n / 2;
    // At DC the settled output is a constant and at rate/2 it alternates sign, so the last
    // sample's magnitude over the 0.5 input is the gain; other frequencies fit a sine to the
    // settled half.
    if (dHz == 0.0 || dHz * 2.0 == iRate)
        return toDb(std::fabs(y[n - 1]) / 0.5);
    return toDb(fitSine(y.data() + iSkip, n - iSkip, dHz, iRate, nullptr) / 0.5);
}

// Butterworth magnitude of the bilinear-transformed second-order prototype.
double ButterworthDb(double dHz, double dCutHz, double dRate, bool bHighPass)
{
    // Both frequencies are prewarped with tan(pi f / rate) as the bilinear transform maps them, so
    // at dHz equal to the cut w is 1 and the result is -10 log10(2), about -3.01 dB.
    const double w = std::tan(testsupport::kPi * dHz / dRate) / std::tan(testsupport::kPi * dCutHz / dRate);
    // The high-pass magnitude is the low-pass one mirrored about the cut, w replaced by 1/w.
    const double r = bHighPass ? 1.0 / w : w;
    // A second-order Butterworth has |H|^2 = 1 / (1 + w^4).
    return -10.0 * std::log10(1.0 + r * r * r * r);
}
} // namespace

TEST(EQ, PassFiltersFollowTheButterworthResponse)
{
    struct Case
    {
        int iType;
        float fCut;
        int iRate;
        double dHz;
    };
    const Case cases[] = {
        {CEqIf::kLowPass, 4000.f, 11025, 500.0},  {CEqIf::kLowPass, 4000.f, 11025, 2000.0},
        {CEqIf::kLowPass, 4000.f, 11025, 4000.0}, {CEqIf::kLowPass, 4000.f, 11025, 5000.0},
        {CEqIf::kHighPass, 200.f, 11025, 50.0},   {CEqIf::kHighPass, 200.f, 11025, 200.0},
        {CEqIf::kHighPass, 200.f, 11025, 1000.0}, {CEqIf::kLowPass, 1000.f, 44100, 8000.0},
        {CEqIf::kHighPass, 1000.f, 44100, 125.0},
    };
    for (const Case& c : cases)
    {
        const double dExpect = ButterworthDb(c.dHz, c.fCut, c.iRate, c.iType == CEqIf::kHighPass);
        // The tolerance widens with depth: 0.05 dB plus 0.2 % of the expected level, so an
        // expected -40 dB allows 0.13 dB.
        EXPECT_NEAR(GainDb(c.iRate, c.iType, c.fCut, 0.f, 1.f, c.dHz), dExpect,
                    0.05 + 0.002 * std::fabs(dExpect))
            << c.iType << " " << c.fCut << " at " << c.dHz;
    }
}

TEST(EQ, ShelvesAndPeaksReachTheirGain)
{
    struct Case
    {
        int iType;
        float fFreq, fGainDb, fQ;
        double dHz, dExpectDb;
    };
    const int r = 44100;
    // Shelves are checked at DC and rate/2, where they reach either their full gain or 0 dB; peaks
    // at their centre and far from it; the one-pole low-pass at DC and at its cutoff, its
    // half-power point.
    const Case cases[] = {
        {CEqIf::kLowShelf, 1000.f, 6.f, 1.f, 0.0, 6.0},
        {CEqIf::kLowShelf, 1000.f, 6.f, 1.f, r / 2.0, 0.0},
        {CEqIf::kLowShelf, 1000.f, -9.f, 1.f, 0.0, -9.0},
        {CEqIf::kLowShelf, 1000.f, -9.f, 1.f, r / 2.0, 0.0},
        {CEqIf::kHighShelf, 1000.f, 6.f, 1.f, 0.0, 0.0},
        {CEqIf::kHighShelf, 1000.f, 6.f, 1.f, r / 2.0, 6.0},
        {CEqIf::kHighShelf, 1000.f, -9.f, 1.f, 0.0, 0.0},
        {CEqIf::kHighShelf, 1000.f, -9.f, 1.f, r / 2.0, -9.0},
        {CEqIf::kPeak, 1000.f, 6.f, 2.f, 1000.0, 6.0},
        {CEqIf::kPeak, 1000.f, -12.f, 2.f, 1000.0, -12.0},
        {CEqIf::kPeak, 1000.f, 6.f, 2.f, 0.0, 0.0},
        {CEqIf::kPeak, 1000.f, -12.f, 2.f, r / 2.0, 0.0},
        {CEqIf::kOnePoleLowPass, 1000.f, 0.f, 1.f, 0.0, 0.0},
        {CEqIf::kOnePoleLowPass, 1000.f, 0.f, 1.f, 1000.0, -3.01},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GainDb(r, c.iType, c.fFreq, c.fGainDb, c.fQ, c.dHz), c.dExpectDb, 0.05)
            << c.iType << " " << c.fGainDb << " dB at " << c.dHz;
}

TEST(EQ, ZeroGainShelvesAndPeakPassTheSignal)
{
    const std::vector<float> x = testsupport::noise(4096, 5u, 0.5);
    // With 0 dB gain these three types must reproduce the noise to within 1e-5.
    for (int iType : {CEqIf::kLowShelf, CEqIf::kHighShelf, CEqIf::kPeak})
    {
        EqHolder eq(44100, 1, iType);
        ASSERT_EQ(eq.p->SetParams(1500.f, 0.f, 0.7f), kBvkNoError);
        std::vector<float> y(x.size());
        eq.p->ProcessInterleaved(x.data(), y.data(), static_cast<int>(x.size()));
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], x[i], 1e-5f) << iType << " " << i;
    }
}

TEST(EQ, ImpulseResponseOfTheHalfBandLowPass)
{
    // f = 0.25: K = 1, so a1 = 0 and the recursion is y[n] = b (x[n] + 2 x[n-1] + x[n-2]) - a2 y[n-2].
    EqHolder eq(11025, 1, CEqIf::kLowPass);
    // A cutoff of a quarter of the rate gives K = tan(pi/4) = 1.
    ASSERT_EQ(eq.p->SetParams(11025.f / 4.f, 0.f, 1.f), kBvkNoError);
    std::vector<float> x(24, 0.0f), y(24);
    x[0] = 1.0f;
    float* pi[] = {x.data()};
    float* po[] = {y.data()};
    eq.p->Process(pi, po, 24);
    // b = 1 / (K^2 + sqrt2 K + 1) at K = 1, the Butterworth normalisation, even though Q is given
    // as 1; a2 = (K^2 - sqrt2 K + 1) / (K^2 + sqrt2 K + 1) = 0.17157.
    const double b = 1.0 / (2.0 + std::sqrt(2.0));
    const double a2 = (2.0 - std::sqrt(2.0)) / (2.0 + std::sqrt(2.0));
    EXPECT_NEAR(y[0], 0.29289, 1e-5);
    EXPECT_NEAR(y[1], 0.58579, 1e-5);
    // The numerator taps 1, 2, 1 times b give y0 = 0.29289 and y1 = 0.58579; y2 = b - a2 y0
    // because a1 is 0.
    EXPECT_NEAR(y[2], 0.29289 - 0.17157 * 0.29289, 1e-5);
    double r[24];
    for (int n = 0; n < 24; ++n)
    {
        // The impulse through the taps 1, 2, 1: xx is 1, 2, 1 for n = 0, 1, 2 and 0 after.
        const double xx = (n == 0) + 2.0 * (n == 1) + (n == 2);
        r[n] = b * xx - (n >= 2 ? a2 * r[n - 2] : 0.0);
        EXPECT_NEAR(y[n], r[n], 1e-6) << n;
    }
    // The peak filter without its direct term starts with 0.
    EqHolder pk(44100, 1, CEqIf::kPeakNoDirect);
    ASSERT_EQ(pk.p->SetParams(1000.f, 6.f, 1.f), kBvkNoError);
    float* ppk[] = {x.data()};
    // The same impulse goes in again and y is overwritten.
    pk.p->Process(ppk, po, 24);
    EXPECT_EQ(y[0], 0.0f);
    EXPECT_NE(y[1], 0.0f);
}

TEST(EQ, BypassRulesOfThePassFilters)
{
    const std::vector<float> x = testsupport::noise(1000, 9u, 0.5);
    struct Case
    {
        int iType;
        float fHz;
        bool bBypass;
        float fReportedHz;
    };
    // The comments give each frequency as a share of the 11025 Hz rate; a bypassed low-pass
    // reports rate/2 (5512.5) and a bypassed high-pass reports 0.
    const Case cases[] = {
        {CEqIf::kLowPass, 4000.f, false, 4000.f}, // 0.3628 of the rate
        {CEqIf::kLowPass, 5000.f, true, 5512.5f}, // 0.4535
        {CEqIf::kHighPass, 30.f, true, 0.f},      // 0.00272
        {CEqIf::kHighPass, 200.f, false, 200.f},
    };
    for (const Case& c : cases)
    {
        EqHolder eq(11025, 1, c.iType);
        ASSERT_EQ(eq.p->SetParams(c.fHz, 0.f, 1.f), kBvkNoError);
        std::vector<float> y(x.size());
        eq.p->ProcessInterleaved(x.data(), y.data(), 1000);
        // Bypass is checked as exact equality, so a bypassed filter must copy the input unchanged.
        EXPECT_EQ(y == x, c.bBypass) << c.iType << " " << c.fHz;
        float fHz = -1.f, fDb = -1.f, fQ = -1.f;
        // Gain and Q are reported as 0 dB and 1 whatever is given for the pass filters.
        eq.p->GetParams(&fHz, &fDb, &fQ);
        EXPECT_FLOAT_EQ(fHz, c.fReportedHz);
        EXPECT_EQ(fDb, 0.f);
        EXPECT_EQ(fQ, 1.f);
        EXPECT_EQ(eq.p->GetType(), c.iType);
    }
}

TEST(EQ, ParametersTakeEffectAtTheNextCallAndStateCarriesOver)
{
    const int n = 2000;
    std::vector<float> x(2 * n);
    const std::vector<float> a = testsupport::noise(n, 1u, 0.5), b = testsupport::noise(n, 2u, 0.5);
    for (int i = 0; i < n; ++i)
    {
        x[2 * i] = a[i];
        x[2 * i + 1] = b[i];
    }
    // Before any parameters the coefficients are 0: silence (1e-24 from the interleaved form).
    EqHolder eq(44100, 2, CEqIf::kPeak);
    std::vector<float> y(2 * n);
    eq.p->ProcessInterleaved(x.data(), y.data(), n);
    for (float v : y)
        ASSERT_EQ(v, 1e-24f);
    float fHz = 0.f;
    eq.p->GetParams(&fHz, nullptr, nullptr);
    // Before any SetParams the reported frequency is rate/2.
    EXPECT_FLOAT_EQ(fHz, 22050.f);

    // One call equals two calls; the interleaved and the planar forms agree per channel.
    EqHolder one(44100, 2, CEqIf::kPeak), two(44100, 2, CEqIf::kPeak), planar(44100, 2, CEqIf::kPeak);
    for (CEqIf* p : {one.p, two.p, planar.p})
        ASSERT_EQ(p->SetParams(700.f, 9.f, 0.5f), kBvkNoError);
    std::vector<float> y1(2 * n), y2(2 * n);
    one.p->ProcessInterleaved(x.data(), y1.data(), n);
    // 700 frames of interleaved stereo are 1400 floats, so the second call starts at offset 1400;
    // equal output proves the filter state carries across calls.
    two.p->ProcessInterleaved(x.data(), y2.data(), 700);
    two.p->ProcessInterleaved(x.data() + 1400, y2.data() + 1400, n - 700);
    EXPECT_EQ(y1, y2);
    std::vector<float> pa(a), pb(b);
    float* pp[] = {pa.data(), pb.data()};
    // Input and output pointer arrays are the same, so the planar form is tested in place.
    planar.p->Process(pp, pp, n); // in place
    for (int i = 0; i < n; ++i)
    {
        ASSERT_NEAR(pa[i], y1[2 * i], 1e-6f);
        ASSERT_NEAR(pb[i], y1[2 * i + 1], 1e-6f);
    }
    // In place on the interleaved form, and ClearState returns to a fresh history.
    one.p->ClearState();
    std::vector<float> inplace(x);
    one.p->ProcessInterleaved(inplace.data(), inplace.data(), n);
    EXPECT_EQ(inplace, y1);
    // A new parameter set is used from the next call on.
    ASSERT_EQ(one.p->SetParams(700.f, 0.f, 0.5f), kBvkNoError);
    float fDb = 1.f;
    one.p->GetParams(nullptr, &fDb, nullptr);
    // The new set is only stored: until a Process call the old 9 dB is still reported.
    EXPECT_EQ(fDb, 9.f);
    one.p->ProcessInterleaved(x.data(), y.data(), 1);
    one.p->GetParams(nullptr, &fDb, nullptr);
    // After a one-frame call the 0 dB set is in force.
    EXPECT_EQ(fDb, 0.f);
}

TEST(EQ, RefusesUnsafeArguments)
{
    // p starts non-null so the test can see that a refused Create writes nullptr into it.
    CEqIf* p = reinterpret_cast<CEqIf*>(0x1);
    // Refused in turn: type 7, zero channels, zero rate and type -1.
    EXPECT_EQ(CEqIf::Create(p, 44100, 1, 7), kBvkInvalidArgument);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CEqIf::Create(p, 44100, 0, 3), kBvkInvalidArgument);
    EXPECT_EQ(CEqIf::Create(p, 0, 1, 3), kBvkInvalidArgument);
    EXPECT_EQ(CEqIf::Create(p, 44100, 1, -1), kBvkInvalidArgument);
    // Destroy accepts the nullptr left by the refused Create.
    EXPECT_EQ(CEqIf::Destroy(p), kBvkNoError);

    EqHolder eq(44100, 1, CEqIf::kPeak);
    ASSERT_EQ(eq.p->SetParams(1000.f, 6.f, 1.f), kBvkNoError);
    // Rows: NaN frequency, infinite gain, Q of zero and below zero, negative frequency, and a
    // frequency at rate/2.
    const float bad[][3] = {{NAN, 0.f, 1.f},     {1000.f, INFINITY, 1.f}, {1000.f, 0.f, 0.f},
                            {1000.f, 0.f, -1.f}, {-5.f, 0.f, 1.f},        {22050.f, 6.f, 1.f}};
    for (const auto& b : bad)
        EXPECT_EQ(eq.p->SetParams(b[0], b[1], b[2]), kBvkInvalidArgument)
            << b[0] << " " << b[1] << " " << b[2];
    // The refused values changed nothing: the peak still lifts 1000 Hz by 6 dB, with finite output.
    std::vector<float> x = testsupport::sine(8192, 1000.0, 44100.0, 0.5), y(8192);
    eq.p->ProcessInterleaved(x.data(), y.data(), 8192);
    for (float v : y)
        ASSERT_TRUE(std::isfinite(v));
    // The first 4096 frames are skipped as the transient; the rest must still show the earlier 6
    // dB set.
    EXPECT_NEAR(toDb(fitSine(y.data() + 4096, 4096, 1000.0, 44100.0, nullptr) / 0.5), 6.0, 0.05);
}
