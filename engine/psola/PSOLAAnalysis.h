#pragma once

// PSOLA analysis: mixes the input channels to one stream and places one pitch mark per period.
// The next mark is expected one period after the previous one; its exact place comes from a
// cross-correlation of the waveform with itself. Each committed segment records its mean square,
// a transient strength from two filtered peak envelopes, a voicing value and the period. The
// enhanced form runs a pitch tracker alongside, sizes the correlation window from the tracked
// period and moves voiced marks onto the waveform's peaks.

#include <cstddef>
#include <cstdint>

class CPitchMarksIf;
class CbvkfCcf_If;
class CSimpleFIRFilter;
class CSimpleIIRFilter;

namespace bvkSPAdapter
{
// Cross-correlation with lag 0 at the middle of a result of m_iLength values.
class CKKF
{
public:
    CKKF() = default;
    virtual ~CKKF();
    static void* operator new(std::size_t n);
    static void operator delete(void* p);
    // 0, or the correlation's error code; allocation failure raises std::bad_alloc.
    virtual int Init(int iLength);
    // Result index m_iLength / 2 + lag holds m_iLength * sum_j A[j + lag] B[j]. Inputs longer than
    // half the length are cut so that nothing lands outside the result.
    int Process(const float* pfA, const float* pfB, int iLenA, int iLenB);

    int GetLength() const { return m_iLength; }
    const float* GetResult() const { return m_pfResult; }

private:
    int m_iLength = 0;
    CbvkfCcf_If* m_pCcf = nullptr;
    float* m_pfBufA = nullptr;
    float* m_pfBufB = nullptr;
    float* m_pfResult = nullptr;
};
} // namespace bvkSPAdapter

class CPSOLAAnalysisIf
{
public:
    // iVariant 1 builds the analysis below, any other value the real-time variant
    // (PSOLAAnalysisRT.h), which uses only the store, the channel count and the rate.
    // 5000003 for a null store or a rate of 512000 or more; 1000001 when Init fails (rp null).
    static int Create(CPSOLAAnalysisIf*& rp, CPitchMarksIf* pMarks, int iSize, int iNumChannels,
                      bool bEnhanced, int iVariant, int iMaxFrames, float fSampleRate);
    static int Destroy(CPSOLAAnalysisIf* p);

    virtual ~CPSOLAAnalysisIf() {}

    virtual int Reset() = 0;
    virtual int Analyse(float** ppfIn, int iNumFrames) = 0;
    virtual int SkipBlock() = 0;
    // End of input: pads with zeros, places the remaining marks and closes the list with a mark
    // at the end of the input.
    virtual int Finish() = 0;
    virtual int GetNumFreeFrames() = 0;

    virtual int Init() = 0;
};

class CPSOLAAnalysisEnhIf : public CPSOLAAnalysisIf
{
};
