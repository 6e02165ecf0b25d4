#pragma once

// The block front end of the polyphonic engine. The hop driver produces output in hops whose
// length changes with the factors and the resampling ratio; CFluxanoV3 turns that into fixed
// blocks: every Process call takes the caller's input and delivers exactly one output block. It
// buffers input and output in FIFOs, tells the caller beforehand how much input the next block
// needs, primes the pipeline on the first block, drops the engine's latency from the head of the
// output, drains the pipeline on Flush and reports the input position of the next output frame.

#include "FluxanoV3Direct.h"
#include "buffers/BuffSrc.h"
#include "buffers/TBuffer.h"
#include "vocoder/FluxanoCoreBase.h"

#include <cstdint>

class CFluxanoV3If
{
public:
    virtual ~CFluxanoV3If() {}

    virtual int Process(float** ppfIn, int iNumInFrames, float** ppfOut) = 0;
    virtual int SetOutputBlockSize(int iNumOutFrames) = 0;
    virtual int GetInputFramesNeeded() = 0;
    virtual int GetMaxInputFramesNeeded() = 0;
    virtual int SetFactorsAdjustStretch(float& rfStretch, float fPitch, bool bLockPosition) = 0;
    virtual int SetFactorsAdjustPitch(float fStretch, float& rfPitch, bool bLockPosition) = 0;
    virtual int Reset() = 0;
    virtual int Flush(float** ppfOut) = 0;
    virtual int GetNumBufferedOutputFrames() = 0;
    virtual int SetStereoInputMode(int iMode) = 0;
    virtual int SetCutoffFrequency(float fFreqHz) = 0;
    virtual int64_t GetInputPosition() = 0;
    virtual int SetTwoStageMode(bool bEnable, bool bPreAnalysis) = 0;
};

class CFluxanoV3 : public CFluxanoV3If
{
public:
    // Takes ownership of the core (through the hop driver).
    CFluxanoV3(CFluxanoCoreBase* pCore, int iMaxOutBlockSize, int iNumChannels);
    ~CFluxanoV3() override {}

    CFluxanoV3(const CFluxanoV3&) = delete;
    CFluxanoV3& operator=(const CFluxanoV3&) = delete;

    // 0, or 1000001 when the core cannot be set up. Allocation failures raise std::bad_alloc.
    int Init();
    void Exit() { m_Direct.Exit(); }
    // Process with a second input of one output block (ppfIn2 may be null).
    int ProcessWithSecondInput(float** ppfIn, float** ppfIn2, int iNumInFrames, float** ppfOut);
    CFluxanoCoreBase* GetCore() { return m_Direct.GetCore(); }

    int Process(float** ppfIn, int iNumInFrames, float** ppfOut) override
    {
        return ProcessWithSecondInput(ppfIn, nullptr, iNumInFrames, ppfOut);
    }
    int SetOutputBlockSize(int iNumOutFrames) override;
    int GetInputFramesNeeded() override;
    int GetMaxInputFramesNeeded() override { return m_iMaxInputFramesNeeded; }
    int SetFactorsAdjustStretch(float& rfStretch, float fPitch, bool bLockPosition) override;
    int SetFactorsAdjustPitch(float fStretch, float& rfPitch, bool bLockPosition) override;
    int Reset() override;
    int Flush(float** ppfOut) override;
    int GetNumBufferedOutputFrames() override { return m_OutputFifo.GetNumFramesAvailable(); }
    int SetStereoInputMode(int iMode) override;
    int SetCutoffFrequency(float fFreqHz) override;
    int64_t GetInputPosition() override;
    int SetTwoStageMode(bool bEnable, bool bPreAnalysis) override;

    CFluxanoV3Direct& GetHopDriver() { return m_Direct; }

private:
    void ResetBuffers();
    // Passes R new frames of the hop buffer on to the output FIFO, dropping what is still owed to
    // the latency.
    void PassOutput(int R);
    // Runs one hop on input from the input FIFO; false when the FIFO lacks the hop's input.
    bool RunHop(float** ppfIn2);
    int ComputeMaxInputFramesNeeded();
    // Whether the factors of the plan would keep every hop's output within the hop buffer and
    // every block's input need within GetMaxInputFramesNeeded.
    bool FactorsFit(const CFluxanoCoreBase::FactorPlan_t& plan);
    int SetFactors(float fStretch, float fPitch, bool bAdjustPitch, bool bLockPosition, float& rfWritten);
    // Hands the input still queued here to the hop driver before it drains the pipeline.
    void QueueInputForFlush();

    CFluxanoV3Direct m_Direct;
    int m_iOutBlockSize;
    int m_iMaxOutBlockSize;
    int m_iOutputSkip = 0;
    int m_iInputFramesNeeded = 0;
    int m_iNumChannels;
    bool m_bFirstBlock = true;
    float m_fStretch = 1.0f;
    float m_fPositionStretch = 1.0f;
    CBuffSrc m_InputFifo;
    CBuffSrc m_SecondInputFifo;
    CBuffSrc m_OutputFifo;
    CTBuffer<float> m_HopBuffer;
    CTBuffer<float> m_SecondHopBuffer;

    int m_iMaxInputFramesNeeded = 0;
    bool m_bFlushInputQueued = false;
};
