// Compiled only so that its target builds the precompiled JUCE header the JUCE-based targets reuse.
