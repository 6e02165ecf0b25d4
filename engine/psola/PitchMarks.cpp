/*
 * Keeps pitch-mark records (a position, a period and four parameters) in an array from the bvkf
 * allocator and answers lookups by record index. Create builds the object in bvkf memory, so
 * Destroy's delete ends in the class operator delete, which frees it the same way. Init or
 * SetMarks sets up the store; AddMark then appends, growing the array by one record when it is
 * full, and KeepLast trims it from the front. FindNearest and Advance walk forward from a caller's
 * index, and GetDistanceToNext subtracts neighbouring positions.
 */
#include "PitchMarks.h"

#include "BvkError.h"
#include "vector/bvkfVector.h"

#include <cstdlib>
#include <cstring>
#include <new>

int CPitchMarksIf::Create(CPitchMarksIf*& rp)
{
    bvkfInit(-1);
    rp = nullptr;
    // The object lives in bvkfAlloc memory rather than memory from new, which is why the class
    // overrides operator delete to return it with bvkfFree.
    void* pMem = bvkfAlloc(static_cast<int>(sizeof(CPitchMarks)), 8);
    if (!pMem)
        return kBvkMemError;
    rp = new (pMem) CPitchMarks();
    return kBvkNoError;
}

int CPitchMarksIf::Destroy(CPitchMarksIf* p)
{
    delete p;
    return kBvkNoError;
}

CPitchMarks::~CPitchMarks()
{
    bvkfFree(m_pMarks);
}

void CPitchMarks::operator delete(void* p)
{
    bvkfFree(p);
}

int CPitchMarks::Clear()
{
    // Zeroes the whole capacity, not only the used records, and keeps the allocation.
    if (m_pMarks && m_iCapacity > 0)
        std::memset(m_pMarks, 0, sizeof(BvkPitchMark_t) * static_cast<size_t>(m_iCapacity));
    m_iNumMarks = 0;
    return kBvkNoError;
}

int CPitchMarks::KeepLast(int n)
{
    if (n < 0)
        n = 0;
    if (n > m_iNumMarks)
        n = m_iNumMarks;
    // Moves the newest n records to the front; e.g. with 10 marks and n = 3, records 7 to 9 become
    // 0 to 2. Nothing moves when n is 0 or equals the count.
    if (n > 0 && n < m_iNumMarks)
        std::memmove(m_pMarks, m_pMarks + (m_iNumMarks - n), sizeof(BvkPitchMark_t) * static_cast<size_t>(n));
    m_iNumMarks = n;
    return kBvkNoError;
}

int CPitchMarks::Init(int iCapacity)
{
    // Init works once; a second call, or one after SetMarks, returns kBvkInvalidState.
    if (m_bInitialised)
        return kBvkInvalidState;
    if (iCapacity < 1)
        iCapacity = 1;
    bvkfFree(m_pMarks);
    m_pMarks = nullptr;
    m_pMarks =
        static_cast<BvkPitchMark_t*>(bvkfAlloc(static_cast<int>(sizeof(BvkPitchMark_t)) * iCapacity, 8));
    if (!m_pMarks)
    {
        m_iCapacity = 0;
        return kBvkMemError;
    }
    m_iCapacity = iCapacity;
    m_bInitialised = true;
    return kBvkNoError;
}

int CPitchMarks::GetMarks(BvkPitchMark_t** pp)
{
    *pp = m_pMarks;
    return m_iNumMarks;
}

int CPitchMarks::SetMarks(const BvkPitchMark_t* p, int n)
{
    if (n < 0 || (n > 0 && !p))
        return kBvkInvalidArgument;
    // Before initialisation a nonzero capacity must equal n; afterwards any count replaces the
    // store and the capacity becomes exactly n.
    if (m_bInitialised)
        m_iCapacity = n;
    else if (m_iCapacity == 0)
        m_iCapacity = n;
    else if (m_iCapacity != n)
        return kBvkInvalidArgument;
    bvkfFree(m_pMarks);
    m_pMarks = nullptr;
    m_iNumMarks = 0;
    if (n > 0)
    {
        m_pMarks = static_cast<BvkPitchMark_t*>(bvkfAlloc(static_cast<int>(sizeof(BvkPitchMark_t)) * n, 8));
        std::memcpy(m_pMarks, p, sizeof(BvkPitchMark_t) * static_cast<size_t>(n));
    }
    m_iNumMarks = n;
    m_bInitialised = true;
    return kBvkNoError;
}

int CPitchMarks::AddMark(int64_t iPos, float f0, float f1, float f2, float f3)
{
    return AddMarkWithPeriod(iPos, f0, f1, f2, f3, 0.0f);
}

int CPitchMarks::AddMarkWithPeriod(int64_t iPos, float f0, float f1, float f2, float f3, float fPeriod)
{
    if (m_iNumMarks >= m_iCapacity)
    {
        // One record at a time: the owners bound the store by trimming it.
        const int iNew = m_iNumMarks + 1;
        m_pMarks = static_cast<BvkPitchMark_t*>(
            bvkfRealloc(m_pMarks, static_cast<int>(sizeof(BvkPitchMark_t)) * iNew, 8));
        m_iCapacity = iNew;
    }
    BvkPitchMark_t& r = m_pMarks[m_iNumMarks++];
    r.iPosition = iPos;
    r.fParam0 = f0;
    r.fParam1 = f1;
    r.fParam2 = f2;
    r.fParam3 = f3;
    r.fPeriod = fPeriod;
    return kBvkNoError;
}

int CPitchMarks::DropLastMark()
{
    if (m_iNumMarks >= 1)
        --m_iNumMarks;
    return kBvkNoError;
}

int64_t CPitchMarks::GetLastPosition()
{
    // Returns -1 when the store is empty, the same value the indexed getters give for an index out
    // of range.
    return m_iNumMarks > 0 ? m_pMarks[m_iNumMarks - 1].iPosition : -1;
}

int64_t CPitchMarks::GetPosition(int i)
{
    return InRange(i) ? m_pMarks[i].iPosition : -1;
}

int CPitchMarks::GetDistanceToNext(int i)
{
    // The last mark has no successor, so i must be below m_iNumMarks - 1.
    if (i < 0 || i >= m_iNumMarks - 1)
        return -1;
    return static_cast<int>(m_pMarks[i + 1].iPosition - m_pMarks[i].iPosition);
}

int CPitchMarks::GetPeriod(int i)
{
    // The period is truncated toward zero; marks added through AddMark carry 0.
    return InRange(i) ? static_cast<int>(m_pMarks[i].fPeriod) : -1;
}
float CPitchMarks::GetParam2(int i)
{
    return InRange(i) ? m_pMarks[i].fParam2 : -1.0f;
}
float CPitchMarks::GetParam1(int i)
{
    return InRange(i) ? m_pMarks[i].fParam1 : -1.0f;
}
float CPitchMarks::GetParam0(int i)
{
    return InRange(i) ? m_pMarks[i].fParam0 : -1.0f;
}
float CPitchMarks::GetParam3(int i)
{
    return InRange(i) ? m_pMarks[i].fParam3 : -1.0f;
}

int CPitchMarks::FindNearest(int iStart, int64_t iPos)
{
    if (iStart < 0)
        iStart = 0; // a negative start would read before the array
    // The scan stops at the first mark that is not strictly closer than the one before it and
    // returns that earlier one; e.g. marks at 0, 100, 200 and iPos 130 give distances 130, 30, 70,
    // so index 1. On a tie the earlier mark wins.
    if (m_iNumMarks < 2 || iStart >= m_iNumMarks - 1)
        return -1;
    int64_t iPrevDist = std::llabs(m_pMarks[iStart].iPosition - iPos);
    for (int j = iStart + 1; j < m_iNumMarks; ++j)
    {
        const int64_t iDist = std::llabs(m_pMarks[j].iPosition - iPos);
        if (!(iDist < iPrevDist))
            return j - 1;
        iPrevDist = iDist;
    }
    return m_iNumMarks - 1;
}

int CPitchMarks::Advance(int* piIndex, int iOffset)
{
    const int i = *piIndex;
    if (i >= m_iNumMarks || i < 0)
        return -1;
    // A negative offset leaves the index unchanged and reports a distance of 0.
    if (iOffset < 0)
        return 0;
    // Takes the first later mark strictly past the start position plus the offset, stores its
    // index and returns its distance from the start mark; if none lies past the target it returns
    // -1 and leaves the index as it was.
    const int64_t iTarget = m_pMarks[i].iPosition + iOffset;
    for (int j = i + 1; j < m_iNumMarks; ++j)
    {
        if (m_pMarks[j].iPosition > iTarget)
        {
            *piIndex = j;
            return static_cast<int>(m_pMarks[j].iPosition - m_pMarks[i].iPosition);
        }
    }
    return -1;
}
