#pragma once

// The abstract offline renderer that the host processor owns and drives: one render is
// prepareToPlay, process once per host window, releaseResources.

#include <JuceHeader.h>

#include <cstdint>

class OfflineAudioProcessor
{
public:
    explicit OfflineAudioProcessor(juce::AudioProcessor* processor) : m_pAudioProcessor(processor) {}
    virtual ~OfflineAudioProcessor() = default;

    virtual void prepareToPlay(double sampleRate, int maximumBlockSize) = 0;
    virtual void releaseResources() = 0;
    // Works in place on info.buffer: its frames hold the input window on entry and the first
    // info.numSamples frames hold the output on return (never more than the buffer's length).
    virtual void process(juce::AudioSourceChannelInfo& info, int& numInputSamplesConsumed) = 0;
    virtual void translateOutputBounds(int64_t srcStart, int64_t srcEnd, int64_t& dstStart,
                                       int64_t& dstEnd) = 0;
    virtual int setOutputBlockSize(int numOutputFrames) = 0;
    // 0 while the renderer can render; otherwise the engine result code that stopped it (the
    // engine could not be made, an engine call failed, or no render was prepared).
    virtual int getRenderError() const = 0;

    // Written by the host processor before prepareToPlay.
    juce::AudioProcessor* m_pAudioProcessor;
    int m_iNumInputChannels = 0;
    int m_iNumOutputChannels = 0;
    int m_iBlockSize = 0;
    double m_dSampleRate = 0.0;
};
