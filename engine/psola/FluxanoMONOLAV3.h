#pragma once

// The monophonic engine for speech and other single-voice material: a PSOLA analysis writes pitch
// marks for every input block, a PSOLA synthesis reads the same input and the marks and writes the
// output. Mode 4 runs the plain analysis and resamples every grain by the pitch factor (formants
// move with the pitch); mode 3 runs the enhanced analysis with a pitch tracker and copies grains
// unchanged (the spectral envelope stays).

#include "FluxanoUltaV3If.h"

#include <cstddef>

class CPitchMarksIf;
class CPSOLAAnalysisIf;
namespace PSOLASynthForFluxanoUltaV3
{
class CPSOLASynthesisIf;
}

class CfluxanoMONOLAV3 : public CFluxanoUltaV3If
{
public:
    CfluxanoMONOLAV3(int iMaxOutBlockSize, int iNumChannels, int iMode, float fSampleRate,
                     float fMinStretchPitchProduct);
    ~CfluxanoMONOLAV3() override;
    static void* operator new(std::size_t n);
    static void operator delete(void* p);

    int Process(float** ppfIn, int iNumInFrames, float** ppfOut) override;
    int SetOutputBlockSize(int iNumOutFrames) override;
    int GetInputFramesNeeded() override;
    int GetMaxInputFramesNeeded() override;
    int SetFactorsAdjustStretch(float& rfStretch, float fPitch, bool bLockPosition) override;
    int SetFactorsAdjustPitch(float fStretch, float& rfPitch, bool bLockPosition) override;
    int SetFormantFactor(float) override { return kBvkNoError; }
    int SetEnvelopeOrder(int) override { return kBvkNoError; }
    int Reset() override;
    int Flush(float** ppfOut) override;
    int GetNumBufferedOutputFrames() override;
    int SetStereoInputMode(int) override { return kBvkNoError; }
    int64_t GetInputPosition() override;
    int SetTwoStageMode(bool, bool) override { return kBvkNoError; }

    // Creates the parts: 0 or 1000001.
    virtual int Init();
    // Releases the parts.
    virtual void Exit();

    // The parts, for inspection (tests): the engine keeps them in step, callers must not change them.
    CPitchMarksIf* GetPitchMarks() const { return m_pPitchMarks; }
    PSOLASynthForFluxanoUltaV3::CPSOLASynthesisIf* GetSynthesis() const { return m_pSynthesis; }

private:
    int SetFactors(float& rfStretch, float& rfPitch);
    int MaxInputFrames(int iBlockSize) const;

    CPitchMarksIf* m_pPitchMarks = nullptr;
    CPSOLAAnalysisIf* m_pAnalysis = nullptr;
    PSOLASynthForFluxanoUltaV3::CPSOLASynthesisIf* m_pSynthesis = nullptr;
    int m_iBlockSize;
    int m_iMaxBlockSize;
    int m_iInputFramesNeeded = 0;
    int m_iMaxInputFrames;
    int m_iAnalysisBlockSize;
    int m_iNumChannels;
    float m_fSampleRate;
    float m_fStretch = 1.0f;
    float m_fPitch = 1.0f;
    float m_fMinStretchPitchProduct;
    bool m_bFlushed = false;
    bool m_bDrained = false;       // the remainder after the last block has been delivered
    bool m_bSynthesisDone = false; // the synthesis has used its last mark while flushing
    int m_iMode;
    int64_t m_iNumInputFrames = 0; // since the last reset
    int64_t m_iRemainderLeft = 0;  // output frames Flush still owes once the synthesis is done
    float* m_apfOut[kMaxNumChannels] = {};
};
