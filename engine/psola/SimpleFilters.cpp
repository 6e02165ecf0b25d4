/*
 * Two first-order filters, each built by Create in memory from bvkfAlloc and released by Destroy,
 * whose class-level operator delete returns that memory to bvkfFree after the virtual destructor
 * runs. Process applies the difference equation to a block, starting from m_fState and storing the
 * block's last sample back, so successive blocks continue one stream.
 */
#include "SimpleFilters.h"

#include "BvkError.h"
#include "vector/bvkfVector.h"

#include <cmath>
#include <new>

CSimpleFIRFilter::CSimpleFIRFilter(float fCoeff) : m_fCoeff(fCoeff), m_fGain(1.0f - std::fabs(fCoeff)) {}

void CSimpleFIRFilter::operator delete(void* p)
{
    bvkfFree(p);
}

int CSimpleFIRFilter::Create(CSimpleFIRFilter*& rp, float fCoeff)
{
    bvkfInit(-1);
    rp = nullptr;
    void* pMem = bvkfAlloc(static_cast<int>(sizeof(CSimpleFIRFilter)), 8);
    if (!pMem)
        return kBvkMemError;
    rp = new (pMem) CSimpleFIRFilter(fCoeff);
    return kBvkNoError;
}

int CSimpleFIRFilter::Destroy(CSimpleFIRFilter* p)
{
    delete p;
    return kBvkNoError;
}

int CSimpleFIRFilter::Process(const float* pfIn, float* pfOut, int iNumFrames)
{
    float fState = m_fState;
    for (int i = 0; i < iNumFrames; ++i)
    {
        const float x = pfIn[i];
        // Each input is read before its output is written, so pfIn may equal pfOut. With a = 0.5
        // the gain is 0.5, so a steady input of 1 gives 0.5 + 0.5 = 1.
        pfOut[i] = m_fCoeff * fState + m_fGain * x;
        fState = x;
    }
    m_fState = fState;
    return kBvkNoError;
}

CSimpleIIRFilter::CSimpleIIRFilter(float fCoeff) : m_fCoeff(-fCoeff), m_fGain(1.0f + fCoeff) {}

void CSimpleIIRFilter::operator delete(void* p)
{
    bvkfFree(p);
}

int CSimpleIIRFilter::Create(CSimpleIIRFilter*& rp, float fCoeff)
{
    bvkfInit(-1);
    rp = nullptr;
    void* pMem = bvkfAlloc(static_cast<int>(sizeof(CSimpleIIRFilter)), 8);
    if (!pMem)
        return kBvkMemError;
    rp = new (pMem) CSimpleIIRFilter(fCoeff);
    return kBvkNoError;
}

int CSimpleIIRFilter::Destroy(CSimpleIIRFilter* p)
{
    delete p;
    return kBvkNoError;
}

int CSimpleIIRFilter::Process(const float* pfIn, float* pfOut, int iNumFrames)
{
    float fState = m_fState;
    for (int i = 0; i < iNumFrames; ++i)
    {
        // The tiny offset keeps the recursion out of denormals once the input falls silent.
        fState = m_fCoeff * fState + m_fGain * pfIn[i] + 1e-24f;
        pfOut[i] = fState;
    }
    m_fState = fState;
    return kBvkNoError;
}
