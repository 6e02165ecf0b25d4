// The real FFT of the back end in force: against a double-precision DFT, round trip, the small
// worked cases, and its create/destroy contract.
#include "BvkError.h"
#include "support/AllocCounter.h"
#include "support/TestSignals.h"
#include "vector/bvkfFFT.h"
#include "vector/bvkfVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Creates a transform through the dispatching entry and destroys it only when creation set the
// pointer. iResult keeps the create code for the test to check.
struct FFTHolder
{
    explicit FFTHolder(int iSize, int iPad = 1, int iWindow = 0)
    {
        iResult = bvkfFFTCreate(&p, iSize, iPad, iWindow);
    }
    ~FFTHolder()
    {
        if (p)
            bvkfFFTDestroy(&p);
    }
    CbvkfFFT_If* p = nullptr;
    int iResult = -1;
};

// The Nyquist bin N/2 has no slot of its own. It is read from bin 0's imaginary slot, which is
// free because a real signal's DC bin has no imaginary part.
double binRe(const std::vector<float>& s, int k, int N)
{
    return k == N / 2 ? s[bvkfImagIndex(0, N / 2)] : s[bvkfRealIndex(k, N / 2)];
}
// The DC and Nyquist bins of a real signal are purely real, so their imaginary part is taken as
// zero rather than read.
double binIm(const std::vector<float>& s, int k, int N)
{
    return (k == 0 || k == N / 2) ? 0.0 : s[bvkfImagIndex(k, N / 2)];
}
} // namespace

TEST(RealFFT, MatchesDoublePrecisionDft)
{
    for (int N = 4; N <= 32768; N *= 2)
    {
        FFTHolder fft(N);
        ASSERT_EQ(fft.iResult, kBvkNoError) << N;
        const std::vector<float> x = testsupport::noise(N, static_cast<uint32_t>(N));
        std::vector<double> xd(x.begin(), x.end());
        std::vector<int> bins;
        // Every bin is checked up to 4096. Above that, only a spread of bins is checked against
        // the reference, including both edges, the quarter point and small odd bins.
        if (N <= 4096)
            for (int k = 0; k <= N / 2; ++k)
                bins.push_back(k);
        else
            for (int k : {0, 1, 2, 3, 7, N / 8 + 1, N / 4 - 1, N / 4, N / 4 + 1, N / 3, N / 2 - 1, N / 2})
                bins.push_back(k);
        std::vector<double> re, im;
        testsupport::referenceDftBins(xd, bins, re, im);

        std::vector<float> spec(static_cast<size_t>(N));
        fft.p->Forward(spec.data(), x.data());
        double dErr = 0.0, dRef = 0.0;
        for (size_t b = 0; b < bins.size(); ++b)
        {
            const int k = bins[b];
            dErr += std::pow(binRe(spec, k, N) - re[b], 2) + std::pow(binIm(spec, k, N) - im[b], 2);
            dRef += re[b] * re[b] + im[b] * im[b];
        }
        // Float rounding grows with log2 N; a wrong twiddle or sign is orders of magnitude above.
        const double dRelErr = std::sqrt(dErr / dRef);
        // For N = 1024 the limit is 2e-7*10 + 1e-7 = 2.1e-6.
        EXPECT_LT(dRelErr, 2e-7 * std::log2(N) + 1e-7) << "N = " << N;
    }
}

TEST(RealFFT, InverseOfForwardIsNTimesTheSignal)
{
    for (int N : {4, 8, 64, 1024, 4096, 32768})
    {
        FFTHolder fft(N);
        const std::vector<float> x = testsupport::noise(N, 99u);
        std::vector<float> spec(static_cast<size_t>(N)), y(static_cast<size_t>(N));
        fft.p->Forward(spec.data(), x.data());
        const std::vector<float> specCopy = spec;
        fft.p->Inverse(y.data(), spec.data());
        EXPECT_EQ(spec, specCopy) << "Inverse leaves the spectrum as it was";
        double dMax = 0.0;
        for (int i = 0; i < N; ++i)
            dMax = std::fmax(dMax, std::fabs(y[i] / N - x[i]));
        EXPECT_LT(dMax, 1e-6 * std::log2(N)) << N;
    }
}

TEST(RealFFT, ImpulseAndCosineAtEight)
{
    FFTHolder fft(8);
    ASSERT_EQ(fft.iResult, kBvkNoError);
    const bool bSplit = bvkfGetLevel() >= kBvkfLevelSplitLayout;

    std::vector<float> spec(8);
    const float impulse[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    fft.p->Forward(spec.data(), impulse);
    // An impulse sets every bin to 1. Interleaved, the slots read Re0, Re4, Re1, Im1, Re2, Im2,
    // Re3, Im3. Split, they read Re0 to Re3, then Re4 in bin 0's imaginary slot, then Im1 to Im3.
    const std::vector<float> expected = bSplit ? std::vector<float>{1, 1, 1, 1, 1, 0, 0, 0}
                                               : std::vector<float>{1, 1, 1, 0, 1, 0, 1, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(spec[i], expected[i], 1e-6f) << i;

    float c[8], s[8];
    for (int n = 0; n < 8; ++n)
    {
        c[n] = static_cast<float>(std::cos(2 * testsupport::kPi * n / 8));
        s[n] = static_cast<float>(std::sin(2 * testsupport::kPi * n / 8));
    }
    fft.p->Forward(spec.data(), c);
    // cos(2πn/8) puts N/2 = 4 into bin 1's real part. The sine below gives -4 in the imaginary
    // part, which shows that the forward transform uses the negative exponent.
    EXPECT_NEAR(spec[bvkfRealIndex(1, 4)], 4.0f, 1e-5f);
    EXPECT_NEAR(spec[bvkfImagIndex(1, 4)], 0.0f, 1e-5f);
    fft.p->Forward(spec.data(), s);
    EXPECT_NEAR(spec[bvkfRealIndex(1, 4)], 0.0f, 1e-5f);
    EXPECT_NEAR(spec[bvkfImagIndex(1, 4)], -4.0f, 1e-5f);

    // In place: input and spectrum in one array.
    std::vector<float> inPlace(c, c + 8);
    fft.p->Forward(inPlace.data(), inPlace.data());
    EXPECT_NEAR(inPlace[bvkfRealIndex(1, 4)], 4.0f, 1e-5f);
}

TEST(RealFFT, PaddingAndWindows)
{
    // Four samples padded by a factor of 2 give an 8-point transform, so the spectrum holds 8
    // values.
    FFTHolder padded(4, 2, 0);
    ASSERT_EQ(padded.iResult, kBvkNoError);
    // Four samples zero-padded to eight: the impulse spectrum is flat, a step is not.
    std::vector<float> spec(8, 123.0f);
    const float x[4] = {1, 1, 1, 1};
    padded.p->Forward(spec.data(), x);
    EXPECT_NEAR(spec[bvkfRealIndex(0, 4)], 4.0f, 1e-6f);
    EXPECT_NEAR(spec[bvkfImagIndex(0, 4)], 0.0f, 1e-6f); // bin N/2 of 1,1,1,1,0,0,0,0
    // Bin 2 of 1,1,1,1,0,0,0,0 sums to 1 - i - 1 + i = 0.
    EXPECT_NEAR(spec[bvkfRealIndex(2, 4)], 0.0f, 1e-6f);

    // A Hann-type window (2): the windowed sum equals the sum of the window itself.
    FFTHolder hann(16, 1, 2);
    ASSERT_EQ(hann.iResult, kBvkNoError);
    std::vector<float> ones(16, 1.0f), hs(16);
    hann.p->Forward(hs.data(), ones.data());
    double dSum = 0.0;
    for (int i = 0; i < 16; ++i)
        dSum += 0.5 * (1.0 - std::cos(2.0 * testsupport::kPi * (i + 1) / 17.0));
    EXPECT_NEAR(hs[bvkfRealIndex(0, 8)], dSum, 1e-5);
}

TEST(RealFFT, CreateRefusesBadSizesAndWindows)
{
    struct Case
    {
        int iSize, iPad, iWindow, iExpected;
    };
    // Refused: size 6, sizes below 4, pad 3 or 0, and window 8 or -1. Accepted: size 4 and window
    // 7.
    const Case cases[] = {
        {6, 1, 0, kBvkInvalidArgument}, {2, 1, 0, kBvkInvalidArgument}, {0, 1, 0, kBvkInvalidArgument},
        {-8, 1, 0, kBvkInvalidArgument}, {8, 3, 0, kBvkInvalidArgument}, {8, 0, 0, kBvkInvalidArgument},
        {8, 1, 8, kBvkInvalidArgument}, {8, 1, -1, kBvkInvalidArgument}, {4, 1, 0, kBvkNoError},
        {8, 1, 7, kBvkNoError},
    };
    for (const Case& c : cases)
    {
        // The pointer starts as a nonzero sentinel, so a refused case passes only if Create itself
        // writes nullptr.
        CbvkfFFT_If* p = reinterpret_cast<CbvkfFFT_If*>(0x1);
        EXPECT_EQ(bvkfFFTCreate(&p, c.iSize, c.iPad, c.iWindow), c.iExpected) << c.iSize << " " << c.iPad << " " << c.iWindow;
        if (c.iExpected == kBvkNoError)
            EXPECT_EQ(bvkfFFTDestroy(&p), kBvkNoError);
        else
            EXPECT_EQ(p, nullptr);
    }
    CbvkfFFT_If* pNull = nullptr;
    EXPECT_EQ(bvkfFFTDestroy(&pNull), kBvkInvalidArgument);
}

TEST(RealFFT, AllocationFailureInsideCreateRaisesAndLeaksNothing)
{
    for (int k = 0; k < 8; ++k)
    {
        // Each pass arms the counter with k, the failing allocation named in the message below.
        // Either Create succeeds and the object is destroyed, or std::bad_alloc escapes with the
        // pointer still null.
        testsupport::ScopedAllocCounter counter(k);
        CbvkfFFT_If* p = nullptr;
        try
        {
            EXPECT_EQ(bvkfFFTCreate(&p, 64, 1, 0), kBvkNoError);
            bvkfFFTDestroy(&p);
        }
        catch (const std::bad_alloc&)
        {
            EXPECT_EQ(p, nullptr);
        }
        // A live count of 0 means that whatever Create took before the failure was released.
        EXPECT_EQ(counter.stats().iLive, 0) << "failing allocation " << k;
    }
}

TEST(RealFFT, DestroyReleasesAnObjectOfTheOtherBackEnd)
{
    if (!bvkfHasAccelerate())
        GTEST_SKIP() << "needs both back ends";
    const int iLevel = bvkfGetLevel();
    testsupport::ScopedAllocCounter counter;
    // Each init call rewrites the global table. The table in force is saved first and put back
    // before creating, so the object comes from the other back end while bvkfFFTDestroy dispatches
    // through the current one.
    const BvkfOps_t current = bvkfOps;
    // Build an object with the other back end's create entry, then destroy it through ours.
    if (iLevel >= kBvkfLevelSplitLayout)
        bvkfInitGeneric();
    else
        bvkfInitAccelerate();
    const BvkfOps_t other = bvkfOps;
    bvkfOps = current;
    CbvkfFFT_If* p = nullptr;
    ASSERT_EQ(other.pFFTCreate(&p, 256, 1, 0), kBvkNoError);
    EXPECT_EQ(bvkfFFTDestroy(&p), kBvkNoError);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(counter.stats().iLive, 0);
}
