// The fast resampler measured on generated signals: delay, output counts, block independence and
// the interpolation error on sines.
#include "resample/FastResample.h"
#include "support/AllocCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double kRate = 44100.0;

// Feeds x through Process in blocks whose sizes cycle through the list, clipping the last block to
// what is left, and concatenates the k frames each call reports. The scratch buffer holds four
// outputs per frame of a 4096-frame block plus 8, which is enough for every ratio used here.
std::vector<float> resampleInBlocks(CFastResample& rs, const std::vector<float>& x,
                                    const std::vector<int>& blocks, float fRatio,
                                    std::vector<int>* pCounts = nullptr)
{
    std::vector<float> y, out(static_cast<size_t>(4096 * 4 + 8));
    size_t pos = 0;
    for (size_t b = 0; pos < x.size(); ++b)
    {
        const int n = std::min(blocks[b % blocks.size()], static_cast<int>(x.size() - pos));
        // Process takes pointers to non-const channel pointers, so the one-channel input pointer
        // is cast to match.
        float* pIn = const_cast<float*>(x.data() + pos);
        float* pOut = out.data();
        const int k = rs.Process(&pIn, n, &pOut, fRatio);
        if (pCounts)
            pCounts->push_back(k);
        // Only the first k frames of the scratch buffer belong to this call; the rest is left over
        // from earlier calls.
        y.insert(y.end(), out.begin(), out.begin() + k);
        pos += static_cast<size_t>(n);
    }
    return y;
}
} // namespace

// At ratio 1 the output count equals the input count, and each output is the input delayed by two
// frames behind zero history. The blocks 1000, 333 and 4096 check that this delay holds across
// calls.
TEST(FastResample, RatioOneIsADelayOfTwoSamples)
{
    CFastResample rs(1, 4096, 1);
    rs.Init(4096);
    rs.Reset();
    const std::vector<float> x = noise(5000, 7u, 1.0);
    const std::vector<float> y = resampleInBlocks(rs, x, {1000, 333, 4096}, 1.0f);
    ASSERT_EQ(y.size(), x.size());
    EXPECT_EQ(y[0], 0.0f);
    EXPECT_EQ(y[1], 0.0f);
    for (size_t i = 2; i < y.size(); ++i)
        ASSERT_EQ(y[i], x[i - 2]) << i;
}

TEST(FastResample, ExactOutputCountsPerBlock)
{
    struct Case
    {
        float fRatio;
        int iBlock;
        int iExpected;
    };
    // Integer ratios leave no fractional position between blocks, so every block yields the same
    // count. Ratio 2 reads two frames per output, so 1000 frames give 500; ratio 0.5 gives 2000
    // and ratio 1 gives 777.
    for (const Case& tc : {Case{2.0f, 1000, 500}, Case{0.5f, 1000, 2000}, Case{1.0f, 777, 777}})
    {
        CFastResample rs(1, 4096, 1);
        rs.Init(4096);
        rs.Reset();
        std::vector<int> counts;
        resampleInBlocks(rs, std::vector<float>(static_cast<size_t>(tc.iBlock) * 5, 0.5f), {tc.iBlock},
                         tc.fRatio, &counts);
        for (int k : counts)
            EXPECT_EQ(k, tc.iExpected) << tc.fRatio;
    }
    // A fractional ratio: each block yields ceil((n - p0) / r) and the leftover carries.
    CFastResample rs(1, 4096, 1);
    rs.Init(4096);
    rs.Reset();
    std::vector<int> counts;
    // Over the whole input the counts add up to 3000 / 1.5 = 2000 outputs (667 + 667 + 666), so
    // the carried position loses and repeats nothing.
    resampleInBlocks(rs, std::vector<float>(3000, 0.0f), {1000}, 1.5f, &counts);
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[0], 667); // positions 0, 1.5, ..., 999
    EXPECT_EQ(counts[1], 667); // from 0.5
    EXPECT_EQ(counts[2], 666); // from 1.0
    // A block shorter than the read position yields nothing and only moves the position back.
    CFastResample slow(1, 4096, 1);
    slow.Init(4096);
    slow.Reset();
    std::vector<int> c2;
    resampleInBlocks(slow, std::vector<float>(12, 0.0f), {4, 2, 2, 4}, 5.0f, &c2);
    // Positions 0 -> 5 (-4) 1 -> 6 (-2) 4: the third block of 2 yields nothing, 4 -> 2.
    EXPECT_EQ(c2, (std::vector<int>{1, 1, 0, 1}));
}

TEST(FastResample, BlockSizesDoNotChangeTheOutput)
{
    const std::vector<float> x = sine(20000, 1234.0, kRate, 0.7);
    std::vector<float> ref, split;
    {
        CFastResample rs(1, 4096, 1);
        rs.Init(4096);
        rs.Reset();
        ref = resampleInBlocks(rs, x, {4096}, 0.8f);
    }
    {
        CFastResample rs(1, 4096, 1);
        rs.Init(4096);
        rs.Reset();
        // Blocks as small as 1 or 2 frames must reproduce the single-block stream to within 1e-6.
        // That only works if the history and the fractional position carried between calls stand
        // in exactly for the unsplit input.
        split = resampleInBlocks(rs, x, {1, 17, 2, 1000, 3, 511}, 0.8f);
    }
    ASSERT_EQ(ref.size(), split.size());
    for (size_t i = 0; i < ref.size(); ++i)
        ASSERT_NEAR(ref[i], split[i], 1e-6) << i;
}

TEST(FastResample, SinesKeepTheirShiftedFrequency)
{
    struct Case
    {
        double dFreq;
        double dMaxErrDb;
    };
    for (float fRatio : {0.5f, 0.8f, 1.25f, 2.0f})
        for (const Case& tc : {Case{1000.0, -80.0}, Case{5000.0, -40.0}})
        {
            CFastResample rs(1, 4096, 1);
            rs.Init(4096);
            rs.Reset();
            const std::vector<float> x = sine(30000, tc.dFreq, kRate, 0.5);
            const std::vector<float> y = resampleInBlocks(rs, x, {1024}, fRatio);
            double dRes = 0.0;
            // 64 outputs are left out at each end of the fit, so the start out of zero history
            // does not count as error.
            const int iSkip = 64;
            const double dAmp = fitSine(y.data() + iSkip, static_cast<int>(y.size()) - 2 * iSkip,
                                        tc.dFreq * fRatio, kRate, &dRes);
            EXPECT_LE(dRes, tc.dMaxErrDb) << "ratio " << fRatio << " tone " << tc.dFreq;
            EXPECT_NEAR(dAmp, 0.5, 0.5 * (tc.dFreq > 2000.0 ? 0.05 : 0.001)) << fRatio << " " << tc.dFreq;
        }
}

TEST(FastResample, RefusesRatiosThatWouldNeverAdvanceAndAllocatesNothing)
{
    CFastResample rs(1, 4096, 1);
    rs.Init(4096);
    rs.Reset();
    std::vector<float> x(100, 1.0f), y(100);
    float* pIn = x.data();
    float* pOut = y.data();
    // The counter covers every call below, so refused ratios must not allocate either.
    ScopedAllocCounter counter;
    EXPECT_EQ(rs.Process(&pIn, 100, &pOut, 0.0f), 0);
    EXPECT_EQ(rs.Process(&pIn, 100, &pOut, -1.0f), 0);
    EXPECT_EQ(rs.Process(&pIn, 100, &pOut, std::nanf("")), 0);
    // After the three refusals a valid ratio still yields all 100 frames, so a refused call has
    // not stopped the stream.
    EXPECT_EQ(rs.Process(&pIn, 100, &pOut, 1.0f), 100);
    EXPECT_EQ(counter.allocations(), 0);
}

TEST(FastResample, EveryChannelIsResampledOnItsOwnHistoryAtTheSharedPosition)
{
    // Three channels with different signals, in blocks of changing size and ratio: each channel's
    // output is exactly what a one-channel resampler makes of that channel alone.
    const int C = 3, iLen = 12000;
    const std::vector<std::vector<float>> x = {noise(iLen, 3u, 1.0), sine(iLen, 440.0, kRate, 0.7),
                                               noise(iLen, 9u, 0.2)};
    const int blocks[] = {1000, 333, 4096, 7, 2500};
    const float ratios[] = {1.37f, 0.61f, 1.0f, 2.0f, 0.5f};
    CFastResample multi(C, 4096, 1);
    multi.Init(4096);
    multi.Reset();
    std::vector<std::vector<float>> ySingle(C), yMulti(C);
    // One scratch buffer per channel is shared by the multi-channel and single-channel runs. The
    // multi output is copied out before the singles overwrite it.
    std::vector<std::vector<float>> out(C, std::vector<float>(4096 * 4 + 8));
    std::vector<std::unique_ptr<CFastResample>> singles;
    for (int c = 0; c < C; ++c)
    {
        singles.push_back(std::make_unique<CFastResample>(1, 4096, 1));
        singles.back()->Init(4096);
        singles.back()->Reset();
    }
    size_t pos = 0;
    for (int b = 0; pos < static_cast<size_t>(iLen); ++b)
    {
        const int n = std::min(blocks[b % 5], iLen - static_cast<int>(pos));
        const float r = ratios[b % 5];
        std::vector<float*> pIn(C), pOut(C);
        for (int c = 0; c < C; ++c)
        {
            pIn[c] = const_cast<float*>(x[c].data() + pos);
            pOut[c] = out[c].data();
        }
        // All channels share one read position, so a single count k covers every channel's output.
        const int k = multi.Process(pIn.data(), n, pOut.data(), r);
        for (int c = 0; c < C; ++c)
            yMulti[c].insert(yMulti[c].end(), out[c].begin(), out[c].begin() + k);
        for (int c = 0; c < C; ++c)
        {
            float* p1 = pIn[c];
            float* o1 = out[c].data();
            const int k1 = singles[c]->Process(&p1, n, &o1, r);
            ASSERT_EQ(k1, k) << "block " << b;
            ySingle[c].insert(ySingle[c].end(), out[c].begin(), out[c].begin() + k1);
        }
        pos += static_cast<size_t>(n);
    }
    for (int c = 0; c < C; ++c)
    {
        ASSERT_EQ(yMulti[c].size(), ySingle[c].size());
        // Requiring real signal rules out both runs agreeing only because both output silence.
        EXPECT_GT(rms(yMulti[c]), 0.1) << c;
        for (size_t i = 0; i < yMulti[c].size(); ++i)
            ASSERT_EQ(yMulti[c][i], ySingle[c][i]) << "channel " << c << ", frame " << i;
    }
}
