#pragma once

// The pitch-mark store: the list of analysis frames that the PSOLA analysis writes and the PSOLA
// synthesis reads. Positions are absolute input frames since the last reset, in increasing order;
// they are 64-bit so that long inputs do not wrap.

#include <cstdint>

struct BvkPitchMark_t
{
    int64_t iPosition; // absolute input frame of the mark
    float fParam1;     // mean square of the analysed segment
    float fParam2;     // transient strength, 0 to below 1
    float fParam0;     // voicing in dB, 0 = unvoiced
    float fParam3;     // width of the tracker's pitch peak (0 without tracker)
    float fPeriod;     // period in frames used for the mark, 0 = no measurement
};

class CPitchMarksIf
{
public:
    // 0, or 1000001 when no object was obtained; allocation failure raises std::bad_alloc.
    static int Create(CPitchMarksIf*& rp);
    static int Destroy(CPitchMarksIf* p);

    virtual ~CPitchMarksIf() {}

    virtual int Clear() = 0;
    // Keeps the newest n records, moved to the front; n is clamped to 0..count.
    virtual int KeepLast(int n) = 0;
    // Allocates the initial capacity once: 0, 5000002 when already initialised, 1000001.
    virtual int Init(int iCapacity) = 0;
    virtual int GetMarks(BvkPitchMark_t** pp) = 0;
    virtual int GetNumMarks() = 0;
    // Replaces the whole content: 0, or 5000003 when n differs from a capacity set by appends.
    virtual int SetMarks(const BvkPitchMark_t* p, int n) = 0;
    virtual int AddMark(int64_t iPos, float f0, float f1, float f2, float f3) = 0;
    virtual int AddMarkWithPeriod(int64_t iPos, float f0, float f1, float f2, float f3, float fPeriod) = 0;
    virtual int DropLastMark() = 0;
    virtual int64_t GetLastPosition() = 0;
    virtual int64_t GetPosition(int i) = 0;
    virtual int GetDistanceToNext(int i) = 0;
    virtual int GetPeriod(int i) = 0;
    virtual float GetParam2(int i) = 0;
    virtual float GetParam1(int i) = 0;
    virtual float GetParam0(int i) = 0;
    virtual float GetParam3(int i) = 0;
    // The index of the mark nearest to iPos, walking forward from iStart (a negative start counts
    // as 0); -1 with fewer than two marks or a start at or after the last mark.
    virtual int FindNearest(int iStart, int64_t iPos) = 0;
    // Moves *piIndex to the first mark more than iOffset frames after it and returns the distance;
    // -1 when there is none.
    virtual int Advance(int* piIndex, int iOffset) = 0;
};

class CPitchMarks : public CPitchMarksIf
{
public:
    CPitchMarks() = default;
    ~CPitchMarks() override;
    static void operator delete(void* p);

    int Clear() override;
    int KeepLast(int n) override;
    int Init(int iCapacity) override;
    int GetMarks(BvkPitchMark_t** pp) override;
    int GetNumMarks() override { return m_iNumMarks; }
    int SetMarks(const BvkPitchMark_t* p, int n) override;
    int AddMark(int64_t iPos, float f0, float f1, float f2, float f3) override;
    int AddMarkWithPeriod(int64_t iPos, float f0, float f1, float f2, float f3, float fPeriod) override;
    int DropLastMark() override;
    int64_t GetLastPosition() override;
    int64_t GetPosition(int i) override;
    int GetDistanceToNext(int i) override;
    int GetPeriod(int i) override;
    float GetParam2(int i) override;
    float GetParam1(int i) override;
    float GetParam0(int i) override;
    float GetParam3(int i) override;
    int FindNearest(int iStart, int64_t iPos) override;
    int Advance(int* piIndex, int iOffset) override;

    int GetCapacity() const { return m_iCapacity; }

private:
    bool InRange(int i) const { return i >= 0 && i < m_iNumMarks; }

    int m_iCapacity = 0;
    int m_iNumMarks = 0;
    BvkPitchMark_t* m_pMarks = nullptr;
    bool m_bInitialised = false;
};
