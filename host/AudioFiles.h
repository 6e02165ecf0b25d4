#pragma once

// Reading the input clip and writing the rendered output as WAV.

#include <JuceHeader.h>

namespace fluxanohost
{
// Reads a WAV or AIFF file of 1 to 8 channels at 8000 to 384000 Hz; a Failure with kExitFile
// says what is wrong with any other file.
juce::AudioBuffer<float> readClip(const juce::File& file, double& sampleRate);

// Writes to a temporary file beside the target and renames it at the end, so a failure never
// leaves a partial output file. bits is 32 (float) or 24.
void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits);
} // namespace fluxanohost
