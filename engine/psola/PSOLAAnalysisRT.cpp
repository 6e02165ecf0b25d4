#include "PSOLAAnalysisRT.h"

#include "BvkError.h"
#include "PitchMarks.h"
#include "vector/bvkfVector.h"

#include <algorithm>
#include <cstring>

namespace
{
// The lowest rate the tracker takes and the rate from which the variant has no sizes.
constexpr float kMinRate = 8000.0f;
constexpr float kMaxRate = 256000.0f;
} // namespace

void* CPSOLAAnalysisRT::operator new(std::size_t n)
{
    return bvkfAlloc(static_cast<int>(n), 8);
}
void CPSOLAAnalysisRT::operator delete(void* p)
{
    bvkfFree(p);
}

CPSOLAAnalysisRT::CPSOLAAnalysisRT(CPitchMarksIf* pMarks, int iNumChannels, float fSampleRate)
    : m_pMarks(pMarks), m_iNumChannels(iNumChannels), m_fSampleRate(fSampleRate)
{
    bvkfInit(-1);
    if (fSampleRate < 64000.0f)
    {
        m_iBlockSize = 1024;
        m_iBufferSize = 8192;
        m_iMinPeriod = 32;
    }
    else if (fSampleRate < 128000.0f)
    {
        m_iBlockSize = 2048;
        m_iBufferSize = 16384;
        m_iMinPeriod = 64;
    }
    else
    {
        m_iBlockSize = 4096;
        m_iBufferSize = 32768;
        m_iMinPeriod = 128;
    }
    m_fPeriod = static_cast<float>(m_iMinPeriod);
    m_pMarks->AddMark(0, 0.0f, 0.0f, 0.0f, 0.0f);
}

CPSOLAAnalysisRT::~CPSOLAAnalysisRT()
{
    if (m_pPitchTrack)
        CPitchTrack::Destroy(m_pPitchTrack);
    bvkfVecFree(&m_pfMono);
}

int CPSOLAAnalysisRT::Init()
{
    if (!(m_fSampleRate >= kMinRate) || !(m_fSampleRate < kMaxRate))
        return kBvkMemError;
    if (CPitchTrack::Create(m_pPitchTrack, static_cast<int>(m_fSampleRate), 1, CPitchTrack::kModeCoarse) !=
        kBvkNoError)
        return kBvkMemError;
    m_pfMono = bvkfVecAlloc(m_iBufferSize);
    bvkfVecZero(m_pfMono, m_iBufferSize);
    return kBvkNoError;
}

int CPSOLAAnalysisRT::Reset()
{
    m_iNumBuffered = 0;
    m_iInputEnd = 0;
    m_dNextPos = 0.0;
    m_fPeriod = static_cast<float>(m_iMinPeriod);
    m_PitchResult = {};
    if (m_pPitchTrack)
        m_pPitchTrack->Reset();
    m_pMarks->KeepLast(0);
    m_pMarks->AddMark(0, 0.0f, 0.0f, 0.0f, 0.0f);
    return kBvkNoError;
}

int CPSOLAAnalysisRT::Analyse(float** ppfIn, int iNumFrames)
{
    if (!ppfIn || iNumFrames <= 0 || !m_pPitchTrack)
        return kBvkNoError;
    // A call larger than the buffer (or than the tracker takes at once) is analysed in slices.
    const int iSlice = std::min(m_iBufferSize, static_cast<int>(CPitchTrack::kMaxInputFrames));
    for (int i0 = 0; i0 < iNumFrames; i0 += iSlice)
        AnalyseSlice(ppfIn, i0, std::min(iSlice, iNumFrames - i0));
    return kBvkNoError;
}

void CPSOLAAnalysisRT::AnalyseSlice(float* const* ppfIn, int iOffset, int iNumFrames)
{
    float* pfMix = m_pfMono + m_iNumBuffered;
    std::memcpy(pfMix, ppfIn[0] + iOffset, sizeof(float) * static_cast<size_t>(iNumFrames));
    for (int c = 1; c < m_iNumChannels; ++c)
        bvkfVecAdd(pfMix, ppfIn[c] + iOffset, iNumFrames);
    m_iNumBuffered += iNumFrames;
    m_iInputEnd += iNumFrames;

    // The tracker overwrites the mix, which is dropped below anyway; it leaves the result as it was
    // when no frame completes.
    m_pPitchTrack->Process(pfMix, iNumFrames, &m_PitchResult);
    if (m_PitchResult.fF0 > 0.0f)
        m_fPeriod = std::min(m_fSampleRate / m_PitchResult.fF0, static_cast<float>(m_iBlockSize));
    // At least one frame, so that positions keep increasing.
    m_fPeriod = std::max(m_fPeriod, 1.0f);

    // No look-ahead: a mark goes only where input has already arrived.
    const double dEnd = static_cast<double>(m_iInputEnd);
    while (m_dNextPos + m_fPeriod <= dEnd)
    {
        m_dNextPos += m_fPeriod;
        m_pMarks->AddMarkWithPeriod(static_cast<int64_t>(m_dNextPos), m_PitchResult.fVoicingDb,
                                    m_PitchResult.fRms, 0.0f, m_PitchResult.fPeakWidth, m_fPeriod);
    }
    m_iNumBuffered -= iNumFrames;
}

int CPSOLAAnalysisRT::SkipBlock()
{
    return kBvkNoError;
}

int CPSOLAAnalysisRT::Finish()
{
    if (m_pMarks->GetLastPosition() < m_iInputEnd)
        m_pMarks->AddMark(m_iInputEnd, 0.0f, 0.0f, 0.0f, 0.0f);
    return kBvkNoError;
}
