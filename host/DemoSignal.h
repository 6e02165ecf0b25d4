#pragma once

#include <JuceHeader.h>

namespace fluxanohost
{
// A few seconds of stereo test material: a sustained chord with percussive clicks, then a voiced
// vowel, so a first render shows tonal, transient and speech-like behaviour at once.
juce::AudioBuffer<float> makeDemoSignal(double sampleRate, double seconds);
} // namespace fluxanohost
