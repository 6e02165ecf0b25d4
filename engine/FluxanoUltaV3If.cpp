#include "FluxanoUltaV3If.h"

#include <cmath>

namespace
{
// The first failing argument check, in the documented order, or 0.
int CheckCreateArguments(int iMaxOutBlockSize, int iNumChannels, float fSampleRate, float fMinStretchPitchProduct)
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
} // namespace

int CFluxanoUltaV3If::Create(CFluxanoUltaV3If*& rpInstance, int iMaxOutBlockSize, int iNumChannels, int iMode,
                             float fSampleRate, float fMinStretchPitchProduct)
{
    rpInstance = nullptr;
    if (const int iErr = CheckCreateArguments(iMaxOutBlockSize, iNumChannels, fSampleRate, fMinStretchPitchProduct))
        return iErr;

    // No engine mode is built into this library yet.
    (void)iMode;
    return kBvkMemError;
}

int CFluxanoUltaV3If::Destroy(CFluxanoUltaV3If* pInstance)
{
    delete pInstance;
    return kBvkNoError;
}
