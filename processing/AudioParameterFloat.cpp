/*
 * Holds a parameter as an atomic normalised value and maps it to a plain value through the owned
 * converter. setValue clamps into 0..1 and schedules an asynchronous update only when the stored
 * value actually changes. handleAsyncUpdate then reads the newest value and hands both its
 * normalised and plain forms to each registered Listener, so several writes made before it runs
 * reach listeners as one call. setPlainValueNotifyingHost runs the other way: it converts plain to
 * normalised, stores the result, and notifies JUCE's own parameter listeners.
 */
#include "AudioParameterFloat.h"

#include <cmath>
#include <limits>

namespace brenvik
{
AudioParameterFloat::AudioParameterFloat(const juce::String& name, const juce::String& label,
                                         bool automatable, ValueConverter<float, float>* converter,
                                         int numSteps, float defaultPlainValue)
    : m_converter(converter), m_name(name), m_label(label), m_defaultPlainValue(defaultPlainValue),
      m_automatable(automatable), m_numSteps(numSteps), m_value(0.0f)
{
    // The start value comes from the default plain value through convertBack, clamped into 0..1.
    m_value.store(getDefaultValue());
}

AudioParameterFloat::~AudioParameterFloat()
{
    // Drops any queued update so no callback reaches a destroyed object.
    cancelPendingUpdate();
}

float AudioParameterFloat::getValue() const
{
    return m_value.load();
}

void AudioParameterFloat::setValue(float newValue)
{
    // A NaN would pass both clamps below and stick in the parameter.
    if (!std::isfinite(newValue))
        return;
    newValue = newValue < 0.0f ? 0.0f : (newValue > 1.0f ? 1.0f : newValue);
    // exchange returns the old value, so writing the same value twice schedules nothing the second
    // time.
    if (m_value.exchange(newValue) != newValue)
        triggerAsyncUpdate();
}

float AudioParameterFloat::getDefaultValue() const
{
    float normalised = 0.0f;
    m_converter.convertBack(m_defaultPlainValue, normalised);
    return juce::jlimit(0.0f, 1.0f, normalised);
}

juce::String AudioParameterFloat::getName(int) const
{
    return m_name;
}

juce::String AudioParameterFloat::getLabel() const
{
    return m_label;
}

int AudioParameterFloat::getNumSteps() const
{
    // 0 steps means continuous and is reported as int max.
    return m_numSteps == 0 ? std::numeric_limits<int>::max() : m_numSteps;
}

juce::String AudioParameterFloat::getText(float normalisedValue, int) const
{
    float plain = normalisedValue;
    m_converter.convert(normalisedValue, plain);
    return juce::String(static_cast<double>(plain));
}

float AudioParameterFloat::getValueForText(const juce::String& text) const
{
    const float plainValue = static_cast<float>(text.getDoubleValue());
    float normalised = plainValue;
    m_converter.convertBack(plainValue, normalised);
    return normalised;
}

bool AudioParameterFloat::isAutomatable() const
{
    return m_automatable;
}

void AudioParameterFloat::addListener(Listener* listener)
{
    if (listener)
        m_listeners.addIfNotAlreadyThere(listener);
}

void AudioParameterFloat::removeListener(Listener* listener)
{
    m_listeners.removeFirstMatchingValue(listener);
}

float AudioParameterFloat::getPlainValue() const
{
    float plain = m_defaultPlainValue;
    m_converter.convert(getValue(), plain);
    return plain;
}

void AudioParameterFloat::setPlainValueNotifyingHost(float plainValue)
{
    if (!std::isfinite(plainValue))
        return;
    float normalised = m_defaultPlainValue;
    m_converter.convertBack(plainValue, normalised);
    setValue(normalised);
    sendValueChangedMessageToListeners(normalised);
}

void AudioParameterFloat::handleAsyncUpdate()
{
    const float normalised = getValue();
    const float plain = getPlainValue();
    // Walks from the end so removals behind the cursor do not skip anyone.
    for (int i = m_listeners.size(); --i >= 0;)
    {
        // Listeners may remove themselves (or others) during the walk.
        i = juce::jmin(i, m_listeners.size() - 1);
        if (i < 0)
            break;
        m_listeners.getUnchecked(i)->parameterChanged(this, normalised, plain);
    }
}

AudioParameterFloat* findAudioParameterFloat(juce::AudioProcessor& processor, const juce::String& name)
{
    // Names are compared as returned with a 1000-character limit.
    for (auto* parameter : processor.getParameters())
        if (parameter->getName(1000) == name)
            return dynamic_cast<AudioParameterFloat*>(parameter);
    return nullptr;
}
} // namespace brenvik
