/*
 * Implements the CBuffSrc FIFO, with one power-of-two ring per channel, and Write recording the
 * caller's arrays as pending instead of copying them. Readers see the ring's frames first, then
 * the unread tail of the pending arrays. Consume moves the ring read indices first and then the
 * pending offset. Commit copies the unread pending tail into every ring. All channels move in
 * lockstep, so channel 0's ring fill stands for every channel.
 */
#include "BuffSrc.h"

#include "vector/bvkfVector.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

namespace
{
// The largest ring size an int holds.
constexpr int kMaxRingSize = 1 << 30;

// Copies iNumFrames from iStart, splitting at the ring's end. For example, size 8, start 6 and 5
// frames copies indices 6..7, then 0..2. The count must not exceed iSize.
void CopyFromRing(float* pfDst, const BvkRing_t& ring, int iStart, int iNumFrames)
{
    if (iNumFrames <= 0)
        return;
    const int s = iStart & ring.iMask;
    const int iFirst = (s + iNumFrames <= ring.iSize) ? iNumFrames : ring.iSize - s;
    std::memcpy(pfDst, ring.pfData + s, sizeof(float) * static_cast<size_t>(iFirst));
    if (iFirst < iNumFrames)
        std::memcpy(pfDst + iFirst, ring.pfData, sizeof(float) * static_cast<size_t>(iNumFrames - iFirst));
}

// Writes at iWrite, wraps the same way, then moves iWrite on. It never checks for room: Commit
// checks the fill against the capacity before calling it.
void CopyToRing(BvkRing_t& ring, const float* pfSrc, int iNumFrames)
{
    if (iNumFrames <= 0)
        return;
    const int s = ring.iWrite & ring.iMask;
    const int iFirst = (s + iNumFrames <= ring.iSize) ? iNumFrames : ring.iSize - s;
    std::memcpy(ring.pfData + s, pfSrc, sizeof(float) * static_cast<size_t>(iFirst));
    if (iFirst < iNumFrames)
        std::memcpy(ring.pfData, pfSrc + iFirst, sizeof(float) * static_cast<size_t>(iNumFrames - iFirst));
    ring.iWrite = (ring.iWrite + iNumFrames) & ring.iMask;
}
} // namespace

CBuffSrc::CBuffSrc()
{
    bvkfInit(-1);
}

int CBuffSrc::CreateRing(BvkRing_t** ppRing, int iMinSize)
{
    *ppRing = nullptr;
    // Above 2^30 - 1 frames the ring's size would not fit an int; such a ring cannot be had.
    if (iMinSize < 0 || iMinSize >= kMaxRingSize)
        throw std::bad_alloc();
    // Strictly larger than the capacity, so a full ring is never taken for an empty one.
    int iSize = 1;
    // Gives the next power of two strictly above iMinSize: 0 gives 1, 5 gives 8, and 8 gives 16.
    while (iSize <= iMinSize)
        iSize <<= 1;
    // pfData is nulled before the data allocation, so a throw there frees only the struct and
    // rethrows.
    BvkRing_t* pRing = static_cast<BvkRing_t*>(bvkfAlloc(static_cast<int>(sizeof(BvkRing_t)), 8));
    pRing->pfData = nullptr;
    try
    {
        pRing->pfData = bvkfVecAlloc(iSize);
    }
    catch (...)
    {
        bvkfFree(pRing);
        throw;
    }
    pRing->iRead = 0;
    pRing->iWrite = 0;
    pRing->iSize = iSize;
    // Works as a modulus only because iSize is a power of two.
    pRing->iMask = iSize - 1;
    *ppRing = pRing;
    return 0;
}

bool CBuffSrc::Init(int iNumChannels, int iCapacity, int iInitialFill, bool bClear)
{
    // Pending frames belong to the stream being replaced; the caller's arrays may be gone.
    ClearPending();
    if (iNumChannels < 0 || iCapacity < 0)
    {
        // Nothing of the old stream may stay in use after a failed Init.
        Free();
        return false;
    }
    // The rings are rebuilt only when the shape changes or none exist. Otherwise they are kept and
    // only repositioned below.
    if (iNumChannels != m_iNumChannels || iCapacity != m_iCapacity || !m_ppRing)
    {
        Free();
        try
        {
            const std::size_t iPtrBytes = sizeof(void*) * static_cast<std::size_t>(iNumChannels);
            // bvkfAlloc takes an int byte count, so a larger pointer array is reported as
            // bad_alloc.
            if (iPtrBytes > static_cast<std::size_t>(INT_MAX))
                throw std::bad_alloc();
            m_ppfPending = static_cast<float**>(bvkfAlloc(static_cast<int>(iPtrBytes), 8));
            for (int c = 0; c < iNumChannels; ++c)
                m_ppfPending[c] = nullptr;
            m_ppRing = static_cast<BvkRing_t**>(bvkfAlloc(static_cast<int>(iPtrBytes), 8));
            // The channel count is set and every slot nulled before any ring is made, so Free can
            // walk a partly built array after a CreateRing throw.
            m_iNumChannels = iNumChannels;
            for (int c = 0; c < iNumChannels; ++c)
                m_ppRing[c] = nullptr;
            for (int c = 0; c < iNumChannels; ++c)
                CreateRing(&m_ppRing[c], iCapacity);
        }
        catch (...)
        {
            Free();
            throw;
        }
        // Set only once every ring exists, because Free resets it to 0 on the throw path.
        m_iCapacity = iCapacity;
    }
    if (iInitialFill < 0)
        iInitialFill = 0;
    if (iInitialFill > m_iCapacity)
        iInitialFill = m_iCapacity;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        BvkRing_t& ring = *m_ppRing[c];
        if (bClear)
            bvkfVecZero(ring.pfData, ring.iSize);
        ring.iRead = 0;
        // The fill becomes iInitialFill frames from index 0. Without bClear, those frames hold
        // whatever the ring last contained.
        ring.iWrite = iInitialFill & ring.iMask;
    }
    return true;
}

void CBuffSrc::ClearPending()
{
    for (int c = 0; c < m_iNumChannels; ++c)
        if (m_ppfPending)
            m_ppfPending[c] = nullptr;
    m_iNumPending = 0;
    m_iPendingReadOffset = 0;
}

int CBuffSrc::RingFill() const
{
    if (!m_ppRing || m_iNumChannels == 0)
        return 0;
    const BvkRing_t& ring = *m_ppRing[0];
    // Masking handles wrap: with size 8, write 2 and read 6, the fill is (2-6)&7 = 4.
    return (ring.iWrite - ring.iRead) & ring.iMask;
}

bool CBuffSrc::Write(float** ppfIn, int iNumFrames)
{
    if (!ppfIn || iNumFrames < 0 || !m_ppfPending)
        return false;
    // The earlier pending frames must reach the rings before the new arrays replace them.
    if (!Commit())
        return false;
    for (int c = 0; c < m_iNumChannels; ++c)
        m_ppfPending[c] = ppfIn[c];
    m_iNumPending = iNumFrames;
    m_iPendingReadOffset = 0;
    return true;
}

bool CBuffSrc::Commit()
{
    if (m_iNumPending == 0)
    {
        ClearPending();
        return true;
    }
    if (!m_ppRing)
        return false;
    const int iUnread = m_iNumPending - m_iPendingReadOffset;
    // On overflow nothing is copied and the pending frames stay recorded for a later retry.
    if (RingFill() + iUnread > m_iCapacity)
        return false;
    for (int c = 0; c < m_iNumChannels; ++c)
        CopyToRing(*m_ppRing[c], m_ppfPending[c] + m_iPendingReadOffset, iUnread);
    ClearPending();
    return true;
}

int CBuffSrc::GetNumFramesAvailable() const
{
    if (!m_ppRing)
        return 0;
    return RingFill() + m_iNumPending - m_iPendingReadOffset;
}

bool CBuffSrc::Peek(float** ppfOut, int iNumFrames) const
{
    if (!ppfOut || iNumFrames < 0 || iNumFrames > GetNumFramesAvailable())
        return false;
    const int iFill = RingFill();
    // Frames beyond the ring's fill come from the pending arrays, starting at the read offset.
    const int iFromRing = iNumFrames < iFill ? iNumFrames : iFill;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        CopyFromRing(ppfOut[c], *m_ppRing[c], m_ppRing[c]->iRead, iFromRing);
        if (iNumFrames > iFromRing)
            std::memcpy(ppfOut[c] + iFromRing, m_ppfPending[c] + m_iPendingReadOffset,
                        sizeof(float) * static_cast<size_t>(iNumFrames - iFromRing));
    }
    return true;
}

// Does no bounds check: Read and Skip validate the count against the available frames first.
void CBuffSrc::Consume(int iNumFrames)
{
    const int iFill = RingFill();
    const int iFromRing = iNumFrames < iFill ? iNumFrames : iFill;
    for (int c = 0; c < m_iNumChannels; ++c)
        m_ppRing[c]->iRead = (m_ppRing[c]->iRead + iFromRing) & m_ppRing[c]->iMask;
    m_iPendingReadOffset += iNumFrames - iFromRing;
}

bool CBuffSrc::Read(float** ppfOut, int iNumFrames)
{
    if (!Peek(ppfOut, iNumFrames))
        return false;
    Consume(iNumFrames);
    return true;
}

bool CBuffSrc::Skip(int iNumFrames)
{
    if (iNumFrames < 0 || iNumFrames > GetNumFramesAvailable())
        return false;
    Consume(iNumFrames);
    return true;
}

// Drains only the rings; pending frames are neither copied nor consumed.
int CBuffSrc::ReadAll(float** ppfOut)
{
    const int iFill = RingFill();
    if (iFill == 0 || !ppfOut)
        return 0;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        CopyFromRing(ppfOut[c], *m_ppRing[c], m_ppRing[c]->iRead, iFill);
        m_ppRing[c]->iRead = (m_ppRing[c]->iRead + iFill) & m_ppRing[c]->iMask;
    }
    return iFill;
}

bool CBuffSrc::Reset(bool bFree)
{
    // The result is ignored, so frames that did not fit are dropped by the ClearPending that
    // follows.
    Commit();
    // The caller's arrays must never stay referenced past a reset, even when the commit failed.
    ClearPending();
    for (int c = 0; m_ppRing && c < m_iNumChannels; ++c)
    {
        m_ppRing[c]->iRead = 0;
        m_ppRing[c]->iWrite = 0;
        bvkfVecZero(m_ppRing[c]->pfData, m_ppRing[c]->iSize);
    }
    if (bFree)
        Free();
    return true;
}

void CBuffSrc::Free()
{
    // Commits only while rings exist, so pending frames are never copied into freed memory.
    if (m_ppRing)
        Commit();
    ClearPending();
    if (m_ppRing)
    {
        for (int c = 0; c < m_iNumChannels; ++c)
            if (m_ppRing[c])
            {
                bvkfFree(m_ppRing[c]->pfData);
                bvkfFree(m_ppRing[c]);
            }
        bvkfFree(m_ppRing);
    }
    bvkfFree(m_ppfPending);
    m_ppRing = nullptr;
    m_ppfPending = nullptr;
    m_iNumChannels = 0;
    m_iCapacity = 0;
}
