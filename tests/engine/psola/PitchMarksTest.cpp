// The pitch-mark store: look-ups, growth, trimming and the guards on indices.
#include "psola/PitchMarks.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Lets std::unique_ptr release a store through CPitchMarksIf::Destroy, so each test frees its
// store even when an ASSERT returns early.
struct StoreDeleter
{
    void operator()(CPitchMarksIf* p) const { CPitchMarksIf::Destroy(p); }
};
using Store = std::unique_ptr<CPitchMarksIf, StoreDeleter>;

// Only appends, never Init, so the store's capacity is whatever the appends grew it to;
// SetMarksReplacesContent relies on this.
Store makeStore(std::initializer_list<int64_t> positions)
{
    CPitchMarksIf* p = nullptr;
    EXPECT_EQ(CPitchMarksIf::Create(p), 0);
    for (int64_t pos : positions)
        p->AddMark(pos, 0.0f, 0.0f, 0.0f, 0.0f);
    return Store(p);
}
} // namespace

TEST(PitchMarks, FindNearestWalksToTheFirstMinimum)
{
    Store s = makeStore({0, 100, 200, 300});
    // Distances from 149 to marks 0, 100 and 200 are 149, 49 and 51, so the walk stops at index 1
    // once the distance rises.
    EXPECT_EQ(s->FindNearest(0, 149), 1);
    EXPECT_EQ(s->FindNearest(0, 150), 1); // equal distance keeps the earlier mark
    // A target past the last mark walks all the way to index 3.
    EXPECT_EQ(s->FindNearest(0, 1000), 3);
    EXPECT_EQ(s->FindNearest(0, -50), 0);
    EXPECT_EQ(s->FindNearest(2, 0), 2); // never walks backwards
    // A search starting on the last mark gives -1, even on an exact match, as the one-mark store
    // below shows.
    EXPECT_EQ(s->FindNearest(3, 0), -1);
    // A negative start is read as the first mark instead of before the array.
    EXPECT_EQ(s->FindNearest(-5, 210), 2);
    EXPECT_EQ(s->FindNearest(-1000000, 0), 0);

    Store one = makeStore({40});
    EXPECT_EQ(one->FindNearest(0, 40), -1);
    EXPECT_EQ(one->GetDistanceToNext(0), -1);
}

TEST(PitchMarks, AdvanceAndGetters)
{
    Store s = makeStore({0, 100, 200, 300});
    int idx = 0;
    // Target 150 lands on the mark at 200: the position is returned and idx moves to 2.
    EXPECT_EQ(s->Advance(&idx, 150), 200);
    EXPECT_EQ(idx, 2);
    idx = 0;
    // Target 300 reaches only the last mark, so the result is -1 and idx stays unchanged.
    EXPECT_EQ(s->Advance(&idx, 300), -1);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(s->Advance(&idx, -5), 0);
    EXPECT_EQ(idx, 0);
    idx = 4;
    EXPECT_EQ(s->Advance(&idx, 1), -1);

    s->AddMarkWithPeriod(400, 12.0f, 0.5f, 0.25f, 3.0f, 99.9f);
    // A period of 99.9 reads back as 99: truncated, not rounded.
    EXPECT_EQ(s->GetPeriod(4), 99);
    EXPECT_EQ(s->GetParam0(4), 12.0f);
    EXPECT_EQ(s->GetParam1(4), 0.5f);
    EXPECT_EQ(s->GetParam2(4), 0.25f);
    EXPECT_EQ(s->GetParam3(4), 3.0f);
    EXPECT_EQ(s->GetPeriod(0), 0);
    // Index -1 and index 5, one past the last mark, both give the -1 sentinel from every getter.
    for (int i : {-1, 5})
    {
        EXPECT_EQ(s->GetPosition(i), -1);
        EXPECT_EQ(s->GetPeriod(i), -1);
        EXPECT_EQ(s->GetParam0(i), -1.0f);
        EXPECT_EQ(s->GetParam1(i), -1.0f);
        EXPECT_EQ(s->GetParam2(i), -1.0f);
        EXPECT_EQ(s->GetParam3(i), -1.0f);
    }
    EXPECT_EQ(s->GetDistanceToNext(3), 100);
    EXPECT_EQ(s->GetDistanceToNext(4), -1);
    EXPECT_EQ(s->GetDistanceToNext(-1), -1);
    EXPECT_EQ(s->GetLastPosition(), 400);
    s->DropLastMark();
    EXPECT_EQ(s->GetLastPosition(), 300);
    Store empty = makeStore({});
    EXPECT_EQ(empty->GetLastPosition(), -1);
    // Dropping from an empty store leaves the count at zero.
    empty->DropLastMark();
    EXPECT_EQ(empty->GetNumMarks(), 0);
}

TEST(PitchMarks, PositionsBeyond32Bits)
{
    // Long inputs: positions past 2^31 frames keep their order and distances.
    const int64_t base = (int64_t(1) << 31) - 150;
    // The base is 2^31 - 150, so the last two positions lie past 2^31.
    Store s = makeStore({base, base + 100, base + 200, base + 300});
    EXPECT_EQ(s->GetPosition(2), base + 200);
    EXPECT_EQ(s->GetDistanceToNext(1), 100);
    EXPECT_EQ(s->FindNearest(0, base + 190), 2);
    EXPECT_EQ(s->GetLastPosition(), base + 300);
}

TEST(PitchMarks, InitGrowthAndKeepLast)
{
    CPitchMarksIf* p = nullptr;
    ASSERT_EQ(CPitchMarksIf::Create(p), 0);
    Store s(p);
    ASSERT_EQ(s->Init(2048), 0);
    // A second Init is refused with 5000002.
    EXPECT_EQ(s->Init(4096), 5000002);
    for (int i = 0; i < 2048; ++i)
        s->AddMark(i * 10, 0, 0, 0, 0);
    {
        // Appending one mark past the 2048 reserved records costs exactly one allocation, and the
        // capacity grows to 2049.
        testsupport::ScopedAllocCounter counter;
        s->AddMark(2048 * 10, 0, 0, 0, 0);
        EXPECT_EQ(counter.stats().iReallocs + counter.stats().iAllocs, 1);
    }
    EXPECT_EQ(static_cast<CPitchMarks*>(s.get())->GetCapacity(), 2049);

    s->KeepLast(1025);
    ASSERT_EQ(s->GetNumMarks(), 1025);
    // Marks were 0..2048 times 10; keeping 1025 leaves index 1024 first, and dropping 128 more
    // leaves index 1152 first, position 11520.
    s->KeepLast(1025 - 128);
    EXPECT_EQ(s->GetNumMarks(), 897);
    EXPECT_EQ(s->GetPosition(0), (2049 - 1025 + 128) * 10); // the 129th of the 1025
    s->Clear();
    EXPECT_EQ(s->GetNumMarks(), 0);

    // Appending to a store that was never initialised allocates one record.
    Store fresh = makeStore({});
    fresh->AddMark(7, 0, 0, 0, 0);
    EXPECT_EQ(fresh->GetPosition(0), 7);
}

TEST(PitchMarks, SetMarksReplacesContent)
{
    BvkPitchMark_t marks[3] = {};
    for (int i = 0; i < 3; ++i)
        marks[i].iPosition = 5 + i;
    Store grown = makeStore({1, 2});
    // Three records exceed the capacity of two, so the call fails and the count stays at 2.
    EXPECT_EQ(grown->SetMarks(marks, 3), 5000003); // capacity 2 was set by appends
    EXPECT_EQ(grown->GetNumMarks(), 2);
    EXPECT_EQ(grown->SetMarks(marks, 2), 0);
    EXPECT_EQ(grown->GetPosition(1), 6);

    CPitchMarksIf* p = nullptr;
    CPitchMarksIf::Create(p);
    Store s(p);
    s->Init(16);
    EXPECT_EQ(s->SetMarks(marks, 3), 0);
    EXPECT_EQ(s->GetNumMarks(), 3);
    BvkPitchMark_t* pm = nullptr;
    // Returns the count and points pm at the stored records.
    EXPECT_EQ(s->GetMarks(&pm), 3);
    EXPECT_EQ(pm[2].iPosition, 7);
}
