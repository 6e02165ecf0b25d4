#include "PSOLAAnalysis.h"

#include "BvkError.h"
#include "PSOLAAnalysisRT.h"
#include "PitchMarks.h"
#include "PitchTrack.h"
#include "SimpleFilters.h"
#include "vector/bvkfCcf.h"
#include "vector/bvkfVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace bvkSPAdapter
{
void* CKKF::operator new(size_t n)
{
    return bvkfAlloc(static_cast<int>(n), 8);
}
void CKKF::operator delete(void* p)
{
    bvkfFree(p);
}

CKKF::~CKKF()
{
    if (m_pCcf)
        CbvkfCcf_If::Destroy(m_pCcf);
    bvkfVecFree(&m_pfBufA);
    bvkfVecFree(&m_pfBufB);
    bvkfVecFree(&m_pfResult);
}

int CKKF::Init(int iLength)
{
    m_iLength = iLength;
    if (const int iErr = CbvkfCcf_If::Create(m_pCcf, iLength / 2, 0))
        return iErr;
    m_pfBufA = bvkfVecAlloc(iLength);
    m_pfBufB = bvkfVecAlloc(iLength);
    m_pfResult = bvkfVecAlloc(iLength);
    bvkfVecZero(m_pfResult, iLength);
    return kBvkNoError;
}

int CKKF::Process(const float* pfA, const float* pfB, int iLenA, int iLenB)
{
    const int L = m_iLength;
    const int iHalf = L / 2;
    // Lags -(LB - 1) .. LA - 1 around the middle must fit: both inputs at most half the length.
    iLenA = std::max(0, std::min(iLenA, iHalf));
    iLenB = std::max(0, std::min(iLenB, iHalf));
    bvkfVecZero(m_pfBufA, L);
    bvkfVecZero(m_pfBufB, L);
    bvkfVecZero(m_pfResult, L);
    if (iLenA == 0 || iLenB == 0)
        return kBvkNoError;
    std::memcpy(m_pfBufA, pfA, sizeof(float) * static_cast<size_t>(iLenA));
    std::memcpy(m_pfBufB, pfB, sizeof(float) * static_cast<size_t>(iLenB));
    const int iMin = std::min(iLenA, iLenB);
    // Lag 0 comes at offset iMin - 1 of the correlation's output: start it so that lag 0 lands on
    // the middle. The output spans iLenA + iLenB - 1 <= L - 1 values from iHalf - iMin + 1 >= 1.
    float* pfOut = m_pfResult + (iHalf - iMin + 1);
    const int aiLength[2] = {iLenA, iLenB};
    m_pCcf->Process(pfOut, m_pfBufA, m_pfBufB, aiLength);
    bvkfVecMulScalar(m_pfResult, L, static_cast<float>(L));
    return kBvkNoError;
}
} // namespace bvkSPAdapter

namespace
{
struct SizeBand_t
{
    int iRateFactor, iSkip, iPad, iBuffer, iMinPeriodEnh, iMinPeriodPlain, iBase;
};

SizeBand_t BandForRate(float fRate)
{
    if (fRate < 32000.0f)
        return {1, 512, 4096, 16384, 16, 64, 256};
    if (fRate < 64000.0f)
        return {1, 1024, 8192, 32768, 32, 128, 512};
    if (fRate < 128000.0f)
        return {2, 2048, 16384, 65536, 64, 256, 1024};
    if (fRate < 256000.0f)
        return {4, 4096, 32768, 131072, 128, 512, 2048};
    return {8, 8192, 65536, 262144, 256, 1024, 4096};
}

// tanh of the relative rise of a peak envelope, in double as the detector is tuned for.
float RiseStrength(float p, float q)
{
    const double dp = p, dq = q;
    return static_cast<float>(
        std::tanh(((dp - dq) * (dp + 1e-31) / (dq + 1e-31) + 1e-31) / ((dp + dq) + 1e-31)));
}
} // namespace

class CPSOLAAnalysis : public CPSOLAAnalysisEnhIf
{
public:
    CPSOLAAnalysis(CPitchMarksIf* pMarks, int iSize, int iNumChannels, bool bEnhanced, int iMaxFrames,
                   float fSampleRate);
    ~CPSOLAAnalysis() override;
    static void operator delete(void* p) { bvkfFree(p); }

    int Init() override;
    int Reset() override;
    int Analyse(float** ppfIn, int iNumFrames) override;
    int SkipBlock() override;
    int Finish() override;
    int GetNumFreeFrames() override { return m_iBufferSize - m_iNumBuffered; }

private:
    void SetWindow(int iWindow);
    int SearchLag();
    void DropMono(int n);
    void Commit(float fVoicing, float fPeakWidth);
    // Runs the tracker up to the mark being placed; false when it needs more input first.
    bool UpdatePitch(bool bCallBroughtInput);
    void SelectCorrelator();
    int MoveOntoPeak(int iLag);

    CPitchMarksIf* m_pMarks;
    bvkSPAdapter::CKKF* m_pCorrelator = nullptr;
    bvkSPAdapter::CKKF* m_apCorrelators[5] = {};
    CSimpleIIRFilter* m_pLowPassFilter = nullptr;
    CSimpleFIRFilter* m_pHighPassFilter = nullptr;
    int m_iBlockSize = 0;
    int m_iBufferSize = 0;
    int m_iWindow = 0, m_iHalfWindow = 0, m_iQuarterWindow = 0;
    int m_iSearchRange = 0;
    int m_aiInitialSizes[4] = {};
    int m_iNumChannels;
    int64_t m_iLastMarkPos = 0;
    int64_t m_iNewMarkPos = 0;
    int m_iNumBuffered = 0;
    int m_iExpectedLag = 0;
    int m_iMinPeriod = 0;
    int m_iPrevSegment = 0;
    int m_iPadSize = 0;
    int m_iSkipSize = 0;
    int m_iSegment = 0;
    int m_iCorrelatorLength = 0;
    float* m_pfMono = nullptr;
    int m_iMonoAlloc = 0; // floats allocated: the buffer plus room for the search to read zeros
    float* m_pfFiltered = nullptr;
    float m_fPeakHigh = 0.0f, m_fPeakLow = 0.0f, m_fPrevPeakHigh = 0.0f, m_fPrevPeakLow = 0.0f;
    float m_fPeriod = 0.0f;
    float m_fSampleRate;
    float m_fInitialPeriod = 0.0f;
    bool m_bTransient = false, m_bPrevTransient = false;
    bool m_bEnhanced;
    int m_iNumPitchBuffered = 0;
    int64_t m_iPitchPos = 0; // absolute frame up to which the tracker has taken input
    int m_iPitchFramesNeeded = 0;
    float* m_pfPitchInput = nullptr;
    CPitchTrack* m_pPitchTrack = nullptr;
    BvkPitchResult_t m_PitchResult = {};
    // The smallest analysis size searches shifts up to half its window instead of a quarter, so
    // that low voices (periods above a quarter window) still get period-synchronous marks, and
    // none shorter than the closest spacing a mark may have (see SearchLag).
    bool m_bWideSearch = false;
};

CPSOLAAnalysis::CPSOLAAnalysis(CPitchMarksIf* pMarks, int iSize, int iNumChannels, bool bEnhanced,
                               int iMaxFrames, float fSampleRate)
    : m_pMarks(pMarks), m_iNumChannels(iNumChannels), m_fSampleRate(fSampleRate), m_bEnhanced(bEnhanced)
{
    bvkfInit(-1);
    const SizeBand_t band = BandForRate(fSampleRate);
    m_iSkipSize = band.iSkip;
    m_iPadSize = band.iPad;
    m_iBufferSize = iMaxFrames > 0 ? iMaxFrames : band.iBuffer;
    m_iMinPeriod = bEnhanced ? band.iMinPeriodEnh : band.iMinPeriodPlain;
    int iWindow = 0;
    if (iSize > 0)
    {
        m_iBlockSize = iSize * band.iRateFactor;
        iWindow = m_iBlockSize;
        const int iQuarter = m_iBlockSize / 4;
        m_iSearchRange = iSize < 512 ? iQuarter / 2 : (iSize < 1024 ? iQuarter / 4 : iQuarter);
    }
    else if (iSize == 0)
    {
        m_iBlockSize = band.iBase + band.iBase / 2;
        iWindow = m_iBlockSize;
        m_iSearchRange = iWindow / 2;
        m_iMinPeriod = m_iBlockSize;
        m_bEnhanced = false;
        m_bWideSearch = true;
    }
    else
    {
        m_iBlockSize = band.iBase;
        m_iSkipSize = band.iBase / 2;
        iWindow = m_iBlockSize;
        m_iSearchRange = iWindow / 2;
        m_iMinPeriod = m_iBlockSize / 4;
        m_bEnhanced = false;
    }
    SetWindow(iWindow);
    m_aiInitialSizes[0] = m_iWindow;
    m_aiInitialSizes[1] = m_iHalfWindow;
    m_aiInitialSizes[2] = m_iQuarterWindow;
    m_aiInitialSizes[3] = m_iSearchRange;
    m_iPrevSegment = m_iHalfWindow;
    m_fInitialPeriod = static_cast<float>(m_iPadSize / (2 * m_iBlockSize));
    m_fPeriod = m_fInitialPeriod;
    // The padding of Finish must fit as well.
    m_iBufferSize = std::max(m_iBufferSize, m_iPadSize);
    if (m_pMarks->GetNumMarks() == 0)
        m_pMarks->AddMark(0, 0.0f, 0.0f, 0.0f, 0.0f);
}

CPSOLAAnalysis::~CPSOLAAnalysis()
{
    delete m_pCorrelator;
    for (bvkSPAdapter::CKKF*& p : m_apCorrelators)
        if (p != m_pCorrelator)
            delete p;
    CSimpleIIRFilter::Destroy(m_pLowPassFilter);
    CSimpleFIRFilter::Destroy(m_pHighPassFilter);
    bvkfVecFree(&m_pfMono);
    bvkfVecFree(&m_pfFiltered);
    bvkfVecFree(&m_pfPitchInput);
    if (m_pPitchTrack)
        CPitchTrack::Destroy(m_pPitchTrack);
}

void CPSOLAAnalysis::SetWindow(int iWindow)
{
    m_iWindow = iWindow;
    m_iHalfWindow = iWindow / 2;
    m_iQuarterWindow = iWindow / 4;
}

int CPSOLAAnalysis::Init()
{
    // Windows never exceed twice the block (the minimum period is at most the block); the
    // correlator is twice the largest window, so every lag of the search has its own slot.
    const int iMaxWindow = std::min(2 * m_iBlockSize, std::max(m_iBlockSize, 2 * m_iMinPeriod));
    m_iCorrelatorLength = 2 * iMaxWindow;
    // The search reads 3W/2 samples, beyond what is buffered: the zeros it finds there live in
    // this extra room.
    m_iMonoAlloc = m_iBufferSize + 3 * iMaxWindow;
    m_pfMono = bvkfVecAlloc(m_iMonoAlloc);
    bvkfVecZero(m_pfMono, m_iMonoAlloc);
    m_pfFiltered = bvkfVecAlloc(4 * m_iBlockSize);
    bvkfVecZero(m_pfFiltered, 4 * m_iBlockSize);
    if (!m_bEnhanced)
    {
        m_pCorrelator = new bvkSPAdapter::CKKF();
        if (m_pCorrelator->Init(m_iCorrelatorLength) != kBvkNoError)
            return kBvkMemError;
    }
    else
    {
        if (CPitchTrack::Create(m_pPitchTrack, static_cast<int>(m_fSampleRate), 1, CPitchTrack::kModeFine) !=
            kBvkNoError)
            return kBvkMemError;
        m_pfPitchInput = bvkfVecAlloc(m_iBufferSize);
        bvkfVecZero(m_pfPitchInput, m_iBufferSize);
        const int aiLengths[5] = {m_iBlockSize / 4, m_iBlockSize / 2, m_iBlockSize, 2 * m_iBlockSize,
                                  4 * m_iBlockSize};
        for (int i = 0; i < 5; ++i)
        {
            m_apCorrelators[i] = new bvkSPAdapter::CKKF();
            if (m_apCorrelators[i]->Init(aiLengths[i]) != kBvkNoError)
                return kBvkMemError;
        }
        m_pCorrelator = m_apCorrelators[2];
    }
    if (CSimpleFIRFilter::Create(m_pHighPassFilter, -0.5f) != kBvkNoError)
        return kBvkMemError;
    if (CSimpleIIRFilter::Create(m_pLowPassFilter, -0.9f) != kBvkNoError)
        return kBvkMemError;
    return kBvkNoError;
}

int CPSOLAAnalysis::Reset()
{
    m_iNumBuffered = 0;
    m_iLastMarkPos = 0;
    m_iNewMarkPos = 0;
    m_iExpectedLag = 0;
    m_iSegment = 0;
    SetWindow(m_aiInitialSizes[0]);
    m_iSearchRange = m_aiInitialSizes[3];
    m_iPrevSegment = m_aiInitialSizes[1];
    m_fPeriod = m_fInitialPeriod;
    m_fPeakHigh = m_fPeakLow = m_fPrevPeakHigh = m_fPrevPeakLow = 0.0f;
    m_bTransient = m_bPrevTransient = false;
    m_iNumPitchBuffered = 0;
    m_iPitchPos = 0;
    m_PitchResult = {};
    if (m_pPitchTrack)
        m_pPitchTrack->Reset();
    m_pMarks->KeepLast(0);
    m_pMarks->AddMark(0, 0.0f, 0.0f, 0.0f, 0.0f);
    return kBvkNoError;
}

int CPSOLAAnalysis::SkipBlock()
{
    m_iLastMarkPos += m_iSkipSize;
    m_pMarks->AddMark(m_iLastMarkPos, 0.0f, 0.0f, 0.0f, 0.0f);
    return kBvkNoError;
}

void CPSOLAAnalysis::DropMono(int n)
{
    n = std::max(0, std::min(n, m_iNumBuffered));
    std::memmove(m_pfMono, m_pfMono + n, sizeof(float) * static_cast<size_t>(m_iNumBuffered - n));
    m_iNumBuffered -= n;
}

int CPSOLAAnalysis::SearchLag()
{
    const int W = m_iWindow;
    float fMax = 0.0f;
    int iMaxIdx = 0;
    bvkfVecMaxIdx(m_pfMono, &fMax, &iMaxIdx, W); // max of the values: check both signs below
    float fMin = 0.0f;
    int iMinIdx = 0;
    bvkfVecMinIdx(m_pfMono, &fMin, &iMinIdx, W);
    if (std::max(std::fabs(fMax), std::fabs(fMin)) < 1e-24f)
    {
        // Silence. The smallest size's window spans twice its block, so half a window would put
        // a whole block between silent marks and blur the next onset by as much: step by the
        // shortest segment instead.
        return m_bWideSearch ? W / 2 - m_iMinPeriod / 4 : 0;
    }

    // The second window reaches W/2 past the first: what is not buffered yet reads as zeros.
    const int iReach = W / 2 + W;
    if (m_iNumBuffered < iReach)
        std::memset(m_pfMono + m_iNumBuffered, 0,
                    sizeof(float) * static_cast<size_t>(iReach - m_iNumBuffered));
    const int h = W / 2;
    if (m_bWideSearch)
    {
        // The segment after the last mark against itself shifted by m = W/2 - lag: the period is
        // measured where the mark goes, not a window further on.
        m_pCorrelator->Process(m_pfMono, m_pfMono, W, h);
    }
    else
    {
        m_pCorrelator->Process(m_pfMono, m_pfMono + h, W, W);
    }

    const float* r = m_pCorrelator->GetResult();
    const int L = m_pCorrelator->GetLength();
    const int c = L / 2, e = m_iExpectedLag, R = m_iSearchRange;
    int lo = c + e - R, hi;
    if (lo < c - (h - 1))
    {
        lo = c - (h - 1) - 1;
        hi = c - (h - 1) + 2 * R - 1;
    }
    else
    {
        hi = c + e + R;
        if (hi > c + h - 1)
        {
            hi = c + h - 2;
            lo = hi - 2 * R;
        }
    }
    if (m_bWideSearch)
    {
        // Shifts closer than the shortest segment would only be replaced by the previous
        // segment's length, which is no period at all under vibrato. A voice whose period is that
        // short finds its mark a whole number of periods on instead: the best shift among those
        // allowed is a multiple of the period.
        hi = std::min(hi, c + h - m_iMinPeriod / 4);
    }
    lo = std::max(lo, 0);
    hi = std::min(hi, L - 1);
    int iBest = -1;
    double dBest = 0.0;
    for (int k = lo; k <= hi; ++k)
    {
        // Wide search: the value of lag k - c sits at shift h - (k - c).
        const int iAt = m_bWideSearch ? std::min(L - 1, std::max(0, c + h - (k - c))) : k;
        const double v = std::floor(static_cast<double>(r[iAt]) * 10000.0);
        if (v > dBest)
        {
            dBest = v;
            iBest = k;
        }
    }
    return iBest >= 0 ? iBest - c : e;
}

void CPSOLAAnalysis::Commit(float fVoicing, float fPeakWidth)
{
    const int n = m_iSegment;
    // Peak magnitudes of the continuously filtered segment (in pieces of the filter array).
    float fPeakHigh = 0.0f, fPeakLow = 0.0f;
    double dSumSq = 0.0;
    const int iChunk = 4 * m_iBlockSize;
    for (int i0 = 0; i0 < n; i0 += iChunk)
    {
        const int m = std::min(iChunk, n - i0);
        const float* x = m_pfMono + i0;
        m_pHighPassFilter->Process(x, m_pfFiltered, m);
        for (int i = 0; i < m; ++i)
            fPeakHigh = std::max(fPeakHigh, std::fabs(m_pfFiltered[i]));
        m_pLowPassFilter->Process(x, m_pfFiltered, m);
        for (int i = 0; i < m; ++i)
        {
            fPeakLow = std::max(fPeakLow, std::fabs(m_pfFiltered[i]));
            dSumSq += static_cast<double>(x[i]) * x[i];
        }
    }
    const bool bQuiet = m_bTransient || m_bPrevTransient; // no new transient right after one
    m_fPeakHigh = fPeakHigh;
    float tH = 0.0f;
    if (m_fPeakHigh > m_fPrevPeakHigh && m_fPeakHigh > 0.01f && !bQuiet)
        tH = RiseStrength(m_fPeakHigh, m_fPrevPeakHigh);
    m_fPrevPeakHigh = m_fPeakHigh;
    m_fPeakLow = fPeakLow;
    float tL = 0.0f;
    if (m_fPeakLow > m_fPrevPeakLow && m_fPeakLow > 0.1f && !bQuiet)
        tL = RiseStrength(m_fPeakLow, m_fPrevPeakLow);
    m_fPrevPeakLow = m_fPeakLow;
    if (!m_bEnhanced && m_fPeakLow < 0.02f)
        fVoicing = 0.0f;
    const float fTransient = std::max(tH, tL);
    const float fMeanSquare = n > 0 ? static_cast<float>(dSumSq / n) : 0.0f;
    DropMono(n);
    m_iLastMarkPos = m_iNewMarkPos;
    m_pMarks->AddMarkWithPeriod(m_iNewMarkPos, fVoicing, fMeanSquare, fTransient, fPeakWidth,
                                static_cast<float>(m_iHalfWindow - m_iExpectedLag));
    m_iPrevSegment = m_iSegment;
    m_bPrevTransient = m_bTransient;
    m_bTransient = fTransient > 0.7f;
}

int CPSOLAAnalysis::Analyse(float** ppfIn, int iNumFrames)
{
    if (ppfIn && iNumFrames > 0)
    {
        // The caller sizes the buffer from its largest input; frames beyond it are not taken.
        iNumFrames = std::min(iNumFrames, m_iBufferSize - m_iNumBuffered);
        float* pfMix = m_pfMono + m_iNumBuffered;
        std::memcpy(pfMix, ppfIn[0], sizeof(float) * static_cast<size_t>(iNumFrames));
        for (int c = 1; c < m_iNumChannels; ++c)
            bvkfVecAdd(pfMix, ppfIn[c], iNumFrames);
        // Non-finite samples would stay in the filters' state for good: silence them (huge ones
        // are held to a level whose squares still sum).
        for (int i = 0; i < iNumFrames; ++i)
        {
            const float v = pfMix[i];
            pfMix[i] =
                std::fabs(v) <= 1.0e15f ? v : (std::fabs(v) <= 3.0e38f ? std::copysign(1.0e15f, v) : 0.0f);
        }
        if (m_bEnhanced)
        {
            const int n = std::min(iNumFrames, m_iBufferSize - m_iNumPitchBuffered);
            std::memcpy(m_pfPitchInput + m_iNumPitchBuffered, pfMix, sizeof(float) * static_cast<size_t>(n));
            m_iNumPitchBuffered += n;
        }
        m_iNumBuffered += iNumFrames;
    }
    const bool bCallBroughtInput = ppfIn && iNumFrames > 0;

    while (m_iNumBuffered >= 2 * m_iBlockSize)
    {
        float fVoicing = 12.0f;
        float fPeakWidth = 0.0f;
        if (m_bEnhanced)
        {
            if (!UpdatePitch(bCallBroughtInput))
                return kBvkNoError;
            fVoicing = m_PitchResult.fVoicingDb;
            fPeakWidth = m_PitchResult.fPeakWidth;
        }

        const int P = static_cast<int>(m_fPeriod);
        if (P > 0 && P < 2 * m_iMinPeriod)
        {
            SetWindow(std::max(std::min(2 * P, 2 * m_iBlockSize), 2 * m_iMinPeriod));
            m_iSearchRange =
                std::min(std::max(static_cast<int>(m_fPeriod * 0.0625f), m_iMinPeriod / 4), m_iQuarterWindow);
            if (m_bWideSearch)
                m_iSearchRange = m_iQuarterWindow;
            m_iExpectedLag = m_iHalfWindow - P;
        }
        if (m_iNumBuffered < m_iWindow)
            return kBvkNoError;
        // The search's second window reaches half a window past the first: wait until it is
        // buffered, so that the marks do not depend on how the input was cut (at the end of the
        // input the padding provides it).
        if (!m_bWideSearch && m_iNumBuffered < m_iWindow + m_iHalfWindow && bCallBroughtInput)
            return kBvkNoError;

        m_iNewMarkPos = m_iLastMarkPos + m_iHalfWindow;
        if (m_bEnhanced)
            SelectCorrelator();
        int iLag = SearchLag();
        m_iExpectedLag = iLag;
        if (m_bEnhanced && fVoicing != 0.0f)
            iLag = MoveOntoPeak(iLag);
        m_iNewMarkPos -= iLag;
        m_iSegment = static_cast<int>(m_iNewMarkPos - m_iLastMarkPos);

        if (m_iNewMarkPos - m_pMarks->GetLastPosition() < m_iMinPeriod / 4 || m_iSegment < 1)
        {
            if (m_bEnhanced)
            {
                // No mark this close to the last one: move on by the segment.
                m_iSegment = std::max(1, m_iSegment);
                m_iPrevSegment = m_iSegment;
                m_iLastMarkPos = m_iLastMarkPos + m_iSegment;
                DropMono(m_iSegment);
                continue;
            }
            m_iNewMarkPos = m_iLastMarkPos + m_iPrevSegment;
            m_iSegment = m_iPrevSegment;
            if (m_iBlockSize >= 1024)
            {
                SetWindow(m_iBlockSize);
                m_iSearchRange = m_iHalfWindow;
                m_iExpectedLag = m_iHalfWindow - m_iPrevSegment;
            }
        }
        if (m_iNumBuffered < m_iSegment)
            return kBvkNoError;
        Commit(fVoicing, fPeakWidth);
    }
    return kBvkNoError;
}

bool CPSOLAAnalysis::UpdatePitch(bool bCallBroughtInput)
{
    const int64_t iAhead = std::max(m_iBlockSize, m_iWindow);
    if (m_iPitchPos > iAhead + m_iLastMarkPos)
        return true;
    int n = m_pPitchTrack->GetInputFramesNeeded();
    while (m_iNumPitchBuffered > n + m_iBlockSize)
    {
        // The tracker overwrites what it is given; those frames are dropped next anyway.
        m_pPitchTrack->Process(m_pfPitchInput, n, &m_PitchResult);
        float p = -1.0f;
        int T = -1;
        if (m_PitchResult.fF0 > 0.0f)
        {
            p = std::min(m_fSampleRate / m_PitchResult.fF0, 2.0f * m_iBlockSize);
            if (p <= 0.0f)
                p = -1.0f;
            else
                T = static_cast<int>(std::floor(p + 0.5f));
        }
        m_fPeriod = p;
        m_iPitchPos += n;
        m_iNumPitchBuffered -= n;
        std::memmove(m_pfPitchInput, m_pfPitchInput + n,
                     sizeof(float) * static_cast<size_t>(m_iNumPitchBuffered));
        n = m_pPitchTrack->GetInputFramesNeeded();
        if (T < 1)
        {
            // Unvoiced: short windows.
            m_iWindow = m_iBlockSize / 4;
            m_iHalfWindow = m_iBlockSize / 8;
            m_iQuarterWindow = m_iBlockSize / 16;
            if (m_iSearchRange > m_iBlockSize / 16)
                m_iSearchRange = m_iBlockSize / 32;
        }
        else
        {
            const int P = static_cast<int>(p);
            SetWindow(std::max(std::min(2 * P, 2 * m_iBlockSize), 2 * m_iMinPeriod));
            const float fShare = m_PitchResult.fVoicingDb != 0.0f ? 0.0625f : 0.125f;
            m_iSearchRange =
                std::min(std::max(static_cast<int>(p * fShare), m_iMinPeriod / 4), m_iQuarterWindow);
            m_iExpectedLag = m_iHalfWindow - std::min(P, m_iHalfWindow);
        }
        if (m_iPitchPos > std::max(m_iBlockSize, m_iWindow) + m_iLastMarkPos)
            return true;
    }
    // The pitch input ran short: wait for more when there will be more.
    return !bCallBroughtInput;
}

void CPSOLAAnalysis::SelectCorrelator()
{
    const int W = m_iWindow, B = m_iBlockSize;
    const int iIdx = W <= B / 8 ? 0 : (W <= B / 4 ? 1 : (W <= B / 2 ? 2 : (W <= B ? 3 : 4)));
    m_pCorrelator = m_apCorrelators[iIdx];
}

int CPSOLAAnalysis::MoveOntoPeak(int iLag)
{
    // Voiced marks sit on the largest sample near the correlation's choice; it is approached two
    // frames at a time when further than four frames away, so that the marks' spacing stays smooth.
    // A choice that lies nowhere near a peak (under half its height) goes onto it at once: two
    // frames per period cannot catch up with a low voice's period drifting under vibrato, and the
    // marks would stay a quarter period off the peaks for the whole vowel.
    const int h = m_iHalfWindow;
    const int d = h - iLag;
    if (d <= 4 * m_iMinPeriod)
        return iLag;
    const int b = d;
    const float fHere = m_pfMono[b] * m_pfMono[b];
    float fBest = 1.25f * fHere;
    int m = 0;
    for (int o = -d / 2; o < d / 2; ++o)
    {
        const float x = m_pfMono[std::max(b + o, 1)];
        if (x * x > fBest)
        {
            fBest = x * x;
            m = o;
        }
    }
    int iNew;
    if (4.0f * fHere >= fBest && m <= -5)
        iNew = iLag + 2;
    else if (4.0f * fHere >= fBest && m >= 5)
        iNew = iLag - 2;
    else
        iNew = h - std::max(b + m, 1);
    return std::abs(iNew) < h ? iNew : iLag;
}

int CPSOLAAnalysis::Finish()
{
    const int64_t iEnd = m_iNumBuffered + m_iLastMarkPos;
    while (m_pMarks->GetLastPosition() < iEnd)
    {
        const int n = m_iPadSize - m_iNumBuffered;
        if (n <= 0)
            break;
        std::memset(m_pfMono + m_iNumBuffered, 0, sizeof(float) * static_cast<size_t>(n));
        m_iNumBuffered += n;
        Analyse(nullptr, 0);
    }
    while (m_pMarks->GetNumMarks() > 0 && m_pMarks->GetLastPosition() >= iEnd)
        m_pMarks->DropLastMark();
    m_pMarks->AddMark(iEnd, 0.0f, 0.0f, 0.0f, 0.0f);
    return kBvkNoError;
}

int CPSOLAAnalysisIf::Create(CPSOLAAnalysisIf*& rp, CPitchMarksIf* pMarks, int iSize, int iNumChannels,
                             bool bEnhanced, int iVariant, int iMaxFrames, float fSampleRate)
{
    if (!pMarks || !(fSampleRate < 512000.0f) || !(fSampleRate > 0.0f) || iNumChannels < 1)
        return kBvkInvalidArgument;
    bvkfInit(-1);
    rp = nullptr;
    CPSOLAAnalysisIf* p = nullptr;
    if (iVariant == 1)
        p = new (bvkfAlloc(static_cast<int>(sizeof(CPSOLAAnalysis)), 8))
            CPSOLAAnalysis(pMarks, iSize, iNumChannels, bEnhanced, iMaxFrames, fSampleRate);
    else
        p = new CPSOLAAnalysisRT(pMarks, iNumChannels, fSampleRate);
    int iErr = kBvkMemError;
    try
    {
        iErr = p->Init();
    }
    catch (...)
    {
        delete p;
        throw;
    }
    if (iErr != kBvkNoError)
    {
        delete p;
        return kBvkMemError;
    }
    rp = p;
    return kBvkNoError;
}

int CPSOLAAnalysisIf::Destroy(CPSOLAAnalysisIf* p)
{
    delete p;
    return kBvkNoError;
}
