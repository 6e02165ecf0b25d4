// The table's first initialisation, in a process that has not touched it before.
#include "vector/bvkfVector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(VectorInit, RacedFirstUseFillsTheTableOnceAndCompletely)
{
    EXPECT_EQ(bvkfGetLevel(), kBvkfLevelUninitialised);

    // Many threads race to first use; each must find a complete table when its call returns.
    std::atomic<int> iReady{0};
    std::atomic<int> iIncomplete{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&] {
            ++iReady;
            while (iReady.load() < 16)
            {
            }
            bvkfInit(-1);
            if (!bvkfOps.pVecAdd || !bvkfOps.pFFTCreate || !bvkfOps.pImagIndex || !bvkfOps.pVecMinIdx)
                ++iIncomplete;
            float a[4] = {1, 2, 3, 4};
            const float b[4] = {1, 1, 1, 1};
            bvkfVecAdd(a, b, 4);
            if (a[3] != 5.0f)
                ++iIncomplete;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(iIncomplete.load(), 0);
    const int iLevel = bvkfGetLevel();
    EXPECT_GE(iLevel, 0);

    // Filled once: a second -1 keeps the table as it is.
    const BvkfOps_t before = bvkfOps;
    bvkfInit(-1);
    EXPECT_EQ(bvkfOps.pVecAdd, before.pVecAdd);

    // A level at or above the one in force changes nothing; 0 forces the generic table.
    bvkfInit(iLevel);
    EXPECT_EQ(bvkfGetLevel(), iLevel);
    bvkfInit(0);
    EXPECT_EQ(bvkfGetLevel(), kBvkfLevelGeneric);
    EXPECT_EQ(bvkfRealIndex(3, 8), 6);
    bvkfInit(10);
    EXPECT_EQ(bvkfGetLevel(), kBvkfLevelGeneric) << "the level is never raised once filled";
}

TEST(VectorInit, AccelerateFillKeepsTheGenericAddScalar)
{
    if (!bvkfHasAccelerate())
        GTEST_SKIP() << "this build has only the generic back end";
    bvkfInit(0);
    const auto addScalarGeneric = bvkfOps.pVecAddScalar;
    const auto addGeneric = bvkfOps.pVecAdd;
    EXPECT_EQ(bvkfInitAccelerate(), kBvkfLevelAccelerate);
    EXPECT_EQ(bvkfOps.pVecAddScalar, addScalarGeneric);
    EXPECT_NE(bvkfOps.pVecAdd, addGeneric);
    bvkfInit(0);
}
