#pragma once

// The polyphonic engine: a thin wrapper that owns one block front end (which owns the hop driver
// and, through it, the core) and implements the public interface by forwarding to it.

#include "FluxanoUltaV3If.h"
#include "frontend/FluxanoV3.h"
#include "vocoder/FluxanoCoreBase.h"

class CFluxanoUltaV3 : public CFluxanoUltaV3If
{
public:
    // Takes ownership of the core once constructed. Raises std::bad_alloc when the front end's
    // memory cannot be had; the core is then still the caller's.
    CFluxanoUltaV3(CFluxanoCoreBase* pCore, int iMaxOutBlockSize, int iNumChannels);
    ~CFluxanoUltaV3() override;

    CFluxanoUltaV3(const CFluxanoUltaV3&) = delete;
    CFluxanoUltaV3& operator=(const CFluxanoUltaV3&) = delete;

    int Process(float** ppfIn, int iNumInFrames, float** ppfOut) override
    {
        return m_pEngine->Process(ppfIn, iNumInFrames, ppfOut);
    }
    int SetOutputBlockSize(int iNumOutFrames) override
    {
        return m_pEngine->SetOutputBlockSize(iNumOutFrames);
    }
    int GetInputFramesNeeded() override { return m_pEngine->GetInputFramesNeeded(); }
    int GetMaxInputFramesNeeded() override { return m_pEngine->GetMaxInputFramesNeeded(); }
    int SetFactorsAdjustStretch(float& rfStretch, float fPitch, bool bLockPosition) override
    {
        return m_pEngine->SetFactorsAdjustStretch(rfStretch, fPitch, bLockPosition);
    }
    int SetFactorsAdjustPitch(float fStretch, float& rfPitch, bool bLockPosition) override
    {
        return m_pEngine->SetFactorsAdjustPitch(fStretch, rfPitch, bLockPosition);
    }
    int SetFormantFactor(float fFactor) override { return GetCore()->SetFormantFactor(fFactor); }
    int SetEnvelopeOrder(int iOrder) override { return GetCore()->SetEnvelopeOrder(iOrder); }
    int Reset() override { return m_pEngine->Reset(); }
    int Flush(float** ppfOut) override { return m_pEngine->Flush(ppfOut); }
    int GetNumBufferedOutputFrames() override { return m_pEngine->GetNumBufferedOutputFrames(); }
    int SetStereoInputMode(int iMode) override { return m_pEngine->SetStereoInputMode(iMode); }
    int64_t GetInputPosition() override { return m_pEngine->GetInputPosition(); }
    int SetTwoStageMode(bool bEnable, bool bPreAnalysis) override
    {
        return m_pEngine->SetTwoStageMode(bEnable, bPreAnalysis);
    }

    virtual void Exit() { m_pEngine->Exit(); }
    // 0, or 1000001 when the core or a buffer cannot be set up (allocation failures raise
    // std::bad_alloc).
    virtual int Init() { return m_pEngine->Init(); }
    virtual CFluxanoCoreBase* GetCore() { return m_pEngine->GetCore(); }

    CFluxanoV3* GetFrontEnd() { return m_pEngine; }

private:
    CFluxanoV3* m_pEngine;
};
