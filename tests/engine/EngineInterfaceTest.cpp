// The argument checks of the engine's factory, in their documented order.
#include "FluxanoUltaV3.h"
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

TEST(EngineInterface, CreateAcceptsTheEdgesOfEveryRange)
{
    for (const int iMode : {kBvkModePolyFormant, kBvkModePolyStandard, kBvkModePolyReduced})
    {
        struct Case
        {
            int iBlock, iChannels;
            float fRate;
        };
        const Case cases[] = {{1024, 2, 44100.0f}, {1, 1, 8000.0f}, {1024, 48, 8000.0f}, {512, 1, 384000.0f}};
        for (const Case& c : cases)
        {
            CFluxanoUltaV3If* p = nullptr;
            EXPECT_EQ(CFluxanoUltaV3If::Create(p, c.iBlock, c.iChannels, iMode, c.fRate, 0.05625f),
                      kBvkNoError)
                << iMode << " " << c.iBlock << " " << c.iChannels << " " << c.fRate;
            ASSERT_NE(p, nullptr);
            // The created block size bounds the output block size.
            EXPECT_EQ(p->SetOutputBlockSize(c.iBlock + 1), kBvkNotAvailable);
            EXPECT_GE(p->SetOutputBlockSize(c.iBlock), 0);
            EXPECT_EQ(CFluxanoUltaV3If::Destroy(p), kBvkNoError);
        }
        // The plug-in's minimum product is workable across the rates, at both ends included: the
        // engine is made and takes a pair of exactly that product. One that leaves a hop of the
        // minimum factor without a single frame is not.
        for (const float fRate : {8000.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f})
        {
            CFluxanoUltaV3If* p = nullptr;
            EXPECT_EQ(CFluxanoUltaV3If::Create(p, 1024, 1, iMode, fRate, 0.05625f), kBvkNoError)
                << iMode << " " << fRate;
            ASSERT_NE(p, nullptr);
            float s = 0.225f;
            EXPECT_EQ(p->SetFactorsAdjustStretch(s, 0.25f, false), kBvkNoError) << iMode << " " << fRate;
            EXPECT_LE(p->GetInputFramesNeeded(), p->GetMaxInputFramesNeeded()) << iMode << " " << fRate;
            CFluxanoUltaV3If::Destroy(p);
        }
        CFluxanoUltaV3If* p = reinterpret_cast<CFluxanoUltaV3If*>(0x1);
        EXPECT_EQ(CFluxanoUltaV3If::Create(p, 1024, 2, iMode, 44100.0f, 0.001f), kBvkInvalidArgument);
        EXPECT_EQ(p, nullptr);
    }
}

TEST(EngineInterface, UnlistedModesBuildTheReducedEngine)
{
    // The reduced core analyses a stretch of 1.2 in hops of N/4, the standard core in hops of N/8.
    auto analysisHopAt1_2 = [](int iMode)
    {
        CFluxanoUltaV3If* p = nullptr;
        EXPECT_EQ(CFluxanoUltaV3If::Create(p, 1024, 1, iMode, 44100.0f, 0.05625f), kBvkNoError);
        float s = 1.2f;
        EXPECT_EQ(p->SetFactorsAdjustStretch(s, 1.0f, false), kBvkNoError);
        const int iHop = dynamic_cast<CFluxanoUltaV3&>(*p).GetCore()->GetAnalysisHopSize();
        CFluxanoUltaV3If::Destroy(p);
        return iHop;
    };
    EXPECT_EQ(analysisHopAt1_2(kBvkModePolyStandard), 512);
    EXPECT_EQ(analysisHopAt1_2(kBvkModePolyReduced), 1024);
    EXPECT_EQ(analysisHopAt1_2(7), 1024);
    EXPECT_EQ(analysisHopAt1_2(-3), 1024);
}
