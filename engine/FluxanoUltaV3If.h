#pragma once

// The time-stretching engine's public interface. Audio is non-interleaved 32-bit float: an array
// of one pointer per channel; counts are frames per channel. Every operation returns a result code
// (BvkError_t) or a count; the engine prints nothing and throws nothing at its caller.

#include "BvkError.h"

#include <cstdint>

class CFluxanoUltaV3If
{
public:
    // Builds an instance for the given mode (BvkEngineMode_t). On failure rpInstance is null.
    static int Create(CFluxanoUltaV3If*& rpInstance, int iMaxOutBlockSize, int iNumChannels, int iMode,
                      float fSampleRate, float fMinStretchPitchProduct);
    // Runs the instance's exit operation and deletes it; a null instance is ignored. Returns 0.
    static int Destroy(CFluxanoUltaV3If* pInstance);

    virtual ~CFluxanoUltaV3If() = default;

    // Takes all iNumInFrames frames (at least GetInputFramesNeeded) and writes one output block.
    virtual int Process(float** ppfIn, int iNumInFrames, float** ppfOut) = 0;
    // Returns GetInputFramesNeeded, or -1 above the created block size.
    virtual int SetOutputBlockSize(int iNumOutFrames) = 0;
    virtual int GetInputFramesNeeded() = 0;
    virtual int GetMaxInputFramesNeeded() = 0;
    virtual int SetFactorsAdjustStretch(float& rfStretch, float fPitch, bool bLockPosition) = 0;
    virtual int SetFactorsAdjustPitch(float fStretch, float& rfPitch, bool bLockPosition) = 0;
    virtual int SetFormantFactor(float fFactor) = 0;
    virtual int SetEnvelopeOrder(int iOrder) = 0;
    virtual int Reset() = 0;
    // Full blocks while they can be made, then the remainder, then -1.
    virtual int Flush(float** ppfOut) = 0;
    virtual int GetNumBufferedOutputFrames() = 0;
    virtual int SetStereoInputMode(int iMode) = 0;
    virtual int64_t GetInputPosition() = 0;
    virtual int SetTwoStageMode(bool bEnable, bool bPreAnalysis) = 0;

    enum
    {
        kMaxBlockSize = 1024,
        kMinNumChannels = 1,
        kMaxNumChannels = 48
    };
    static constexpr float kMinSampleRate = 8000.0f;
    static constexpr float kMaxSampleRate = 384000.0f;
};
