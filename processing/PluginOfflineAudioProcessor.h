#pragma once

// The offline renderer of this plug-in: runs the host's windows through one engine instance per
// render with the current parameter values, through an input and an output FIFO.

#include "OfflineAudioProcessor.h"
#include "PluginProcessor.h"

#include <FluxanoUltaV3If.h>
#include <buffers/BuffSrc.h>
#include <buffers/TBuffer.h>

namespace brenvik
{
namespace fluxanoAAX
{
class PluginOfflineAudioProcessor : public OfflineAudioProcessor
{
public:
    // The smallest product of stretch and pitch the engine is built for.
    static constexpr float kMinStretchPitchProduct = 0.05625f;
    // The largest input magnitude the engine is given: far above any real signal (a float file may
    // hold values above 1), far below what overflows the engine's power sums.
    static constexpr float kMaxInputMagnitude = 65536.0f;

    explicit PluginOfflineAudioProcessor(PluginProcessor* processor);
    ~PluginOfflineAudioProcessor() override;

    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void process(juce::AudioSourceChannelInfo& info, int& numInputSamplesConsumed) override;
    void translateOutputBounds(int64_t srcStart, int64_t srcEnd, int64_t& dstStart, int64_t& dstEnd) override;
    int setOutputBlockSize(int numOutputFrames) override;
    int getRenderError() const override { return m_iRenderError; }

    // The spectral-envelope order for a voicing value (0..1).
    static int envelopeOrderForVoicing(float voicing);
    // Makes samples fit for the engine, in place: a sample that is not finite becomes 0, one
    // beyond kMaxInputMagnitude is clamped to it. Returns how many were replaced.
    static int replaceUnusableSamples(float* samples, int numSamples);

private:
    void setProcessingState(bool processing);
    void destroyEngine();

    CBuffSrc m_InputFifo;
    CBuffSrc m_OutputFifo;
    CTBuffer<float> m_InputBlock;
    CTBuffer<float> m_OutputBlock;
    CFluxanoUltaV3If* m_pEngine = nullptr;
    PluginProcessor* m_Processor;
    int m_iEngineBlockSize = 0;
    int64_t m_iClipLength = 0;
    int64_t m_iNumReplacedSamples = 0;     // in this render, told to the processor
    int m_iRenderError = kBvkInvalidState; // nothing prepared yet
};
} // namespace fluxanoAAX
} // namespace brenvik

// A new offline renderer for the plug-in's processor, owned by the caller; null when the processor
// is missing or is not this plug-in's. The host name has no effect.
OfflineAudioProcessor* createOfflineAudioProcessor(juce::AudioProcessor* processor,
                                                   const juce::String& hostName);
