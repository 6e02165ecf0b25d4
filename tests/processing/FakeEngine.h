#pragma once

// A stand-in engine linked in place of the real one: it stretches by counting (one output block
// per round(block / stretch) input frames) and by copying, so that its output shows what reached
// it: output frame j of a channel is the input frame fakeSourceFrame(j, stretch) that channel
// received (its last received frame when a stretch change leaves that one ahead). It records what
// it was told and received, and can be set to fail.

#include <FluxanoUltaV3If.h>

#include <cmath>
#include <optional>
#include <vector>

// The input frame that the fake copies to output frame outputFrame at a stretch.
inline long long fakeSourceFrame(long long outputFrame, float stretch)
{
    return static_cast<long long>(
        std::floor(static_cast<double>(outputFrame) / static_cast<double>(stretch)));
}

struct FakeEngineControl
{
    // Set by the test before Create.
    int createResult = 0;
    int failProcessFrom = -1;    // the Process call (0-based) from which Process fails
    int failingNeedsInput = 1;   // whether a failing engine still asks for input
    std::optional<int> maxInput; // GetMaxInputFramesNeeded answer when set

    // Recorded.
    int creates = 0, destroys = 0, live = 0;
    int mode = -1, blockSize = 0, channels = 0;
    float sampleRate = 0, minProduct = 0;
    float stretch = 0, pitch = 0, formantFactor = 0;
    int envelopeOrder = 0;
    int processCalls = 0;
    std::vector<std::vector<float>> received; // every input frame given to Process, per channel
};

extern FakeEngineControl g_fake;
