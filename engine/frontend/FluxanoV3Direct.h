#pragma once

// The hop driver: runs one core hop by hop. It owns the core, buffers the input a hop needs,
// primes the core before the first output, runs the core's steps, hands each hop's output to its
// caller, counts the output position, drains the pipeline at the end and answers where in the
// input the output stands. Hops vary in length; the block front end turns them into fixed blocks.
//
// Besides the plain start (ProcessFirstBlock) there is a start variant that passes the first block
// through while the pipeline fills and cross-fades into the processed signal (ProcessFirstBlockEx),
// and a way to steer toward given input and output positions (SetTargetPositions).

#include "buffers/BuffSrc.h"
#include "buffers/TBuffer.h"
#include "vocoder/FluxanoCoreBase.h"

#include <cstdint>

class CFluxanoV3DirectIf
{
public:
    virtual ~CFluxanoV3DirectIf() {}

    // The plain start: primes the core with iNumInFrames (the priming frames) and returns the
    // output frames of the first hop.
    virtual int ProcessFirstBlock(float** ppfIn, int iNumInFrames, float** ppfOut) = 0;
    virtual int GetLatency() = 0;
    // The start variant: iVariant 2 or 0 may scale the hops up while the pipeline fills.
    virtual int ProcessFirstBlockEx(float** ppfIn, int iNumInFrames, float** ppfOut, int iVariant) = 0;
    virtual int PushInputHop(float** ppfIn, int iNumFrames) = 0;
    virtual int ProcessStep() = 0;
    virtual int CollectOutput(float** ppfOut) = 0;
    virtual int GetNumSteps() = 0;
    virtual int GetNumOutputFramesOfHop() = 0;
    // 0 once started.
    virtual int GetNumPrimingFrames() = 0;
    virtual int GetInputFramesForNextHop() = 0;
    virtual int GetMaxNumInputFrames() = 0;
    virtual int SetFactorsAdjustStretch(float& rfStretch, float fPitch, bool bLockPosition) = 0;
    virtual int SetFactorsAdjustPitch(float fStretch, float& rfPitch, bool bLockPosition) = 0;
    virtual int Reset() = 0;
    virtual int64_t GetInputPosition() = 0;
    // One hop of output per call, fed with what input is left and then silence; -1 when drained.
    virtual int Flush(float** ppfOut) = 0;
    virtual int SetStereoInputMode(int iMode) = 0;
    virtual int SetCutoffFrequency(float fFreqHz) = 0;
    virtual int SetTwoStageMode(bool bEnable, bool bPreAnalysis) = 0;
    virtual int SetTargetPositions(int iInPos, int iOutPos, float& rfPitch, bool bLockPosition) = 0;
    virtual int GetPositions(int* piInPos, int* piOutPos) = 0;
    virtual bool IsReady() = 0;
};

class CFluxanoV3Direct : public CFluxanoV3DirectIf
{
public:
    // Takes ownership of the core.
    CFluxanoV3Direct(CFluxanoCoreBase* pCore, int iNumChannels);
    ~CFluxanoV3Direct() override;

    CFluxanoV3Direct(const CFluxanoV3Direct&) = delete;
    CFluxanoV3Direct& operator=(const CFluxanoV3Direct&) = delete;

    // The core's Init (non-zero gives 1000001), then the buffers. Allocation failures raise
    // std::bad_alloc.
    int Init();
    void ResetState();
    void Exit();

    int ProcessFirstBlock(float** ppfIn, int iNumInFrames, float** ppfOut) override;
    int GetLatency() override { return m_pCore->GetLatency(); }
    int ProcessFirstBlockEx(float** ppfIn, int iNumInFrames, float** ppfOut, int iVariant) override;
    int PushInputHop(float** ppfIn, int iNumFrames) override;
    int PushInputHopWithSecondInput(float** ppfIn, float** ppfIn2, int iNumFrames);
    int ProcessStep() override;
    int CollectOutput(float** ppfOut) override;
    int GetNumSteps() override;
    int GetNumOutputFramesOfHop() override;
    int GetNumPrimingFrames() override { return m_bStarted ? 0 : m_pCore->GetNumPrimingFrames(); }
    int GetInputFramesForNextHop() override { return GetInputFramesForHop(0); }
    // Input frames the hop iHop hops ahead takes (0 when it takes none).
    int GetInputFramesForHop(int iHop);
    int GetMaxNumInputFrames() override { return m_pCore->GetMaxNumInputFrames(); }
    int SetFactorsAdjustStretch(float& rfStretch, float fPitch, bool bLockPosition) override;
    int SetFactorsAdjustPitch(float fStretch, float& rfPitch, bool bLockPosition) override;
    int Reset() override;
    int64_t GetInputPosition() override { return m_pCore->GetInputPosition() + m_iPositionOffset; }
    int64_t GetAnalysisPosition() { return m_pCore->GetAnalysisPosition() + m_iPositionOffset; }
    int Flush(float** ppfOut) override;
    int SetStereoInputMode(int iMode) override;
    int SetCutoffFrequency(float fFreqHz) override;
    int SetTwoStageMode(bool bEnable, bool bPreAnalysis) override;
    int SetTargetPositions(int iInPos, int iOutPos, float& rfPitch, bool bLockPosition) override;
    int GetPositions(int* piInPos, int* piOutPos) override;
    bool IsReady() override { return m_pCore->IsReady() && !m_bFactorChangePending; }

    int ProcessHop(float** ppfIn, int iNumIn, float** ppfOut);
    int ProcessHopWithSecondInput(float** ppfIn, float** ppfIn2, int iNumIn, float** ppfOut);

    // Queues input for the flush hops without running a hop (the input left over when the
    // stream ends). False when it does not fit.
    bool QueueInput(float** ppfIn, int iNumFrames);
    int GetQueueRoom() const { return m_InputFifo.GetCapacity() - m_InputFifo.GetNumFramesAvailable(); }
    CFluxanoCoreBase* GetCore() { return m_pCore; }
    // The most frames one hop may produce; buffers that receive a hop's output hold this many.
    int GetHopCapacity() const { return 4 * m_pCore->GetFFTSize(); }
    int64_t GetOutputPosition() const { return m_iOutputPosition; }
    bool IsStarted() const { return m_bStarted; }
    bool IsFactorChangePending() const { return m_bFactorChangePending; }

private:
    bool ReadInputHop(int iNumFrames);
    // Start variant: drops the head of a finished hop while frames remain to be skipped.
    void ApplyPendingSkip();

    int m_iNumChannels;
    CFluxanoCoreBase* m_pCore;
    CBuffSrc m_InputFifo;
    CBuffSrc m_SecondInputFifo;
    CBuffSrc m_OutputFifo;
    CTBuffer<float> m_InputHop;
    CTBuffer<float> m_SecondInputHop;
    CTBuffer<float> m_CrossfadeBuffer;
    int m_iHopOutputFrames = 0;
    int m_iFlushFramesLeft = -1;
    int m_iCrossfadeLength = 0;
    int m_iOutputSkip = 0;
    int m_iPendingPositionOffset = 0;
    int m_iPositionOffset = 0;
    int m_iStartAnalysisHopSize = 0;
    // 64-bit: long renders pass 2^31 output frames.
    int64_t m_iOutputPosition = 0;
    int m_iSkipAdjust = 0;
    bool m_bFactorChangePending = false;
    bool m_bStarted = false;
    bool m_bFlushStart = true;
    bool m_bSkipAdjustPending = false;
    bool m_bUseSecondInput = false;
    float m_fHopScale = 1.0f;
};
