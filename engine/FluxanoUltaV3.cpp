// The engine factory: Create and Destroy of the public interface, and the polyphonic wrapper.
#include "FluxanoUltaV3.h"

#include "formant/FluxanoUltaCore.h"
#include "psola/FluxanoMONOLAV3.h"
#include "vocoder/FluxanoNimbV3Core.h"

#include "vector/bvkfVector.h"

#include <cmath>
#include <new>

CFluxanoUltaV3::CFluxanoUltaV3(CFluxanoCoreBase* pCore, int iMaxOutBlockSize, int iNumChannels)
{
    // The front end lives in engine memory, like every buffer it owns.
    void* pMem = bvkfAlloc(static_cast<int>(sizeof(CFluxanoV3)), static_cast<int>(alignof(CFluxanoV3)));
    m_pEngine = new (pMem) CFluxanoV3(pCore, iMaxOutBlockSize, iNumChannels);
}

CFluxanoUltaV3::~CFluxanoUltaV3()
{
    m_pEngine->~CFluxanoV3();
    bvkfFree(m_pEngine);
}

namespace
{
// The first failing argument check, in the documented order, or 0.
int CheckCreateArguments(int iMaxOutBlockSize, int iNumChannels, float fSampleRate,
                         float fMinStretchPitchProduct)
{
    if (iMaxOutBlockSize > CFluxanoUltaV3If::kMaxBlockSize || iMaxOutBlockSize < 1)
        return kBvkInvalidArgument;
    // Written so that NaN fails as well.
    if (!(fSampleRate >= CFluxanoUltaV3If::kMinSampleRate && fSampleRate <= CFluxanoUltaV3If::kMaxSampleRate))
        return kBvkInvalidSampleRate;
    if (iNumChannels < CFluxanoUltaV3If::kMinNumChannels || iNumChannels > CFluxanoUltaV3If::kMaxNumChannels)
        return kBvkInvalidNumChannels;
    if (!(fMinStretchPitchProduct > 0.0f) || !std::isfinite(fMinStretchPitchProduct))
        return kBvkInvalidArgument;
    return kBvkNoError;
}

// The core of a polyphonic mode, not yet initialised; null for a core this library does not
// build yet. Modes other than 0, 1, 3 and 4 get the reduced core.
CFluxanoCoreBase* CreatePolyphonicCore(int iMode, int iNumChannels, float fSampleRate, float fMinFactor)
{
    switch (iMode)
    {
    case kBvkModePolyFormant: // the formant-preserving core
        return new CFluxanoUltaCore(iNumChannels, fSampleRate, fMinFactor);
    case kBvkModePolyStandard:
        return new CFluxanoNimbV3Core(iNumChannels, fSampleRate, fMinFactor);
    default:
        return new CFluxanoNimbV3litoCore(iNumChannels, fSampleRate, fMinFactor);
    }
}
} // namespace

int CFluxanoUltaV3If::Create(CFluxanoUltaV3If*& rpInstance, int iMaxOutBlockSize, int iNumChannels, int iMode,
                             float fSampleRate, float fMinStretchPitchProduct)
{
    rpInstance = nullptr;
    if (const int iErr =
            CheckCreateArguments(iMaxOutBlockSize, iNumChannels, fSampleRate, fMinStretchPitchProduct))
        return iErr;

    if (iMode == kBvkModeMonoEnhanced || iMode == kBvkModeMono)
    {
        CfluxanoMONOLAV3* pMono = nullptr;
        try
        {
            pMono = new CfluxanoMONOLAV3(iMaxOutBlockSize, iNumChannels, iMode, fSampleRate,
                                         fMinStretchPitchProduct);
            if (pMono->Init() == kBvkNoError)
            {
                rpInstance = pMono;
                return kBvkNoError;
            }
        }
        catch (const std::bad_alloc&)
        {
        }
        if (pMono)
        {
            pMono->Exit();
            delete pMono;
        }
        return kBvkMemError;
    }

    CFluxanoCoreBase* pCore = nullptr;
    CFluxanoUltaV3* pEngine = nullptr;
    try
    {
        pCore = CreatePolyphonicCore(iMode, iNumChannels, fSampleRate, fMinStretchPitchProduct);
        if (!pCore)
            return kBvkMemError;
        // A hop of the minimum factor must yield at least one frame.
        if (static_cast<float>(pCore->GetAnalysisHopSize()) * fMinStretchPitchProduct < 1.0f)
        {
            delete pCore;
            return kBvkInvalidArgument;
        }
        pEngine = new CFluxanoUltaV3(pCore, iMaxOutBlockSize, iNumChannels);
        pCore = nullptr; // owned by the engine now
        rpInstance = pEngine;
        if (pEngine->Init() != kBvkNoError)
        {
            pEngine->Exit();
            delete pEngine;
            rpInstance = nullptr;
            return kBvkMemError;
        }
        return kBvkNoError;
    }
    catch (const std::bad_alloc&)
    {
        if (pEngine)
        {
            pEngine->Exit();
            delete pEngine;
        }
        else
            delete pCore;
        rpInstance = nullptr;
        return kBvkMemError;
    }
}

int CFluxanoUltaV3If::Destroy(CFluxanoUltaV3If* pInstance)
{
    if (!pInstance)
        return kBvkNoError;
    if (auto* pPoly = dynamic_cast<CFluxanoUltaV3*>(pInstance))
        pPoly->Exit();
    else if (auto* pMono = dynamic_cast<CfluxanoMONOLAV3*>(pInstance))
        pMono->Exit();
    delete pInstance;
    return kBvkNoError;
}
