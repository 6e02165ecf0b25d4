// The operations table: each entry's contract under the back end of this process, and (in the
// Accelerate process) agreement of every entry with the generic form in the other layout.
#include "support/TestSignals.h"
#include "vector/bvkfFFT.h"
#include "vector/bvkfVector.h"

#include <gtest/gtest.h>

#include <climits>

#include <cmath>
#include <new>
#include <vector>

namespace
{
// The split layout is reported for any level at or above kBvkfLevelSplitLayout; the tests below
// use this to choose the expectation wherever the two back ends differ.
bool isSplitLayout() { return bvkfGetLevel() >= kBvkfLevelSplitLayout; }

// Builds a spectrum of N floats in the layout in force from bins given as (re, im) pairs.
std::vector<float> makeSpectrum(const std::vector<float>& re, const std::vector<float>& im)
{
    // re holds bins 0 to N/2, so 5 entries give nBins = 4 and a spectrum of 2 × 4 = 8 floats;
    // im[0] and im[nBins] are never read, because those two bins are real.
    const int nBins = static_cast<int>(re.size()) - 1; // re holds bins 0..N/2
    std::vector<float> spec(static_cast<size_t>(2 * nBins));
    spec[static_cast<size_t>(bvkfRealIndex(0, nBins))] = re[0];
    // Bin N/2 has no slot of its own: its real value is packed into bin 0's imaginary slot, which
    // is index 8 (split) or 1 (interleaved) when there are 8 floats.
    spec[static_cast<size_t>(bvkfImagIndex(0, nBins))] = re[static_cast<size_t>(nBins)];
    for (int k = 1; k < nBins; ++k)
    {
        spec[static_cast<size_t>(bvkfRealIndex(k, nBins))] = re[static_cast<size_t>(k)];
        spec[static_cast<size_t>(bvkfImagIndex(k, nBins))] = im[static_cast<size_t>(k)];
    }
    return spec;
}
} // namespace

// In the split form, reals fill the first half and imaginary parts start at nBins; in the
// interleaved form, bin k sits at 2k and 2k+1. Hence bin 3 of 8 maps to 3 and 11, or to 6 and 7.
TEST(VectorTable, IndexFormsFollowTheLayout)
{
    if (isSplitLayout())
    {
        EXPECT_EQ(bvkfRealIndex(3, 8), 3);
        EXPECT_EQ(bvkfImagIndex(3, 8), 11);
        EXPECT_EQ(bvkfImagIndex(0, 8), 8);
    }
    else
    {
        EXPECT_EQ(bvkfRealIndex(3, 8), 6);
        EXPECT_EQ(bvkfImagIndex(3, 8), 7);
        EXPECT_EQ(bvkfImagIndex(0, 8), 1);
    }
}

TEST(VectorTable, MaxAndMinWithIndex)
{
    std::vector<float> zeros(8, 0.0f);
    float f = 0.0f;
    int i = -5;
    bvkfVecMaxIdx(zeros.data(), &f, &i, 8);
    EXPECT_EQ(f, 0.0f);
    // Ties: the generic form keeps the last index, vDSP the first.
    EXPECT_EQ(i, isSplitLayout() ? 0 : 7);
    // On all zeros, the minimum reports index 0 in both back ends, because only a strictly smaller
    // value replaces the current one.
    bvkfVecMinIdx(zeros.data(), &f, &i, 8);
    EXPECT_EQ(i, 0);

    const std::vector<float> a = {1.0f, -3.0f, 7.5f, 2.0f, -4.0f};
    bvkfVecMaxIdx(a.data(), &f, &i, 5);
    EXPECT_EQ(f, 7.5f);
    EXPECT_EQ(i, 2);
    bvkfVecMinIdx(a.data(), &f, &i, 5);
    EXPECT_EQ(f, -4.0f);
    EXPECT_EQ(i, 4);

    // With n = 0 no element is read: the maximum returns its start value, -1e37, and index 0.
    bvkfVecMaxIdx(a.data(), &f, &i, 0);
    EXPECT_EQ(f, -1e37f);
    EXPECT_EQ(i, 0);
}

TEST(VectorTable, Statistics)
{
    // Worked values: the mean is 2.5, the squared deviations sum to 2.25 + 0.25 + 0.25 + 2.25 = 5,
    // and the deviation divides by n − 1 = 3; the sum of squares is 30, so the RMS is sqrt(30 / 4)
    // and the dot product with itself is 30.
    const std::vector<float> a = {1.0f, 2.0f, 3.0f, 4.0f};
    float f = 0.0f;
    bvkfVecStdDev(a.data(), &f, 4);
    EXPECT_NEAR(f, std::sqrt(5.0f / 3.0f), 1e-6f);
    bvkfVecMean(a.data(), &f, 4);
    EXPECT_FLOAT_EQ(f, 2.5f);
    bvkfVecRms(a.data(), &f, 4);
    EXPECT_NEAR(f, std::sqrt(30.0f / 4.0f), 1e-6f);
    bvkfVecDotProduct(a.data(), a.data(), &f, 4);
    EXPECT_FLOAT_EQ(f, 30.0f);
}

TEST(VectorTable, ElementwiseArithmetic)
{
    struct Case
    {
        const char* name;
        void (*op)(float*, const float*, int);
        float expected[3];
    };
    const float b[3] = {2.0f, 4.0f, -1.0f};
    // Each entry works in place on a = {1, 2, 3} with b as the right operand, so div gives 1/2,
    // 2/4 and 3/−1; max takes the larger value per element, such as 3 against −1.
    const Case cases[] = {
        {"add", bvkfVecAdd, {3.0f, 6.0f, 2.0f}},
        {"sub", bvkfVecSub, {-1.0f, -2.0f, 4.0f}},
        {"mul", bvkfVecMul, {2.0f, 8.0f, -3.0f}},
        {"div", bvkfVecDiv, {0.5f, 0.5f, -3.0f}},
        {"max", bvkfVecMaxVec, {2.0f, 4.0f, 3.0f}},
    };
    for (const Case& c : cases)
    {
        float a[3] = {1.0f, 2.0f, 3.0f};
        c.op(a, b, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(a[i], c.expected[i]) << c.name << " element " << i;
    }

    // The calls are chained on one array: ×−2 gives {−2, 4, −6, 8}, +1 gives {−1, 5, −5, 9}, abs
    // gives {1, 5, 5, 9}, and the multiply-add then takes a[0] from 1 to 3 with the all-ones and
    // all-twos operands.
    float a[4] = {1.0f, -2.0f, 3.0f, -4.0f};
    bvkfVecMulScalar(a, 4, -2.0f);
    EXPECT_FLOAT_EQ(a[1], 4.0f);
    bvkfVecAddScalar(a, 4, 1.0f);
    EXPECT_FLOAT_EQ(a[3], 9.0f);
    bvkfVecAbs(a, 4);
    EXPECT_FLOAT_EQ(a[0], 1.0f);
    const float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float d[4] = {2.0f, 2.0f, 2.0f, 2.0f};
    bvkfVecMulAdd(a, c, d, 4);
    EXPECT_FLOAT_EQ(a[0], 3.0f);
    bvkfVecZero(a, 4);
    EXPECT_EQ(a[2], 0.0f);
}

TEST(VectorTable, TranscendentalAndReplace)
{
    float a[4] = {0.0f, 1.0f, 4.0f, -1.0f};
    // Only a[0] is processed (n = 1). Its 0 lies below the 1e-24 threshold, so it becomes 1e-24
    // before the logarithm.
    bvkfVecLog(a, 1, 1e-24f, 1e-24f);
    EXPECT_NEAR(a[0], std::log(1e-24f), 1e-4f);
    float e[2] = {0.0f, 1.0f};
    bvkfVecExp(e, 2);
    EXPECT_NEAR(e[1], std::exp(1.0f), 1e-6f);
    float s[2] = {4.0f, 9.0f};
    bvkfVecSqrt(s, 2);
    EXPECT_FLOAT_EQ(s[1], 3.0f);
    float r[3] = {-1.0f, 0.5f, 2.0f};
    // After this call r is {7, 0.5, 2}; the next call replaces values above 1, the new 7 and the
    // 2, with −7, and 0.5 is left alone.
    bvkfVecReplaceBelow(r, 3, 0.0f, 7.0f);
    EXPECT_FLOAT_EQ(r[0], 7.0f);
    bvkfVecReplaceAbove(r, 3, 1.0f, -7.0f);
    EXPECT_FLOAT_EQ(r[0], -7.0f);
    EXPECT_FLOAT_EQ(r[1], 0.5f);
    EXPECT_FLOAT_EQ(r[2], -7.0f);
    float ang[2] = {0.3f, -2.0f}, sn[2], cs[2];
    bvkfVecSinCos(sn, cs, ang, 2);
    EXPECT_NEAR(sn[1], std::sin(-2.0f), 1e-6f);
    EXPECT_NEAR(cs[0], std::cos(0.3f), 1e-6f);
}

TEST(VectorTable, WrapPhaseMapsIntoMinusPiToPi)
{
    const float pi = 3.1415927f;
    // Enough values that the grouped part of a four-wide form is exercised.
    std::vector<float> in = {0.0f, 4.0f, -pi, 100.0f, -100.0f, 3.0f, -3.0f, 7.0f, 12.5f};
    std::vector<float> out(in.size());
    // −π lands on +π, so the interval is open at −π and closed at π; 4 becomes 4 − 2π. The loop
    // also checks that each input and output differ by a whole number of turns.
    bvkfVecWrapPhase(out.data(), in.data(), static_cast<int>(in.size()));
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 4.0f - 2.0f * pi, 1e-6f);
    EXPECT_NEAR(out[2], pi, 1e-6f);
    for (size_t i = 0; i < in.size(); ++i)
    {
        EXPECT_GT(out[i], -pi - 1e-5f) << i;
        EXPECT_LE(out[i], pi + 1e-5f) << i;
        const double k = (static_cast<double>(in[i]) - out[i]) / (2.0 * testsupport::kPi);
        EXPECT_NEAR(k, std::round(k), 1e-4) << i;
    }
}

TEST(VectorTable, SpectrumOperationsInTheLayoutInForce)
{
    // N = 8: bins 0..4; bin 0 = 2, bin 4 = -3, bins 1..3 complex.
    const std::vector<float> re = {2.0f, 1.0f, 0.0f, -1.0f, -3.0f};
    const std::vector<float> im = {0.0f, 1.0f, -1.0f, 2.0f, 0.0f};
    // nBins is N/2 = 4, while re and im each carry 5 entries, for bins 0 to 4.
    const int nBins = 4;
    std::vector<float> spec = makeSpectrum(re, im);

    std::vector<float> mag(nBins);
    bvkfSpecMagnitude(mag.data(), spec.data(), nBins);
    EXPECT_FLOAT_EQ(mag[0], 2.0f); // bin 0 is real: |Re0| in both layouts
    EXPECT_FLOAT_EQ(mag[1], std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(mag[3], std::sqrt(5.0f));

    std::vector<float> ph(nBins);
    bvkfSpecPhase(ph.data(), spec.data(), nBins);
    // Bin 1 is 1 + i, at π/4; bin 2 is −i, at −π/2.
    EXPECT_NEAR(ph[1], testsupport::kPi / 4, 1e-6);
    EXPECT_NEAR(ph[2], -testsupport::kPi / 2, 1e-6);
    EXPECT_EQ(spec, makeSpectrum(re, im)) << "the phase leaves the spectrum as it was";

    // Complex product with itself: (1+i)^2 = 2i, (-i)^2 = -1, (-1+2i)^2 = -3-4i; reals square.
    std::vector<float> sq = spec;
    // The product works in place on the first argument, sq, and it squares the two real bins on
    // their own: 2² = 4 in bin 0's real slot and (−3)² = 9 in the slot that holds bin N/2.
    bvkfSpecMul(sq.data(), spec.data(), nBins);
    EXPECT_FLOAT_EQ(sq[bvkfRealIndex(0, nBins)], 4.0f);
    EXPECT_FLOAT_EQ(sq[bvkfImagIndex(0, nBins)], 9.0f);
    EXPECT_FLOAT_EQ(sq[bvkfRealIndex(1, nBins)], 0.0f);
    EXPECT_FLOAT_EQ(sq[bvkfImagIndex(1, nBins)], 2.0f);
    EXPECT_FLOAT_EQ(sq[bvkfRealIndex(3, nBins)], -3.0f);
    EXPECT_FLOAT_EQ(sq[bvkfImagIndex(3, nBins)], -4.0f);

    std::vector<float> acc(spec.size(), 0.0f);
    // The accumulator starts at zero, so adding the same product once must give sq bit for bit.
    bvkfSpecMulAdd(acc.data(), spec.data(), spec.data(), nBins);
    EXPECT_EQ(acc, sq);

    std::vector<float> conj = spec;
    // The count passed to the conjugate is N = 8 floats, not nBins as in the other spectrum calls.
    bvkfSpecConjugate(conj.data(), 8);
    EXPECT_FLOAT_EQ(conj[bvkfImagIndex(1, nBins)], -1.0f);
    EXPECT_FLOAT_EQ(conj[bvkfImagIndex(0, nBins)], -3.0f) << "Re(bin N/2) is not an imaginary part";

    // sr takes the nBins + 1 real values of bins 0 to N/2, and si the nBins − 1 imaginary parts of
    // bins 1 to N/2 − 1, so si[0] is bin 1's imaginary part. Converting back must restore the
    // spectrum exactly.
    std::vector<float> sr(nBins + 1), si(nBins - 1);
    bvkfSpecToSplit(sr.data(), si.data(), spec.data(), 8);
    EXPECT_EQ(sr, re);
    EXPECT_FLOAT_EQ(si[0], 1.0f);
    EXPECT_FLOAT_EQ(si[2], 2.0f);
    std::vector<float> back(8);
    bvkfSpecFromSplit(back.data(), sr.data(), si.data(), 8);
    EXPECT_EQ(back, spec);
}

TEST(VectorTable, PhaseOfBinZero)
{
    const std::vector<float> re = {5.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const std::vector<float> im = {0.0f, 0.0f, -1.0f, 0.0f, 0.0f};
    std::vector<float> spec = makeSpectrum(re, im);
    std::vector<float> ph(4);
    bvkfSpecPhase(ph.data(), spec.data(), 4);
    // The generic form writes pi whatever bin 0 holds; vDSP gives 0 for a positive real value.
    EXPECT_NEAR(ph[0], isSplitLayout() ? 0.0 : testsupport::kPi, 1e-6);
    // Bin 2 (−i) is −π/2 under both back ends; only bin 0 differs.
    EXPECT_NEAR(ph[2], -testsupport::kPi / 2, 1e-6);
}

TEST(VectorTable, AllocationFunctions)
{
    // The count is in floats. Freeing takes the pointer's address and sets the pointer to null, so
    // a second free is given null.
    float* p = bvkfVecAlloc(16);
    ASSERT_NE(p, nullptr);
    bvkfVecFree(&p);
    EXPECT_EQ(p, nullptr);
    bvkfVecFree(&p); // a null pointer stays null
    EXPECT_EQ(p, nullptr);

    // A zero-byte request is not a failure.
    void* q = bvkfAlloc(0, 8);
    EXPECT_NE(q, nullptr);
    q = bvkfRealloc(q, 64, 8);
    EXPECT_NE(q, nullptr);
    bvkfFree(q);
    bvkfFree(nullptr);

    // bvkfAllocHook is global state, so it is saved and put back. A hook that returns null must
    // turn into std::bad_alloc from both allocation functions; a null result is never handed to
    // the caller.
    const BvkfAllocHook_t saved = bvkfAllocHook;
    bvkfAllocHook = [](int, int) -> void* { return nullptr; };
    EXPECT_THROW(bvkfAlloc(16, 8), std::bad_alloc);
    EXPECT_THROW(bvkfVecAlloc(4), std::bad_alloc);
    bvkfAllocHook = saved;
}

namespace
{
// A hook that records the size asked for and hands out a dummy block, so that sizes near the
// limit can be checked without allocating them.
int g_iAskedBytes = -1;
// The block is only returned, never used for storage, so its 16 bytes are enough for any size the
// hook records.
alignas(16) char g_acDummy[16];
// The hook ignores the alignment argument and only records the size it was asked for.
void* RecordingAlloc(int iSize, int)
{
    g_iAskedBytes = iSize;
    return g_acDummy;
}
} // namespace

TEST(VectorTable, VectorSizesBeyondAnIntOfBytesRaiseInsteadOfWrapping)
{
    const BvkfAllocHook_t saved = bvkfAllocHook;
    bvkfAllocHook = RecordingAlloc;
    // The largest vector whose bytes an int holds is asked for exactly.
    const int iLargest = INT_MAX / 4;
    g_iAskedBytes = -1;
    EXPECT_EQ(static_cast<void*>(bvkfVecAlloc(iLargest)), static_cast<void*>(g_acDummy));
    EXPECT_EQ(g_iAskedBytes, 4 * iLargest);
    // One more float, 2^29 floats (2^31 bytes, once a 1-byte block), and INT_MAX floats cannot be
    // had: the allocator is not even asked.
    for (const int n : {iLargest + 1, 1 << 29, (1 << 30) + 1, INT_MAX})
    {
        g_iAskedBytes = -1;
        EXPECT_THROW(bvkfVecAlloc(n), std::bad_alloc) << n;
        // A value still at −1 shows that the hook was never called, so the limit is checked before
        // any allocation.
        EXPECT_EQ(g_iAskedBytes, -1) << n;
    }
    // A negative byte count is what an overflowed size computation gives.
    EXPECT_THROW(bvkfAlloc(-8, 8), std::bad_alloc);
    // Negative byte counts are rejected by both the allocation and the reallocation path, before
    // the hook is reached.
    EXPECT_THROW(bvkfRealloc(g_acDummy, -8, 8), std::bad_alloc);
    EXPECT_EQ(g_iAskedBytes, -1);
    bvkfAllocHook = saved;
}

// Every Accelerate entry agrees with the generic form, bins compared through the index operations.
// Both tables are filled here, so the comparison runs in either process.
TEST(VectorTable, BackEndsAgree)
{
    if (!bvkfHasAccelerate())
        GTEST_SKIP() << "this build has only the generic back end";
    // The table in force is copied when the test starts and written back by the destructor, so the
    // process keeps its own back end even if an ASSERT below returns early.
    struct Restore
    {
        BvkfOps_t ops = bvkfOps;
        ~Restore() { bvkfOps = ops; }
    } restore;
    bvkfInitAccelerate();
    const BvkfOps_t accel = bvkfOps;
    bvkfInitGeneric();
    // Each init call fills the global bvkfOps, so a copy is taken after each one. The generic
    // copy's index entries are then set to the interleaved forms, 2k and 2k+1, so generic data is
    // always located in that layout.
    BvkfOps_t gen = bvkfOps;
    gen.pRealIndex = [](int k, int) { return 2 * k; };
    gen.pImagIndex = [](int k, int) { return 2 * k + 1; };
    // While the entries are compared, the Accelerate table is the one in force.
    bvkfOps = accel;

    const int n = 37; // not a multiple of four
    const std::vector<float> a0 = testsupport::noise(n, 7u, 3.0);
    std::vector<float> b0 = testsupport::noise(n, 11u, 2.0);
    for (float& f : b0)
        f += f >= 0 ? 0.5f : -0.5f; // keep divisors away from zero
    const std::vector<float> c0 = testsupport::noise(n, 13u);

    // The lambda takes a pointer to a table member and runs each back end's entry in place on its
    // own copy of a0, with b0 as the right operand. The tolerance is relative: 1e-5 × (1 +
    // |generic result|).
    auto binary = [&](void (*BvkfOps_t::*op)(float*, const float*, int)) {
        std::vector<float> x = a0, y = a0;
        (accel.*op)(x.data(), b0.data(), n);
        (gen.*op)(y.data(), b0.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], y[i], 1e-5f * (1.0f + std::fabs(y[i])));
    };
    binary(&BvkfOps_t::pVecAdd);
    binary(&BvkfOps_t::pVecSub);
    binary(&BvkfOps_t::pVecMul);
    binary(&BvkfOps_t::pVecDiv);
    binary(&BvkfOps_t::pVecMaxVec);

    // opGen: the generic entry to compare with (entry 0 has no generic form: compare with 18).
    auto unary = [&](void (*BvkfOps_t::*op)(float*, int), void (*BvkfOps_t::*opGen)(float*, int), bool bPositive) {
        // Inputs to the square roots are moved to |x| + 0.01, so every value is positive.
        std::vector<float> x = a0;
        if (bPositive)
            for (float& f : x)
                f = std::fabs(f) + 0.01f;
        std::vector<float> y = x;
        (accel.*op)(x.data(), n);
        (gen.*opGen)(y.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], y[i], 1e-5f * (1.0f + std::fabs(y[i])));
    };
    unary(&BvkfOps_t::pVecAbs, &BvkfOps_t::pVecAbs, false);
    unary(&BvkfOps_t::pVecExp, &BvkfOps_t::pVecExp, false);
    unary(&BvkfOps_t::pVecSqrt, &BvkfOps_t::pVecSqrt, true);
    unary(&BvkfOps_t::pVecSqrtSse, &BvkfOps_t::pVecSqrt, true);

    // Each reduction writes one float, and the two results are compared with the same relative
    // tolerance as above.
    auto reduce = [&](void (*BvkfOps_t::*op)(const float*, float*, int)) {
        float x = 0.0f, y = 0.0f;
        (accel.*op)(a0.data(), &x, n);
        (gen.*op)(a0.data(), &y, n);
        EXPECT_NEAR(x, y, 1e-5f * (1.0f + std::fabs(y)));
    };
    reduce(&BvkfOps_t::pVecMean);
    reduce(&BvkfOps_t::pVecRms);
    reduce(&BvkfOps_t::pVecStdDev);
    {
        float x = 0.0f, y = 0.0f;
        accel.pVecDotProduct(a0.data(), b0.data(), &x, n);
        gen.pVecDotProduct(a0.data(), b0.data(), &y, n);
        // The dot product sums 37 products, so it gets a tolerance ten times looser than the
        // element-wise entries.
        EXPECT_NEAR(x, y, 1e-4f * (1.0f + std::fabs(y)));
        int ix = -1, iy = -1;
        accel.pVecMaxIdx(a0.data(), &x, &ix, n); // random data: no ties
        gen.pVecMaxIdx(a0.data(), &y, &iy, n);
        EXPECT_EQ(ix, iy);
        EXPECT_EQ(x, y);
        accel.pVecMinIdx(a0.data(), &x, &ix, n);
        gen.pVecMinIdx(a0.data(), &y, &iy, n);
        EXPECT_EQ(ix, iy);
        EXPECT_EQ(x, y);
    }
    {
        std::vector<float> x = a0, y = a0;
        // Scaling by −1.5 is a single multiplication per element, and the two back ends must match
        // exactly.
        accel.pVecMulScalar(x.data(), n, -1.5f);
        gen.pVecMulScalar(y.data(), n, -1.5f);
        EXPECT_EQ(x, y);
        accel.pVecMulAdd(x.data(), b0.data(), c0.data(), n);
        gen.pVecMulAdd(y.data(), b0.data(), c0.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], y[i], 1e-5f);
        std::vector<float> l1(n), l2(n);
        for (int i = 0; i < n; ++i)
            l1[i] = l2[i] = a0[i] * a0[i];
        // One zero element makes both logarithms go through the threshold replacement.
        l1[3] = l2[3] = 0.0f;
        accel.pVecLog(l1.data(), n, 1e-24f, 1e-24f);
        gen.pVecLog(l2.data(), n, 1e-24f, 1e-24f);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(l1[i], l2[i], 1e-4f);
        std::vector<float> w1(n), w2(n), ang(n);
        // Multiplying by 10 spreads the angles beyond ±π, so the wrap has whole turns to remove.
        for (int i = 0; i < n; ++i)
            ang[i] = a0[i] * 10.0f;
        accel.pVecWrapPhase(w1.data(), ang.data(), n);
        gen.pVecWrapPhase(w2.data(), ang.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(w1[i], w2[i], 1e-5f);
        std::vector<float> s1(n), c1(n), s2(n), c2(n);
        accel.pVecSinCos(s1.data(), c1.data(), ang.data(), n);
        gen.pVecSinCos(s2.data(), c2.data(), ang.data(), n);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_NEAR(s1[i], s2[i], 1e-5f);
            EXPECT_NEAR(c1[i], c2[i], 1e-5f);
        }
    }

    // Spectrum entries: the same bins in the two layouts.
    const int N = 64, nBins = N / 2;
    // These are 64 floats of noise, which toLayout then treats as spectra of nBins = 32 bins.
    std::vector<float> x = testsupport::noise(N, 21u), y = testsupport::noise(N, 22u);
    // The lambda moves each bin's two values from the from-table's index positions to the
    // ops-table's positions. Bin 0's imaginary slot carries bin N/2, so looping over 0 to nBins −
    // 1 moves all N floats.
    auto toLayout = [&](const BvkfOps_t& ops, const std::vector<float>& spec, const BvkfOps_t& from) {
        std::vector<float> out(N);
        for (int k = 0; k < nBins; ++k)
        {
            out[ops.pRealIndex(k, nBins)] = spec[from.pRealIndex(k, nBins)];
            out[ops.pImagIndex(k, nBins)] = spec[from.pImagIndex(k, nBins)];
        }
        return out;
    };
    // x and y are taken as spectra in the generic layout.
    const std::vector<float> xa = toLayout(accel, x, gen), ya = toLayout(accel, y, gen);
    // Bins are looked up through each table's own index entries, so spectra held in different
    // layouts compare directly.
    auto sameBins = [&](const std::vector<float>& sa, const std::vector<float>& sg, float tol) {
        for (int k = 0; k < nBins; ++k)
        {
            EXPECT_NEAR(sa[accel.pRealIndex(k, nBins)], sg[gen.pRealIndex(k, nBins)], tol) << "re " << k;
            EXPECT_NEAR(sa[accel.pImagIndex(k, nBins)], sg[gen.pImagIndex(k, nBins)], tol) << "im " << k;
        }
    };
    {
        // p and q go through the four operations in a chain, so rounding adds up; the tolerance is
        // loosened after the first step.
        std::vector<float> p = xa, q = x;
        accel.pSpecMul(p.data(), ya.data(), nBins);
        gen.pSpecMul(q.data(), y.data(), nBins);
        sameBins(p, q, 1e-6f);
        accel.pSpecMulAdd(p.data(), xa.data(), ya.data(), nBins);
        gen.pSpecMulAdd(q.data(), x.data(), y.data(), nBins);
        sameBins(p, q, 1e-5f);
        accel.pSpecAdd(p.data(), ya.data(), nBins);
        gen.pSpecAdd(q.data(), y.data(), nBins);
        sameBins(p, q, 1e-5f);
        // As in the single-back-end test, the conjugate takes the float count N, not nBins.
        accel.pSpecConjugate(p.data(), N);
        gen.pSpecConjugate(q.data(), N);
        sameBins(p, q, 1e-5f);
    }
    {
        std::vector<float> m1(nBins), m2(nBins), p1(nBins), p2(nBins);
        accel.pSpecMagnitude(m1.data(), xa.data(), nBins);
        gen.pSpecMagnitude(m2.data(), x.data(), nBins);
        for (int k = 0; k < nBins; ++k)
            EXPECT_NEAR(m1[k], m2[k], 1e-6f) << k;
        accel.pSpecPhase(p1.data(), xa.data(), nBins);
        gen.pSpecPhase(p2.data(), x.data(), nBins);
        for (int k = 1; k < nBins; ++k) // bin 0 differs by design; the callers set it
            EXPECT_NEAR(p1[k], p2[k], 1e-6f) << k;
        std::vector<float> r1(nBins + 1), i1(nBins - 1), r2(nBins + 1), i2(nBins - 1);
        // The split form does not depend on the layout, so both back ends must give equal arrays
        // exactly.
        accel.pSpecToSplit(r1.data(), i1.data(), xa.data(), N);
        gen.pSpecToSplit(r2.data(), i2.data(), x.data(), N);
        EXPECT_EQ(r1, r2);
        EXPECT_EQ(i1, i2);
    }
    {
        // The FFTs: same bins for the same signal.
        CbvkfFFT_If *pA = nullptr, *pG = nullptr;
        // Each FFT writes its bins in its own table's layout, so sameBins compares them through
        // the index entries. Both plans are destroyed through the table that created them.
        ASSERT_EQ(accel.pFFTCreate(&pA, N, 1, 0), 0);
        ASSERT_EQ(gen.pFFTCreate(&pG, N, 1, 0), 0);
        std::vector<float> sa(N), sg(N);
        pA->Forward(sa.data(), x.data());
        pG->Forward(sg.data(), x.data());
        sameBins(sa, sg, 1e-4f);
        EXPECT_EQ(accel.pFFTDestroy(&pA), 0);
        EXPECT_EQ(gen.pFFTDestroy(&pG), 0);
    }
}
