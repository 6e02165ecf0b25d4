#pragma once

// The plug-in's one parameter class: the host reads and writes a normalised value (0..1, atomic,
// lock-free); the plug-in works with the plain value its converter makes of it. Listeners hear of
// changes on the message thread only, through an asynchronous update that delivers the latest
// value.

#include "ValueConverter.h"

#include <JuceHeader.h>

#include <atomic>

namespace brenvik
{
class AudioParameterFloat : public juce::AudioProcessorParameter, private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual void parameterChanged(AudioParameterFloat* parameter, float normalisedValue,
                                      float plainValue) = 0;
    };

    // Takes ownership of converter (normalised to plain).
    AudioParameterFloat(const juce::String& name, const juce::String& label, bool automatable,
                        ValueConverter<float, float>* converter, int numSteps, float defaultPlainValue);
    ~AudioParameterFloat() override;

    float getValue() const override;
    // Clamps to 0..1; a value that is not finite is ignored.
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isAutomatable() const override;

    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    ValueConverterWithDefault<float, float>& getConverter() { return m_converter; }
    float getPlainValue() const;
    // Sets the value and tells the host and JUCE's listeners at once.
    void setPlainValueNotifyingHost(float plainValue);

private:
    void handleAsyncUpdate() override;

    ValueConverterWithDefault<float, float> m_converter;
    juce::String m_name;
    juce::String m_label;
    float m_defaultPlainValue;
    bool m_automatable;
    int m_numSteps;
    std::atomic<float> m_value;
    juce::Array<Listener*> m_listeners;
};

// The first parameter of the processor with this name (case-sensitive), cast to this class; null
// when none has the name or the first that has it is of another class.
AudioParameterFloat* findAudioParameterFloat(juce::AudioProcessor& processor, const juce::String& name);
} // namespace brenvik
