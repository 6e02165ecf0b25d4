/*
 * Checks the cross-correlation object: the FFT size Create picks and the lengths it refuses, small
 * correlations worked by hand, agreement with a direct double sum for unequal lengths, and
 * normalised output, including silent and constant input. Each object lives in a CcfHolder for one
 * scope.
 */
#include "BvkError.h"
#include "support/TestSignals.h"
#include "vector/bvkfCcf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Owns one object for a scope. Destroy runs only when Create set the pointer, so a refused length
// leaves nothing to free.
struct CcfHolder
{
    CcfHolder(int iLength, int iNormalise) { iResult = CbvkfCcf_If::Create(p, iLength, iNormalise); }
    ~CcfHolder()
    {
        if (p)
            CbvkfCcf_If::Destroy(p);
    }
    CbvkfCcf_If* p = nullptr;
    int iResult = -1;
};
} // namespace

TEST(CrossCorrelation, CreateSizesAndRefusals)
{
    // Each expected size is the smallest power of two that holds 2L-1 lags: 100 gives 199, hence
    // 256; 128 gives 255, hence 256; 2 gives 3, hence 4.
    EXPECT_EQ(CcfHolder(100, 0).p->GetFFTSize(), 256);
    EXPECT_EQ(CcfHolder(128, 0).p->GetFFTSize(), 256);
    EXPECT_EQ(CcfHolder(2, 0).p->GetFFTSize(), 4);
    for (int iLength : {0, 1, -5})
    {
        CcfHolder h(iLength, 0);
        EXPECT_EQ(h.iResult, kBvkInvalidArgument) << iLength;
        EXPECT_EQ(h.p, nullptr);
    }
    CbvkfCcf_If* pNull = nullptr;
    EXPECT_EQ(CbvkfCcf_If::Destroy(pNull), kBvkInvalidArgument);
}

TEST(CrossCorrelation, WorkedExamples)
{
    CcfHolder h(3, 0);
    const float a[3] = {1, 2, 3};
    const int len[2] = {3, 3};
    float r[5];
    h.p->Process(r, a, a, len);
    // Autocorrelation of 1,2,3 over lags -2 to 2: lag 0 is 1+4+9=14, lag ±1 is 1*2+2*3=8, and lag
    // ±2 is 1*3=3.
    const float expected[5] = {3, 8, 14, 8, 3};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(r[i], expected[i], 1e-5f) << i;

    CcfHolder h2(2, 0);
    const float x[2] = {0, 1}, y[2] = {1, 0};
    const int len2[2] = {2, 2};
    float r2[3];
    h2.p->Process(r2, x, y, len2);
    // Here index i holds lag i-1. Only lag +1 pairs x[1]=1 with y[0]=1, so r2[2] alone is nonzero.
    EXPECT_NEAR(r2[0], 0.0f, 1e-6f);
    EXPECT_NEAR(r2[1], 0.0f, 1e-6f);
    EXPECT_NEAR(r2[2], 1.0f, 1e-6f);

    h2.p->Process(nullptr, x, y, len2); // computes, writes nothing
}

TEST(CrossCorrelation, MatchesDirectSumForUnequalLengths)
{
    const int iLA = 200, iLB = 150;
    // The object is created for 256 but fed 200 and 150 samples, so one call may use lengths below
    // the creation length.
    CcfHolder h(256, 0);
    const std::vector<float> a = testsupport::noise(iLA, 3u), b = testsupport::noise(iLB, 4u);
    std::vector<float> r(iLA + iLB - 1);
    const int len[2] = {iLA, iLB};
    h.p->Process(r.data(), a.data(), b.data(), len);
    const int m = std::min(iLA, iLB);
    for (int idx = 0; idx < iLA + iLB - 1; ++idx)
    {
        // Index idx is lag idx-(min-1). With min 150, r[0] is lag -149 and r[348] is lag 199, and
        // a is read lag samples ahead of b.
        const int lag = idx - (m - 1);
        double d = 0.0;
        for (int j = 0; j < iLB; ++j)
            if (j + lag >= 0 && j + lag < iLA)
                d += static_cast<double>(a[j + lag]) * b[j];
        ASSERT_NEAR(r[idx], d, 1e-4) << "lag " << lag;
    }
}

TEST(CrossCorrelation, NormalisedPeakIsOneAndSilenceStaysFinite)
{
    CcfHolder h(64, 1);
    const std::vector<float> a = testsupport::noise(64, 5u);
    std::vector<float> r(127);
    const int len[2] = {64, 64};
    h.p->Process(r.data(), a.data(), a.data(), len);
    // Lag 0 of a normalised autocorrelation: sum a^2 / (L s^2) = (L-1)/L times 1 plus the mean term.
    EXPECT_NEAR(r[63], 1.0f, 0.05f);

    // Silent and constant input: no division by zero, nothing but finite values.
    const std::vector<float> zeros(64, 0.0f), ones(64, 1.0f);
    h.p->Process(r.data(), zeros.data(), ones.data(), len);
    for (float f : r)
        ASSERT_TRUE(std::isfinite(f));
    h.p->Process(r.data(), ones.data(), ones.data(), len);
    for (float f : r)
        ASSERT_TRUE(std::isfinite(f));
    // Constant input has no spread to divide by, so the lag-0 value is expected to be the raw sum
    // of 64 products of 1*1.
    EXPECT_NEAR(r[63], 64.0f, 1e-3f) << "left unnormalised";
}
