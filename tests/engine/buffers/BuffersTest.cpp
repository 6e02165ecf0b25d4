// CTBuffer and CBuffSrc: the documented cases, and the FIFO against a plain model over random
// operation sequences.
#include "buffers/BuffSrc.h"
#include "buffers/TBuffer.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace
{
struct Frames
{
    Frames(int iChannels, int iFrames, float fStart = 0.0f)
        : data(static_cast<size_t>(iChannels), std::vector<float>(static_cast<size_t>(iFrames))),
          ptrs(static_cast<size_t>(iChannels))
    {
        for (int c = 0; c < iChannels; ++c)
        {
            for (int i = 0; i < iFrames; ++i)
                data[c][i] = fStart + static_cast<float>(i) + 1000.0f * static_cast<float>(c);
            ptrs[c] = data[c].data();
        }
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
};
} // namespace

TEST(TBuffer, SetSizeAllocatesZeroedArraysAndReleasesThem)
{
    testsupport::ScopedAllocCounter counter;
    {
        CTBuffer<float> buf;
        buf.SetSize(3, 100, true);
        EXPECT_EQ(buf.m_iNumChannels, 3);
        EXPECT_EQ(buf.m_iNumFrames, 100);
        ASSERT_NE(buf.m_ppTWork, nullptr);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 100; ++i)
                ASSERT_EQ(buf.m_ppT[c][i], 0.0f);
        buf.m_ppT[2][99] = 5.0f;
        buf.SetSize(3, 100, true); // always anew
        EXPECT_EQ(buf.m_ppT[2][99], 0.0f);
        CTBuffer<int> ints;
        ints.SetSize(2, 7, true);
        EXPECT_EQ(ints.m_ppT[1][6], 0);
    }
    EXPECT_EQ(counter.stats().iLive, 0);
}

TEST(TBuffer, FailedSetSizeLeavesAnEmptyBufferAndNoLeak)
{
    for (int k = 0; k < 5; ++k)
    {
        testsupport::ScopedAllocCounter counter(k);
        {
            CTBuffer<float> buf;
            EXPECT_THROW(buf.SetSize(3, 10, false), std::bad_alloc);
            EXPECT_EQ(buf.m_iNumChannels, 0);
            EXPECT_EQ(buf.m_ppT, nullptr);
        }
        EXPECT_EQ(counter.stats().iLive, 0);
    }
}

TEST(TBuffer, SizesBeyondTheAllocatorRaiseAndLeaveTheBufferEmpty)
{
    // Frames or channels whose bytes pass what the allocator's int sizes hold: a buffer of the size
    // asked for cannot be had, so none is claimed (they once came back as tiny blocks).
    struct Case
    {
        const char* pcWhat;
        int iChannels, iFrames;
    };
    const Case floats[] = {{"2^29 frames (2^31 bytes)", 1, 1 << 29},
                           {"2^30 frames", 2, 1 << 30},
                           {"INT_MAX frames", 1, INT_MAX},
                           {"INT_MAX / 4 channels of pointers", INT_MAX / 4, 1}};
    for (const Case& c : floats)
    {
        testsupport::ScopedAllocCounter counter;
        {
            CTBuffer<float> buf;
            buf.SetSize(1, 8, true);
            EXPECT_THROW(buf.SetSize(c.iChannels, c.iFrames, false), std::bad_alloc) << c.pcWhat;
            EXPECT_EQ(buf.m_iNumChannels, 0) << c.pcWhat;
            EXPECT_EQ(buf.m_iNumFrames, 0) << c.pcWhat;
            EXPECT_EQ(buf.m_ppT, nullptr) << c.pcWhat;
            buf.SetSize(2, 16, true); // usable again
            EXPECT_EQ(buf.m_ppT[1][15], 0.0f) << c.pcWhat;
        }
        EXPECT_EQ(counter.stats().iLive, 0) << c.pcWhat;
    }
    // Wider elements reach the limit with fewer frames.
    CTBuffer<double> doubles;
    EXPECT_THROW(doubles.SetSize(1, 1 << 28, false), std::bad_alloc);
    EXPECT_THROW(doubles.SetSize(1, INT_MAX, false), std::bad_alloc);
    EXPECT_EQ(doubles.m_ppT, nullptr);
}

TEST(BuffSrc, CapacitiesBeyondTheRingLimitRaiseAndLeaveNoStaleRings)
{
    // Rings of 2^29 floats and more pass an int of bytes; from 2^30 the ring size itself would.
    for (const int iCapacity : {(1 << 28) + 1, 1 << 29, (1 << 29) + 1, 1 << 30, INT_MAX})
    {
        testsupport::ScopedAllocCounter counter;
        {
            Frames in(2, 50); // outlives the FIFO, which reads pending frames until it is destroyed
            CBuffSrc fifo;
            ASSERT_TRUE(fifo.Init(2, 100, 0, true));
            fifo.Write(in.ptrs.data(), 50);
            fifo.Commit();
            EXPECT_THROW(fifo.Init(2, iCapacity, 0, true), std::bad_alloc) << iCapacity;
            // Nothing of the earlier stream stays in use.
            EXPECT_EQ(fifo.GetCapacity(), 0) << iCapacity;
            EXPECT_EQ(fifo.GetNumChannels(), 0) << iCapacity;
            EXPECT_EQ(fifo.GetNumFramesAvailable(), 0) << iCapacity;
            EXPECT_FALSE(fifo.Write(in.ptrs.data(), 10)) << iCapacity;
            ASSERT_TRUE(fifo.Init(2, 100, 0, true)) << iCapacity;
            EXPECT_TRUE(fifo.Write(in.ptrs.data(), 50));
            EXPECT_EQ(fifo.GetNumFramesAvailable(), 50);
        }
        EXPECT_EQ(counter.stats().iLive, 0) << iCapacity;
        BvkRing_t* pRing = reinterpret_cast<BvkRing_t*>(0x1);
        EXPECT_THROW(CBuffSrc::CreateRing(&pRing, iCapacity), std::bad_alloc) << iCapacity;
        EXPECT_EQ(pRing, nullptr) << iCapacity;
    }
}

TEST(BuffSrc, ChannelCountsWhosePointerArraysCannotBeSizedRaiseBeforeAnyAllocation)
{
    // Their pointer arrays pass an int of bytes: cut to an int, 2^29 + 1 channels would ask for 8
    // bytes and then write 2^29 + 1 pointers. The allocator, set to fail, sees nothing asked.
    for (const int iChannels : {(1 << 28) + 1, 1 << 29, (1 << 29) + 1, INT_MAX})
    {
        testsupport::ScopedAllocCounter counter(0);
        CBuffSrc fifo;
        EXPECT_THROW(fifo.Init(iChannels, 16, 0, true), std::bad_alloc) << iChannels;
        EXPECT_EQ(counter.allocations(), 0) << iChannels;
        EXPECT_EQ(fifo.GetNumChannels(), 0) << iChannels;
    }
}

TEST(BuffSrc, InitWithNegativeSizesFailsAndFrees)
{
    Frames in(1, 30); // outlives the FIFO, as above
    CBuffSrc fifo;
    ASSERT_TRUE(fifo.Init(1, 100, 0, true));
    fifo.Write(in.ptrs.data(), 30);
    EXPECT_FALSE(fifo.Init(1, -1, 0, true));
    EXPECT_EQ(fifo.GetCapacity(), 0);
    EXPECT_EQ(fifo.GetNumFramesAvailable(), 0) << "the old ring and the pending frames are gone";
    EXPECT_FALSE(fifo.Init(-1, 100, 0, true));
    EXPECT_EQ(fifo.GetNumChannels(), 0);
}

TEST(BuffSrc, CapacityAndRingSize)
{
    CBuffSrc fifo;
    EXPECT_EQ(fifo.GetNumFramesAvailable(), 0);
    ASSERT_TRUE(fifo.Init(1, 1000, 0, true));
    Frames in(1, 1001);
    EXPECT_TRUE(fifo.Write(in.ptrs.data(), 1000));
    EXPECT_TRUE(fifo.Commit());
    EXPECT_EQ(fifo.GetNumFramesAvailable(), 1000);
    EXPECT_TRUE(fifo.Write(in.ptrs.data(), 1));
    EXPECT_FALSE(fifo.Commit()) << "beyond the capacity";
    EXPECT_EQ(fifo.GetNumFramesAvailable(), 1001) << "the pending frame is still held";

    CBuffSrc full;
    ASSERT_TRUE(full.Init(2, 1024, 0, true));
    Frames in2(2, 1024);
    full.Write(in2.ptrs.data(), 1024);
    EXPECT_TRUE(full.Commit());
    EXPECT_EQ(full.GetNumFramesAvailable(), 1024) << "a full ring is not taken for an empty one";
}

TEST(BuffSrc, ZeroCopyReadThenCommitCopiesOnlyTheRest)
{
    CBuffSrc fifo;
    fifo.Init(2, 256, 0, true);
    Frames in(2, 100);
    ASSERT_TRUE(fifo.Write(in.ptrs.data(), 100));
    Frames out(2, 60, -1.0f);
    ASSERT_TRUE(fifo.Read(out.ptrs.data(), 60));
    EXPECT_EQ(out.data[1][59], 1059.0f);
    EXPECT_EQ(fifo.GetNumFramesAvailable(), 40);
    EXPECT_EQ(fifo.ReadAll(out.ptrs.data()), 0) << "pending frames are not in the rings";

    // The next write commits the 40 unread frames; the caller may then reuse its arrays.
    Frames next(2, 10, 500.0f);
    ASSERT_TRUE(fifo.Write(next.ptrs.data(), 10));
    in.data[0].assign(100, -7.0f);
    Frames all(2, 50);
    ASSERT_TRUE(fifo.Read(all.ptrs.data(), 50));
    EXPECT_EQ(all.data[0][0], 60.0f);
    EXPECT_EQ(all.data[0][39], 99.0f);
    EXPECT_EQ(all.data[0][40], 500.0f);
    EXPECT_EQ(all.data[1][49], 1509.0f);
}

TEST(BuffSrc, RefusalsLeaveTheFifoAsItWas)
{
    CBuffSrc fifo;
    fifo.Init(1, 64, 0, true);
    Frames in(1, 10);
    fifo.Write(in.ptrs.data(), 10);
    Frames out(1, 11, -1.0f);
    EXPECT_FALSE(fifo.Read(out.ptrs.data(), 11));
    EXPECT_EQ(out.data[0][0], -1.0f);
    EXPECT_FALSE(fifo.Peek(out.ptrs.data(), 11));
    EXPECT_FALSE(fifo.Skip(11));
    EXPECT_EQ(fifo.GetNumFramesAvailable(), 10);
    EXPECT_FALSE(fifo.Write(nullptr, 5));
    EXPECT_EQ(fifo.GetNumFramesAvailable(), 10) << "the earlier pending frames stay pending";
    EXPECT_TRUE(fifo.Skip(10));
    EXPECT_EQ(fifo.GetNumFramesAvailable(), 0);
}

TEST(BuffSrc, ResetFreeAndInitDropPendingCallerPointers)
{
    // Pending frames that cannot be committed must not stay referenced after Reset/Init/Free.
    for (int iWhich = 0; iWhich < 3; ++iWhich)
    {
        Frames small(1, 4, 50.0f); // outlives the FIFO, which may still hold it pending
        CBuffSrc fifo;
        fifo.Init(1, 8, 0, true);
        Frames in(1, 20);
        fifo.Write(in.ptrs.data(), 20); // more than fits: the commit will fail
        if (iWhich == 0)
            fifo.Reset(false);
        else if (iWhich == 1)
            fifo.Init(1, 8, 0, true);
        else
            fifo.Free();
        EXPECT_EQ(fifo.GetNumFramesAvailable(), 0) << iWhich;
        if (iWhich < 2)
        {
            EXPECT_TRUE(fifo.Write(small.ptrs.data(), 4));
            EXPECT_EQ(fifo.GetNumFramesAvailable(), 4);
        }
    }
}

TEST(BuffSrc, InitKeepsMemoryForTheSameShapeAndClears)
{
    CBuffSrc fifo;
    fifo.Init(1, 16, 0, true);
    Frames in(1, 16, 1.0f);
    fifo.Write(in.ptrs.data(), 16);
    fifo.Commit();
    fifo.Init(1, 16, 4, true);
    EXPECT_EQ(fifo.GetNumFramesAvailable(), 4);
    Frames out(1, 4, -1.0f);
    fifo.Read(out.ptrs.data(), 4);
    EXPECT_EQ(out.data[0], std::vector<float>(4, 0.0f));
}

TEST(BuffSrc, MatchesADequeModelOverRandomOperations)
{
    const int iChannels = 3, iCapacity = 300;
    std::mt19937 rng(1234);
    CBuffSrc fifo;
    fifo.Init(iChannels, iCapacity, 0, true);
    std::deque<float> model; // channel 0's values; channel c holds value + 1000 c
    // The caller's arrays must live until the next commit: keep the last write's frames.
    std::unique_ptr<Frames> pPending;
    float fNext = 0.0f;

    for (int step = 0; step < 20000; ++step)
    {
        const int op = static_cast<int>(rng() % 6);
        const int n = static_cast<int>(rng() % 120);
        if (op == 0)
        {
            // Write only what will fit once committed: the model holds all frames.
            if (static_cast<int>(model.size()) + n > iCapacity)
                continue;
            // A write commits the previous pending frames (they fit: the model counts them).
            auto pNew = std::make_unique<Frames>(iChannels, n, fNext);
            ASSERT_TRUE(fifo.Write(pNew->ptrs.data(), n));
            pPending = std::move(pNew);
            for (int i = 0; i < n; ++i)
                model.push_back(fNext + static_cast<float>(i));
            fNext += static_cast<float>(n);
        }
        else if (op == 1 || op == 2)
        {
            Frames out(iChannels, n, -1.0f);
            const bool bOk = (op == 1) ? fifo.Read(out.ptrs.data(), n) : fifo.Peek(out.ptrs.data(), n);
            ASSERT_EQ(bOk, n <= static_cast<int>(model.size())) << step;
            if (!bOk)
                continue;
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < iChannels; ++c)
                    ASSERT_EQ(out.data[c][i], model[i] + 1000.0f * c) << step;
            if (op == 1)
                model.erase(model.begin(), model.begin() + n);
        }
        else if (op == 3)
        {
            ASSERT_EQ(fifo.Skip(n), n <= static_cast<int>(model.size()));
            if (n <= static_cast<int>(model.size()))
                model.erase(model.begin(), model.begin() + n);
        }
        else if (op == 4)
        {
            ASSERT_TRUE(fifo.Commit());
        }
        else if (rng() % 50 == 0)
        {
            fifo.Reset(false);
            model.clear();
        }
        ASSERT_EQ(fifo.GetNumFramesAvailable(), static_cast<int>(model.size())) << step;
    }
}
