#pragma once

#include <JuceHeader.h>

#include <string>

namespace fluxanohost
{
// A few seconds of stereo test material: a sustained chord with percussive clicks, then a voiced
// vowel, so a first render shows tonal, transient and speech-like behaviour at once.
juce::AudioBuffer<float> makeDemoSignal(double sampleRate, double seconds);

// A folder for one demo render alone, made in $TMPDIR (or /tmp without it) under a name no one can
// foresee and open to the user only (mkdtemp), so that no other user can plant a link or a file
// under a name the demo writes: the shared temporary folder is open to all. Returns its absolute
// name; throws a Failure when it cannot be made.
std::string makeDemoFolder();
} // namespace fluxanohost
