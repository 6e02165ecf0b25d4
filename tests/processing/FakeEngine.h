#pragma once

// A stand-in engine linked in place of the real one: it stretches by counting (one output block
// per round(block / stretch) input frames), writes the running output frame index into every
// output frame (plus 0.5 per channel), records what it was told, and can be set to fail.

#include <FluxanoUltaV3If.h>

#include <vector>

struct FakeEngineControl
{
    // Set by the test before Create.
    int createResult = 0;
    int failProcessFrom = -1;  // the Process call (0-based) from which Process fails
    int failingNeedsInput = 1; // whether a failing engine still asks for input
    int maxInputOverride = -1; // GetMaxInputFramesNeeded answer when >= 0

    // Recorded.
    int creates = 0, destroys = 0, live = 0;
    int mode = -1, blockSize = 0, channels = 0;
    float sampleRate = 0, minProduct = 0;
    float stretch = 0, pitch = 0, formantFactor = 0;
    int envelopeOrder = 0;
    int processCalls = 0;
};

extern FakeEngineControl g_fake;
