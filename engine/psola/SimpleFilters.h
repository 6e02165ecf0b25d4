#pragma once

// Two first-order single-channel filters, each defined by one coefficient a:
// CSimpleFIRFilter: y[n] = (1 - |a|) x[n] + a x[n-1]; with a = -0.5 a first difference that removes DC.
// CSimpleIIRFilter: y[n] = -a y[n-1] + (1 + a) x[n]; with a = -0.9 a one-pole low-pass, unit gain at DC.
// The state carries over between calls; output may overwrite input.

class CSimpleFIRFilter
{
public:
    // 0, or 1000001 when no object was obtained; allocation failure raises std::bad_alloc.
    static int Create(CSimpleFIRFilter*& rp, float fCoeff);
    static int Destroy(CSimpleFIRFilter* p);

    virtual ~CSimpleFIRFilter() {}

    int Process(const float* pfIn, float* pfOut, int iNumFrames);

private:
    explicit CSimpleFIRFilter(float fCoeff);
    static void operator delete(void* p);

    float m_fState = 0.0f; // previous input sample
    float m_fCoeff;
    float m_fGain;
};

class CSimpleIIRFilter
{
public:
    static int Create(CSimpleIIRFilter*& rp, float fCoeff);
    static int Destroy(CSimpleIIRFilter* p);

    virtual ~CSimpleIIRFilter() {}

    int Process(const float* pfIn, float* pfOut, int iNumFrames);

private:
    explicit CSimpleIIRFilter(float fCoeff);
    static void operator delete(void* p);

    float m_fState = 0.0f; // previous output sample
    float m_fCoeff;        // -a
    float m_fGain;         // 1 + a
};
