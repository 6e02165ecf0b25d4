// The argument checks of the engine's factory, in their documented order.
#include "FluxanoUltaV3If.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(EngineInterface, CreateChecksArgumentsInOrder)
{
    struct Case
    {
        int iBlock, iChannels, iMode;
        float fRate, fMinProduct;
        int iExpected;
    };
    const Case cases[] = {
        {1025, 2, 1, 44100.0f, 0.05625f, kBvkInvalidArgument},
        {1025, 0, 1, 1000.0f, 0.0f, kBvkInvalidArgument}, // block size is checked first
        {1024, 2, 1, 7999.0f, 0.05625f, kBvkInvalidSampleRate},
        {1024, 2, 1, 384001.0f, 0.05625f, kBvkInvalidSampleRate},
        {1024, 2, 1, NAN, 0.05625f, kBvkInvalidSampleRate},
        {1024, 0, 1, 44100.0f, 0.05625f, kBvkInvalidNumChannels},
        {1024, 49, 1, 44100.0f, 0.05625f, kBvkInvalidNumChannels},
        {1024, 2, 1, 44100.0f, 0.0f, kBvkInvalidArgument},
        {1024, 2, 1, 44100.0f, -1.0f, kBvkInvalidArgument},
        {0, 2, 1, 44100.0f, 0.05625f, kBvkInvalidArgument},
        {-4, 2, 1, 44100.0f, 0.05625f, kBvkInvalidArgument},
    };
    for (const Case& c : cases)
    {
        CFluxanoUltaV3If* p = reinterpret_cast<CFluxanoUltaV3If*>(0x1);
        EXPECT_EQ(CFluxanoUltaV3If::Create(p, c.iBlock, c.iChannels, c.iMode, c.fRate, c.fMinProduct),
                  c.iExpected)
            << c.iBlock << " " << c.iChannels << " " << c.fRate << " " << c.fMinProduct;
        EXPECT_EQ(p, nullptr);
    }
}

TEST(EngineInterface, DestroyOfNullIsIgnored)
{
    EXPECT_EQ(CFluxanoUltaV3If::Destroy(nullptr), kBvkNoError);
}
