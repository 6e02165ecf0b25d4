// The generic loops that run several partial results at once: searches with index (ties, NaN,
// signed zeros, the starting values, every length around the lane count), reductions on long
// arrays, and the phase wrap's own floor, each against a plain one-at-a-time reference.
#include "support/TestSignals.h"
#include "vector/bvkfVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The searches as documented: start value, index 0; ">=" for the maximum, "<" for the minimum.
void referenceMaxIdx(const std::vector<float>& a, int n, float* pfMax, int* piIdx)
{
    *pfMax = -1e37f;
    *piIdx = 0;
    for (int i = 0; i < n; ++i)
        if (a[i] >= *pfMax)
        {
            *pfMax = a[i];
            *piIdx = i;
        }
}

void referenceMinIdx(const std::vector<float>& a, int n, float* pfMin, int* piIdx)
{
    *pfMin = 1e37f;
    *piIdx = 0;
    for (int i = 0; i < n; ++i)
        if (a[i] < *pfMin)
        {
            *pfMin = a[i];
            *piIdx = i;
        }
}

void expectSameSearches(const std::vector<float>& a, int n, const char* what)
{
    float f = 0.0f, fRef = 0.0f;
    int i = -5, iRef = -5;
    bvkfVecMaxIdx(a.data(), &f, &i, n);
    referenceMaxIdx(a, n, &fRef, &iRef);
    EXPECT_EQ(i, iRef) << what << " max, n " << n;
    EXPECT_EQ(f, fRef) << what << " max, n " << n;
    EXPECT_EQ(std::signbit(f), std::signbit(fRef)) << what << " max, n " << n;
    bvkfVecMinIdx(a.data(), &f, &i, n);
    referenceMinIdx(a, n, &fRef, &iRef);
    EXPECT_EQ(i, iRef) << what << " min, n " << n;
    EXPECT_EQ(f, fRef) << what << " min, n " << n;
    EXPECT_EQ(std::signbit(f), std::signbit(fRef)) << what << " min, n " << n;
}
} // namespace

TEST(VectorLoops, SearchesWithIndexKeepTheirTieRules)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    for (int n = 0; n <= 70; ++n)
    {
        const std::vector<float> noise = testsupport::noise(n, static_cast<uint32_t>(n + 1));
        expectSameSearches(noise, n, "noise");

        // Ties of the extreme in several lanes and in the tail.
        std::vector<float> ties(n, 0.25f);
        for (int i = 0; i < n; i += 7)
            ties[i] = 0.75f;
        for (int i = 3; i < n; i += 5)
            ties[i] = -0.5f;
        expectSameSearches(ties, n, "ties");

        // Zeros of both signs: which one is reported depends on the tie rule.
        std::vector<float> zeros(n);
        for (int i = 0; i < n; ++i)
            zeros[i] = (i * 13) % 3 == 0 ? -0.0f : 0.0f;
        expectSameSearches(zeros, n, "signed zeros");

        // NaNs are never taken; values beyond the start values never, or (for the maximum, equal
        // to its start) last.
        std::vector<float> odd(n, fNaN);
        for (int i = 1; i < n; i += 4)
            odd[i] = i % 8 == 1 ? -fInf : -1e37f;
        expectSameSearches(odd, n, "NaN and start values");
        std::vector<float> high(n, 1e37f);
        for (int i = 2; i < n; i += 9)
            high[i] = fInf;
        expectSameSearches(high, n, "equal to the minimum's start");
    }
}

TEST(VectorLoops, ReductionsOnLongArrays)
{
    for (int n : {1, 15, 16, 17, 1000, 48001})
    {
        const std::vector<float> a = testsupport::noise(n, 7u, 0.5);
        std::vector<float> b = testsupport::noise(n, 8u);
        for (float& v : b)
            v += 0.25f;
        double dSum = 0.0, dSq = 0.0, dDot = 0.0;
        for (int i = 0; i < n; ++i)
        {
            dSum += a[i];
            dSq += static_cast<double>(a[i]) * a[i];
            dDot += static_cast<double>(a[i]) * b[i];
        }
        const double dMean = dSum / n;
        double dDev = 0.0;
        for (int i = 0; i < n; ++i)
            dDev += (a[i] - dMean) * (a[i] - dMean);
        // Float rounding of a sum grows with its length; a lost or doubled partial sum is far above.
        const double dTol = 1e-6 * std::sqrt(static_cast<double>(n)) + 1e-7;
        float f = 0.0f;
        bvkfVecMean(a.data(), &f, n);
        EXPECT_NEAR(f, dMean, dTol * std::sqrt(dSq / n)) << n;
        bvkfVecRms(a.data(), &f, n);
        EXPECT_NEAR(f, std::sqrt(dSq / n), dTol * std::sqrt(dSq / n)) << n;
        bvkfVecDotProduct(a.data(), b.data(), &f, n);
        EXPECT_NEAR(f, dDot, dTol * n) << n;
        if (n > 1)
        {
            bvkfVecStdDev(a.data(), &f, n);
            EXPECT_NEAR(f, std::sqrt(dDev / (n - 1)), dTol * std::sqrt(dSq / n)) << n;
        }
    }
}

TEST(VectorLoops, PhaseWrapMatchesItsFormulaWithTheLibraryFloor)
{
    const float kPi = 3.1415927f, kInv2Pi = 0.15915494f, k2Pi = 6.2831855f;
    std::vector<float> in;
    for (float x : {0.0f, -0.0f, kPi, -kPi, 2 * kPi, -3 * kPi, 1e-30f, -1e-30f, 5e6f, -5e6f, 3e7f, -3e7f,
                    1e9f, -1e9f, 3e38f, -3e38f})
        in.push_back(x);
    const std::vector<float> noise = testsupport::noise(301, 3u, 200.0);
    in.insert(in.end(), noise.begin(), noise.end());
    in.push_back(std::numeric_limits<float>::infinity());
    in.push_back(std::numeric_limits<float>::quiet_NaN());
    std::vector<float> out(in.size());
    bvkfVecWrapPhase(out.data(), in.data(), static_cast<int>(in.size()));
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float t = in[i] + kPi;
        const float fExpected = std::floor(t * -kInv2Pi) * k2Pi + t + kPi;
        if (std::isnan(fExpected))
            EXPECT_TRUE(std::isnan(out[i])) << in[i];
        else
            EXPECT_EQ(out[i], fExpected) << in[i];
    }
}
