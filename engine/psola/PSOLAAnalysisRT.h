#pragma once

// The real-time PSOLA analysis: marks from the pitch tracker alone, with no look-ahead. Each call
// mixes its input to mono, runs the tracker over it and places marks one tracked period apart up
// to the end of the input seen so far; the input is not kept. CPSOLAAnalysisIf::Create makes it
// for any variant value other than 1.
//
// Sizes by sample rate (8000 Hz up to below 256000 Hz; other rates fail Init):
//   below  64000 Hz: block 1024, buffer  8192, minimum period  32
//   below 128000 Hz: block 2048, buffer 16384, minimum period  64
//   below 256000 Hz: block 4096, buffer 32768, minimum period 128
// The period is at most one block; before the tracker has a pitch it is the minimum period.

#include "PSOLAAnalysis.h"
#include "PitchTrack.h"

#include <cstdint>

class CPSOLAAnalysisRT : public CPSOLAAnalysisEnhIf
{
public:
    // Adds a mark at position 0 to the store; Init then makes the buffer and the tracker.
    CPSOLAAnalysisRT(CPitchMarksIf* pMarks, int iNumChannels, float fSampleRate);
    ~CPSOLAAnalysisRT() override;
    static void* operator new(std::size_t n);
    static void operator delete(void* p);

    // 0, or 1000001 for a rate below 8000 Hz or from 256000 Hz on, or when the tracker cannot be
    // made.
    int Init() override;
    // Back to position 0: the store emptied but for a mark at 0, the tracker reset.
    int Reset() override;
    // Takes iNumFrames frames of every channel (in slices of at most one buffer) and adds the
    // marks that fall at or before the end of the input seen so far.
    int Analyse(float** ppfIn, int iNumFrames) override;
    // Marks come from the input alone: there is no block to skip. Changes nothing.
    int SkipBlock() override;
    // Closes the list with a mark at the end of the input (all values 0), unless one is there.
    int Finish() override;
    int GetNumFreeFrames() override { return m_iBufferSize - m_iNumBuffered; }

    int GetBlockSize() const { return m_iBlockSize; }
    int GetBufferSize() const { return m_iBufferSize; }
    int GetMinPeriod() const { return m_iMinPeriod; }

private:
    void AnalyseSlice(float* const* ppfIn, int iOffset, int iNumFrames);

    CPitchMarksIf* m_pMarks;
    CPitchTrack* m_pPitchTrack = nullptr;
    float* m_pfMono = nullptr; // m_iBufferSize floats
    int m_iNumChannels;
    int m_iBlockSize = 0;
    int m_iBufferSize = 0;
    int m_iMinPeriod = 0;
    int m_iNumBuffered = 0;
    int64_t m_iInputEnd = 0; // frames taken since the start (or the last reset)
    double m_dNextPos = 0.0; // position of the last mark placed, before rounding to a frame
    float m_fPeriod = 0.0f;
    float m_fSampleRate;
    BvkPitchResult_t m_PitchResult = {};
};
