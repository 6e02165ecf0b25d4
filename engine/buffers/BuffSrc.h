#pragma once

// A multichannel FIFO of float frames on one power-of-two ring per channel. Write is zero-copy:
// the caller's arrays are recorded as pending and read from directly; what is left of them is
// copied into the rings at the next commit (Write, Commit, Reset, Free or destruction), so the
// caller's arrays must stay valid and unchanged until then.

struct BvkRing_t
{
    int iRead;
    int iWrite;
    int iSize; // a power of two larger than the capacity
    int iMask;
    float* pfData;
};

class CBuffSrc
{
public:
    CBuffSrc();
    virtual ~CBuffSrc() { Free(); }

    CBuffSrc(const CBuffSrc&) = delete;
    CBuffSrc& operator=(const CBuffSrc&) = delete;

    // Drops any pending frames. False for a negative channel count or capacity; raises
    // std::bad_alloc when memory cannot be had, also for a capacity of 2^30 frames or more. After
    // either failure the FIFO is freed: no ring of the earlier stream stays in use.
    bool Init(int iNumChannels, int iCapacity, int iInitialFill, bool bClear);
    // A ring of the smallest power of two above iMinSize frames; raises std::bad_alloc when that
    // cannot be had (iMinSize negative or 2^30 and more included).
    static int CreateRing(BvkRing_t** ppRing, int iMinSize);

    // False when ppfIn is null or the earlier pending frames do not fit into the rings; those then
    // stay pending and the new frames are not taken.
    bool Write(float** ppfIn, int iNumFrames);
    bool Commit();
    int GetNumFramesAvailable() const;
    bool Peek(float** ppfOut, int iNumFrames) const;
    bool Read(float** ppfOut, int iNumFrames);
    // Consumes without copying; false (and nothing consumed) beyond what is available.
    bool Skip(int iNumFrames);
    int ReadAll(float** ppfOut);
    bool Reset(bool bFree);
    void Free();
    int GetCapacity() const { return m_iCapacity; }
    int GetNumChannels() const { return m_iNumChannels; }

private:
    int RingFill() const;
    void ClearPending();
    void Consume(int iNumFrames);

    int m_iNumChannels = 0;
    int m_iCapacity = 0;
    int m_iPendingReadOffset = 0;
    int m_iNumPending = 0;
    float** m_ppfPending = nullptr;
    BvkRing_t** m_ppRing = nullptr;
};
