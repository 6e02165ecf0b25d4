// The generic loops that run several partial results at once: searches with index (ties, NaN,
// signed zeros, the starting values, every length around the lane count), reductions on long
// arrays, and the phase wrap's own floor, each against a plain one-at-a-time reference.
#include "support/TestSignals.h"
#include "vector/bvkfVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

namespace
{
// Distance in units in the last place, counting across zero; both NaN counts as 0.
int64_t ulpDistance(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
    auto ordered = [](float f)
    {
        int32_t i;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// Values spread over every binade of floats of one sign, plus subnormals.
std::vector<float> everyBinade(int iPerBinade, uint32_t uSeed)
{
    std::vector<float> v;
    const std::vector<float> u = testsupport::noise(iPerBinade, uSeed);
    for (int e = -149; e <= 127; ++e)
        for (float r : u)
            v.push_back(std::ldexp(1.5f + 0.5f * r, e));
    return v;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST(VectorLoops, ExpAndLogAgreeWithTheLibraryWithinTwoUlps)
{
    std::vector<float> x;
    for (int i = -220000; i <= 190000; i += 3)
        x.push_back(i * 0.0005f);
    for (float f : {0.0f, -0.0f, 1e-30f, -1e-30f, 88.72f, 88.7228f, 88.73f, -87.33f, -87.34f, -100.0f,
                    -103.97f, -104.5f, 200.0f, -200.0f, kInf, -kInf, kNaN})
        x.push_back(f);
    std::vector<float> e = x;
    bvkfVecExp(e.data(), static_cast<int>(e.size()));
    int64_t iWorst = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const int64_t d = ulpDistance(e[i], static_cast<float>(std::exp(static_cast<double>(x[i]))));
        EXPECT_LE(d, 2) << "exp(" << x[i] << ") = " << e[i];
        iWorst = std::max(iWorst, d);
    }

    std::vector<float> l = everyBinade(40, 21u);
    for (float f :
         {1.0f, 1.0000001f, 0.99999994f, 1.4142135f, 1.4142137f, 0.70710677f, 2.0f, 0.5f, 3.4028235e38f,
          1.4e-45f, 1.1754942e-38f, 1.1754944e-38f, 0.0f, -0.0f, -1.0f, -kInf, kInf, kNaN})
        l.push_back(f);
    const std::vector<float> lx = l;
    // A threshold of -inf replaces nothing, so zero and negative values reach the logarithm.
    bvkfVecLog(l.data(), static_cast<int>(l.size()), -kInf, 0.0f);
    for (size_t i = 0; i < lx.size(); ++i)
        EXPECT_LE(ulpDistance(l[i], static_cast<float>(std::log(static_cast<double>(lx[i])))), 2)
            << "log(" << lx[i] << ") = " << l[i];

    // The threshold still applies first.
    float a[3] = {0.0f, -5.0f, 1e-30f};
    bvkfVecLog(a, 3, 1e-24f, 1e-24f);
    EXPECT_EQ(a[0], std::log(1e-24f));
    EXPECT_EQ(a[1], std::log(1e-24f));
    EXPECT_EQ(a[2], std::log(1e-24f));
}

TEST(VectorLoops, SinCosAgreesWithTheLibraryWithinTwoUlps)
{
    std::vector<float> x;
    const std::vector<float> u = testsupport::noise(20000, 31u);
    for (float r : u)
    {
        x.push_back(r * 12.6f);
        x.push_back(r * 1e5f);
    }
    // Near the zeros of sine and cosine, where the reduction decides the relative error.
    for (int k = -2000; k <= 2000; k += 7)
    {
        const float f = static_cast<float>(k * 1.5707963267948966);
        x.push_back(f);
        x.push_back(std::nextafter(f, kInf));
    }
    // Beyond the reduction's range, and what has no sine.
    for (float f :
         {0.0f, -0.0f, 1e-20f, 99999.99f, 100000.0f, 100000.01f, -3e6f, 1e20f, -3e38f, kInf, -kInf, kNaN})
        x.push_back(f);
    std::vector<float> s(x.size()), c(x.size());
    bvkfVecSinCos(s.data(), c.data(), x.data(), static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double d = x[i];
        EXPECT_LE(ulpDistance(s[i], static_cast<float>(std::sin(d))), 2) << "sin(" << x[i] << ") = " << s[i];
        EXPECT_LE(ulpDistance(c[i], static_cast<float>(std::cos(d))), 2) << "cos(" << x[i] << ") = " << c[i];
    }
}

TEST(VectorLoops, PhaseAgreesWithTheLibraryAtan2)
{
    // Interleaved bins 1 .. nBins-1 (bin 0's slots hold anything).
    std::vector<float> re, im;
    const std::vector<float> u = testsupport::noise(6000, 41u), w = testsupport::noise(6000, 42u);
    for (size_t i = 0; i < u.size(); ++i)
    {
        re.push_back(u[i]);
        im.push_back(w[i]);
        re.push_back(u[i] * 1e-30f);
        im.push_back(w[i] * 1e20f);
        re.push_back(std::ldexp(u[i], static_cast<int>(i % 200) - 100));
        im.push_back(std::ldexp(w[i], 100 - static_cast<int>(i % 200)));
    }
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-45f, -3e38f, kInf, -kInf, kNaN};
    for (float a : specials)
        for (float b : specials)
        {
            re.push_back(a);
            im.push_back(b);
        }
    // Equal and nearly equal magnitudes, the reduction's interval ends.
    for (float t : {0.19891237f, 0.19891238f, 0.41421357f, 0.66817862f, 0.66817868f, 1.0f, 0.99999994f})
    {
        re.push_back(1.0f);
        im.push_back(t);
        re.push_back(-t);
        im.push_back(-1.0f);
    }
    const int nBins = static_cast<int>(re.size()) + 1;
    std::vector<float> spec(2 * static_cast<size_t>(nBins), 9.0f), ph(nBins);
    for (int k = 1; k < nBins; ++k)
    {
        spec[2 * k] = re[k - 1];
        spec[2 * k + 1] = im[k - 1];
    }
    bvkfSpecPhase(ph.data(), spec.data(), nBins);
    EXPECT_FLOAT_EQ(ph[0], 3.1415927f);
    for (int k = 1; k < nBins; ++k)
    {
        const float fRef = static_cast<float>(std::atan2(static_cast<double>(im[k - 1]), re[k - 1]));
        EXPECT_LE(ulpDistance(ph[k], fRef), 2)
            << "atan2(" << im[k - 1] << ", " << re[k - 1] << ") = " << ph[k];
        EXPECT_EQ(std::signbit(ph[k]), std::signbit(fRef)) << im[k - 1] << ", " << re[k - 1];
    }
}
