#pragma once

// Stand-in for what the host offers an instance: its controller (host name, sample rate), the
// host-processor delegate that hands out the clip's audio, and the context an object is
// initialised with.

#include "AAX.h"

class AAX_IEffectParameters;

class AAX_IController
{
public:
    virtual ~AAX_IController() = default;
    virtual AAX_Result GetHostName(AAX_CString* name) const = 0;
    virtual AAX_Result GetSampleRate(float* sampleRate) const = 0;
};

class AAX_IHostProcessorDelegate
{
public:
    virtual ~AAX_IHostProcessorDelegate() = default;
    // Fills inAudioInCount arrays with *ioWindowSize frames of the clip from inLocation on
    // (counted from the start of the source range).
    virtual AAX_Result GetAudio(float* const inAudioIns[], int32_t inAudioInCount, int64_t inLocation,
                                int32_t* ioWindowSize) = 0;
};

// What the host passes to Initialize: each accessor may give null.
class AAX_IHostContext : public IACFUnknown
{
public:
    virtual AAX_IController* GetController() = 0;
    virtual AAX_IHostProcessorDelegate* GetHostProcessorDelegate() = 0;
    virtual AAX_IEffectParameters* GetEffectParameters() = 0;
};
