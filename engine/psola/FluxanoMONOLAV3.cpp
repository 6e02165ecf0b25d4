#include "FluxanoMONOLAV3.h"

#include "PSOLAAnalysis.h"
#include "PSOLASynthesis.h"
#include "PitchMarks.h"
#include "vector/bvkfVector.h"

#include <algorithm>
#include <cmath>

using PSOLASynthForFluxanoUltaV3::CPSOLASynthesisIf;

namespace
{
constexpr int kMarkCapacity = 2048;
constexpr int kMaxMarks = 1024;
constexpr int kMarkTrim = 128;
// Sizing only: a smaller minimum product would ask for input buffers of unbounded size.
constexpr float kSmallestSizingProduct = 0.01f;
// The factor range the synthesis works in.
constexpr float kMinFactor = 1.0f / 32.0f;
constexpr float kMaxFactor = 32.0f;

int AnalysisSizeForRate(float fSampleRate)
{
    if (fSampleRate < 64000.0f)
        return 2048;
    if (fSampleRate < 128000.0f)
        return 4096;
    if (fSampleRate < 256000.0f)
        return 8192;
    return 16384;
}
} // namespace

void* CfluxanoMONOLAV3::operator new(size_t n)
{
    return bvkfAlloc(static_cast<int>(n), 16);
}
void CfluxanoMONOLAV3::operator delete(void* p)
{
    bvkfFree(p);
}

CfluxanoMONOLAV3::CfluxanoMONOLAV3(int iMaxOutBlockSize, int iNumChannels, int iMode, float fSampleRate,
                                   float fMinStretchPitchProduct)
    : m_iBlockSize(iMaxOutBlockSize), m_iMaxBlockSize(iMaxOutBlockSize), m_iMaxInputFrames(0),
      m_iAnalysisBlockSize(AnalysisSizeForRate(fSampleRate)), m_iNumChannels(iNumChannels),
      m_fSampleRate(fSampleRate), m_fMinStretchPitchProduct(fMinStretchPitchProduct), m_iMode(iMode)
{
    bvkfInit(-1);
    m_iMaxInputFrames = MaxInputFrames(m_iBlockSize);
}

CfluxanoMONOLAV3::~CfluxanoMONOLAV3()
{
    Exit();
}

int CfluxanoMONOLAV3::MaxInputFrames(int iBlockSize) const
{
    const int S = m_iAnalysisBlockSize;
    return std::max(2 * iBlockSize, std::max(S + S / 2, 2 * S + S / 2));
}

int CfluxanoMONOLAV3::Init()
{
    if (CPitchMarksIf::Create(m_pPitchMarks) != kBvkNoError ||
        m_pPitchMarks->Init(kMarkCapacity) != kBvkNoError)
        return kBvkMemError;
    if (CPSOLASynthesisIf::Create(m_pSynthesis, m_pPitchMarks, m_iBlockSize, m_iNumChannels, 0) !=
        kBvkNoError)
        return kBvkMemError;
    const int iAnalysisFrames = GetMaxInputFramesNeeded() + 2 * m_iAnalysisBlockSize;
    const bool bEnhanced = m_iMode != kBvkModeMono;
    if (CPSOLAAnalysisIf::Create(m_pAnalysis, m_pPitchMarks, bEnhanced ? 2048 : 0, m_iNumChannels, bEnhanced,
                                 1, iAnalysisFrames, m_fSampleRate) != kBvkNoError)
        return kBvkMemError;
    if (bEnhanced)
        m_pSynthesis->SetPlainGrains(true);
    return kBvkNoError;
}

void CfluxanoMONOLAV3::Exit()
{
    CPSOLAAnalysisIf::Destroy(m_pAnalysis);
    m_pAnalysis = nullptr;
    CPSOLASynthesisIf::Destroy(m_pSynthesis);
    m_pSynthesis = nullptr;
    CPitchMarksIf::Destroy(m_pPitchMarks);
    m_pPitchMarks = nullptr;
}

int CfluxanoMONOLAV3::GetMaxInputFramesNeeded()
{
    const float fProduct = std::max(m_fMinStretchPitchProduct, kSmallestSizingProduct);
    const int S = m_iAnalysisBlockSize;
    const float fFrames = 2.0f * static_cast<float>(S + m_iBlockSize) + static_cast<float>(S) / fProduct;
    return static_cast<int>(std::max(fFrames, static_cast<float>(m_iMaxInputFrames)));
}

int CfluxanoMONOLAV3::SetOutputBlockSize(int iNumOutFrames)
{
    if (iNumOutFrames < 1 || iNumOutFrames > m_iMaxBlockSize)
        return kBvkNotAvailable;
    m_iBlockSize = iNumOutFrames;
    m_iMaxInputFrames = MaxInputFrames(iNumOutFrames);
    return GetInputFramesNeeded();
}

int CfluxanoMONOLAV3::GetInputFramesNeeded()
{
    if (!m_pSynthesis)
        return 0;
    int n = m_pSynthesis->SetBlockSizeGetFramesNeeded(2 * m_iBlockSize);
    if (n < 0)
    {
        const float S = static_cast<float>(m_iAnalysisBlockSize);
        n = static_cast<int>(std::max(S + static_cast<float>(m_iBlockSize) + S / std::min(1.0f, m_fStretch),
                                      static_cast<float>(m_iMaxInputFrames)));
        // The enhanced analysis places its marks up to two analysis blocks and the tracker's
        // look-ahead behind its input: ask for that much more.
        if (m_iMode != kBvkModeMono)
            n += 2 * m_iAnalysisBlockSize + m_iAnalysisBlockSize / 2;
    }
    // One call never takes more than the analysis can hold.
    n = std::min(n, GetMaxInputFramesNeeded());
    if (m_bFlushed)
        n = 0;
    m_iInputFramesNeeded = n;
    m_pSynthesis->SetBlockSizeGetFramesNeeded(m_iBlockSize);
    return n;
}

int CfluxanoMONOLAV3::SetFactors(float& rfStretch, float& rfPitch)
{
    if (!(rfStretch > 0.0f) || !(rfPitch > 0.0f) || !std::isfinite(rfStretch) || !std::isfinite(rfPitch))
        return kBvkFactorsRefused;
    // Beyond these the grains would outgrow the buffers; the values used are handed back.
    rfStretch = std::min(std::max(rfStretch, kMinFactor), kMaxFactor);
    rfPitch = std::min(std::max(rfPitch, kMinFactor), kMaxFactor);
    m_pSynthesis->SetStretchFactor(rfStretch);
    m_pSynthesis->SetPitchFactor(rfPitch);
    m_fStretch = rfStretch;
    m_fPitch = rfPitch;
    return kBvkNoError;
}

int CfluxanoMONOLAV3::SetFactorsAdjustStretch(float& rfStretch, float fPitch, bool)
{
    float fStretch = rfStretch;
    const int iErr = SetFactors(fStretch, fPitch);
    if (iErr == kBvkNoError)
        rfStretch = fStretch;
    return iErr;
}

int CfluxanoMONOLAV3::SetFactorsAdjustPitch(float fStretch, float& rfPitch, bool)
{
    float fPitch = rfPitch;
    const int iErr = SetFactors(fStretch, fPitch);
    if (iErr == kBvkNoError)
        rfPitch = fPitch;
    return iErr;
}

int CfluxanoMONOLAV3::Process(float** ppfIn, int iNumInFrames, float** ppfOut)
{
    if (!ppfOut)
        return kBvkInvalidArgument;
    if (ppfIn)
    {
        if (iNumInFrames < 0 || iNumInFrames > GetMaxInputFramesNeeded())
            return kBvkInvalidArgument;
        if (m_bFlushed)
            iNumInFrames = 0; // the analysis is closed: later input has no marks
        // An empty call brings no frames to mark. Passed on, it would tell the analysis that no
        // more input is coming, and it would place marks without the look-ahead that a larger
        // call would have had: the marks would depend on how the input was cut.
        if (iNumInFrames > 0)
            m_pAnalysis->Analyse(ppfIn, iNumInFrames);
        m_iNumInputFrames += iNumInFrames;
    }
    else
    {
        if (!m_bFlushed)
        {
            m_pAnalysis->Finish();
            m_bFlushed = true;
        }
        iNumInFrames = 0;
    }

    // Nothing was ever given: there is no block to deliver.
    if (m_iNumInputFrames == 0 && m_pSynthesis->GetNumBufferedFrames() < m_iBlockSize)
        return kBvkNotAvailable;

    for (int c = 0; c < m_iNumChannels; ++c)
        m_apfOut[c] = ppfOut[c];
    if (m_pSynthesis->Process(iNumInFrames > 0 ? ppfIn : nullptr, iNumInFrames, m_apfOut) != kBvkNoError)
        return kBvkNotAvailable;

    // Drop the oldest marks in steps of 128, but only those the synthesis has passed. One block
    // can bring more than 128 marks (dense marks in noise, large calls at small factors): as many
    // steps are taken as it needs, in one move, so that the store stays near 1024 marks.
    const int iMarks = m_pPitchMarks->GetNumMarks();
    if (!m_bFlushed && iMarks > kMaxMarks)
    {
        const int iSteps = std::min((iMarks - kMaxMarks + kMarkTrim - 1) / kMarkTrim,
                                    m_pSynthesis->GetMarkIndex() / kMarkTrim);
        if (iSteps > 0)
        {
            m_pPitchMarks->KeepLast(iMarks - iSteps * kMarkTrim);
            m_pSynthesis->ShiftMarkIndex(-iSteps * kMarkTrim);
        }
    }
    return kBvkNoError;
}

int CfluxanoMONOLAV3::Flush(float** ppfOut)
{
    if (!ppfOut || m_bDrained)
        return kBvkNotAvailable;
    if (!m_bFlushed)
    {
        m_pAnalysis->Finish();
        m_bFlushed = true;
    }
    // Output frames that still map to input frames: the stream ends there, beyond it only the
    // last grain's tail would follow. Once the synthesis has no mark left its position stops, so
    // the count is taken then and counted down. The stretch is the synthesis' own: after a reset
    // it runs at 1.0 until the factors are set again, whatever was stored before.
    int64_t iOutLeft = m_iRemainderLeft;
    if (!m_bSynthesisDone)
    {
        const double dLeft = static_cast<double>(m_iNumInputFrames) - m_pSynthesis->GetInputPosition();
        const double dStretch = m_pSynthesis->GetStretchFactor();
        iOutLeft = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(dLeft * dStretch - 1e-6)));
    }
    if (iOutLeft == 0 || m_iNumInputFrames == 0)
    {
        m_bDrained = true;
        return kBvkNotAvailable;
    }
    if (!m_bSynthesisDone)
    {
        if (Process(nullptr, 0, ppfOut) == kBvkNoError)
        {
            if (iOutLeft > m_iBlockSize)
                return m_iBlockSize;
            m_bDrained = true;
            return static_cast<int>(iOutLeft);
        }
        m_bSynthesisDone = true; // no mark left: what is written is all there will be
    }
    m_iRemainderLeft = iOutLeft;
    const int n = static_cast<int>(std::min<int64_t>(iOutLeft, m_iBlockSize));
    for (int c = 0; c < m_iNumChannels; ++c)
        m_apfOut[c] = ppfOut[c];
    const int iTaken = m_pSynthesis->TakeRemainder(m_apfOut, n);
    for (int c = 0; c < m_iNumChannels; ++c)
        std::fill(ppfOut[c] + iTaken, ppfOut[c] + n, 0.0f);
    m_iRemainderLeft -= n;
    if (m_iRemainderLeft <= 0)
        m_bDrained = true;
    return n;
}

int CfluxanoMONOLAV3::Reset()
{
    m_bFlushed = false;
    m_bDrained = false;
    m_bSynthesisDone = false;
    m_iRemainderLeft = 0;
    m_iNumInputFrames = 0;
    m_pAnalysis->Reset();
    return m_pSynthesis->Reset();
}

int CfluxanoMONOLAV3::GetNumBufferedOutputFrames()
{
    return m_pSynthesis ? m_pSynthesis->GetNumBufferedFrames() : 0;
}

int64_t CfluxanoMONOLAV3::GetInputPosition()
{
    return m_pSynthesis ? static_cast<int64_t>(m_pSynthesis->GetInputPosition()) : 0;
}
