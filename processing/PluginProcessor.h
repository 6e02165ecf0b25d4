#pragma once

// The plug-in's JUCE audio processor: the shared state of one instance (two 7.1 buses, the five
// parameters and the Mode/FormantPreservation link, the processing state and the clip length the
// editor shows, the TC/E entry). It renders nothing itself: rendering is offline, through the
// host processor and the offline audio processor.

#include "AudioParameterFloat.h"

#include <JuceHeader.h>
#include <lookandfeel/RobotoTypefaceLookAndFeel.h>

#include <atomic>
#include <cstdint>
#include <memory>

// The TC/E entry: a source and a target length turned into a stretch factor.
class TCEOfflineAudioProcessor
{
public:
    // False when the factor cannot be set (no "Stretch", or lengths that give no finite factor).
    virtual bool setTceLengths(double sourceLength, double targetLength) = 0;

protected:
    ~TCEOfflineAudioProcessor() = default;
};

namespace brenvik
{
namespace fluxanoAAX
{
// Whether a render runs, delivered to listeners on the message thread (latest state only).
class ProcessingStateProvider : private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual void processingStateChanged(bool processing) = 0;
    };

    ProcessingStateProvider() = default;
    virtual ~ProcessingStateProvider();

    // Any thread.
    void setProcessing(bool processing);
    // Any thread: the state last set, whether or not the listeners have heard of it yet.
    bool isProcessing() const { return m_processing.load(); }
    // Message thread.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

private:
    void handleAsyncUpdate() override;

    std::atomic<bool> m_processing{false};
    juce::Array<Listener*> m_listeners;
};

class PluginProcessor : public juce::AudioProcessor,
                        public TCEOfflineAudioProcessor,
                        public ProcessingStateProvider
{
public:
    class Listener
    {
    public:
        virtual void clipLengthChanged(double seconds) = 0;
    };

    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override { return "fluxanoAAX"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    // A new brenvik::fluxanoAAX::PluginProcessorEditor; defined in the editor library, which
    // every target that links this library links as well.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void*, int) override {}
    const juce::String getInputChannelName(int index) const override { return juce::String(index + 1); }
    const juce::String getOutputChannelName(int index) const override { return juce::String(index + 1); }
    bool isInputChannelStereoPair(int) const override { return true; }
    bool isOutputChannelStereoPair(int) const override { return true; }
    bool silenceInProducesSilenceOut() const override { return true; }

    bool setTceLengths(double sourceLength, double targetLength) override;

    // Clip-length listeners are added and removed on the message thread while a host thread may
    // be telling them the clip length: the list is guarded for both.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    void setClipLengthSeconds(double seconds);
    // Any thread: the clip length last told to the listeners, in seconds (0 before the first).
    double getClipLengthSeconds() const { return m_clipLengthSeconds.load(); }

    // How many input samples the last render replaced before they reached the engine (not
    // finite, or beyond the engine's input bound). The offline processor sets it during a render;
    // any thread may read it.
    void setReplacedInputSamples(int64_t count) { m_replacedInputSamples.store(count); }
    int64_t getReplacedInputSamples() const { return m_replacedInputSamples.load(); }

    using ProcessingStateProvider::addListener;
    using ProcessingStateProvider::removeListener;

private:
    class ModeParameterLinker : public AudioParameterFloat::Listener
    {
    public:
        ModeParameterLinker(AudioParameterFloat& mode, AudioParameterFloat& formant);
        ~ModeParameterLinker();
        void parameterChanged(AudioParameterFloat* parameter, float normalisedValue,
                              float plainValue) override;

    private:
        AudioParameterFloat& m_modeParameter;
        AudioParameterFloat& m_formantParameter;
        int m_lastMode;
        float m_savedFormantValue = 0.0f;
    };

    std::unique_ptr<ModeParameterLinker> m_modeParameterLinker;
    std::atomic<double> m_clipLengthSeconds{0.0};
    std::atomic<int64_t> m_replacedInputSamples{0};
    juce::CriticalSection m_listenerLock;
    juce::Array<Listener*> m_listeners;
    juce::SharedResourcePointer<RobotoTypefaceLookAndFeel> m_sharedLookAndFeel;
};
} // namespace fluxanoAAX
} // namespace brenvik
