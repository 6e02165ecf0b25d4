#pragma once

// A channels-by-frames block of engine memory: one array per channel, read and written directly.

#include "vector/bvkfVector.h"

#include <climits>
#include <cstddef>
#include <new>

template <typename T> class CTBuffer
{
public:
    CTBuffer() { bvkfInit(-1); }
    virtual ~CTBuffer() { Release(); }

    CTBuffer(const CTBuffer&) = delete;
    CTBuffer& operator=(const CTBuffer&) = delete;

    // Always allocates anew, also for the same size. Raises std::bad_alloc on failure, and for
    // sizes beyond what the allocator's int byte counts hold, leaving the buffer empty.
    void SetSize(int iNumChannels, int iNumFrames, bool bZero)
    {
        Release();
        if (iNumChannels < 0)
            iNumChannels = 0;
        if (iNumFrames < 0)
            iNumFrames = 0;
        // Sizes in size_t: channels x pointer and frames x element can pass INT_MAX.
        const std::size_t iPtrBytes = sizeof(T*) * static_cast<std::size_t>(iNumChannels);
        // Element arrays come from the vector allocator, sized in floats.
        const std::size_t iFloats = (sizeof(T) * static_cast<std::size_t>(iNumFrames) + 3) / 4;
        if (iPtrBytes > static_cast<std::size_t>(INT_MAX) || iFloats > static_cast<std::size_t>(INT_MAX / 4))
            throw std::bad_alloc();
        m_ppT = static_cast<T**>(bvkfAlloc(static_cast<int>(iPtrBytes), 8));
        for (int c = 0; c < iNumChannels; ++c)
            m_ppT[c] = nullptr;
        m_iNumChannels = iNumChannels;
        try
        {
            m_ppTWork = static_cast<T**>(bvkfAlloc(static_cast<int>(iPtrBytes), 8));
            for (int c = 0; c < iNumChannels; ++c)
            {
                m_ppT[c] = reinterpret_cast<T*>(bvkfVecAlloc(static_cast<int>(iFloats)));
                if (bZero)
                    for (int i = 0; i < iNumFrames; ++i)
                        m_ppT[c][i] = T();
            }
        }
        catch (...)
        {
            Release();
            throw;
        }
        m_iNumFrames = iNumFrames;
    }

    T** m_ppT = nullptr;
    T** m_ppTWork = nullptr;
    int m_iNumChannels = 0;
    int m_iNumFrames = 0;

private:
    void Release()
    {
        if (m_ppT)
        {
            for (int c = 0; c < m_iNumChannels; ++c)
                bvkfFree(m_ppT[c]);
            bvkfFree(m_ppT);
        }
        bvkfFree(m_ppTWork);
        m_ppT = nullptr;
        m_ppTWork = nullptr;
        m_iNumChannels = 0;
        m_iNumFrames = 0;
    }
};
