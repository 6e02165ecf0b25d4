/*
 * Builds the processor's five parameters and holds the state that other threads and the editor
 * watch. The processing flag is announced asynchronously on the message thread. The clip length is
 * announced synchronously, under a lock, on whichever thread sets it. A linker listening to Mode
 * ties FormantPreservation to it: entering Mode 1 saves and zeroes it, leaving Mode 1 restores it.
 * setTceLengths turns a TC/E length pair into the Stretch value.
 */
#include "PluginProcessor.h"

#include <cmath>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{
// The plain value maps linearly onto start..end through a NormalisableRange.
AudioParameterFloat* makeRangeParameter(const char* name, float start, float end, float defaultPlain)
{
    return new AudioParameterFloat(
        name, {}, true,
        new NormalisableRangeConverter<float>(juce::NormalisableRange<float>(start, end), false), 0,
        defaultPlain);
}

AudioParameterFloat* makeIdentityParameter(const char* name, float defaultPlain)
{
    return new AudioParameterFloat(name, {}, true, new NullValueConverter<float>(), 0, defaultPlain);
}
} // namespace

ProcessingStateProvider::~ProcessingStateProvider()
{
    // Cancelling keeps a pending update from calling handleAsyncUpdate on an object being
    // destroyed.
    cancelPendingUpdate();
}

void ProcessingStateProvider::setProcessing(bool processing)
{
    // The state is stored before the update is triggered, so the callback reads this value or a
    // later one.
    m_processing.store(processing);
    triggerAsyncUpdate();
}

void ProcessingStateProvider::addListener(Listener* listener)
{
    if (listener)
        m_listeners.addIfNotAlreadyThere(listener);
}

void ProcessingStateProvider::removeListener(Listener* listener)
{
    m_listeners.removeFirstMatchingValue(listener);
}

void ProcessingStateProvider::handleAsyncUpdate()
{
    const bool processing = m_processing.load();
    // The walk runs backward and clamps the index each step, so a listener that removes itself or
    // others in its callback cannot push the index past the end.
    for (int i = m_listeners.size(); --i >= 0;)
    {
        i = juce::jmin(i, m_listeners.size() - 1);
        if (i < 0)
            break;
        m_listeners.getUnchecked(i)->processingStateChanged(processing);
    }
}

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Main", juce::AudioChannelSet::create7point1(), true)
                               .withOutput("Main", juce::AudioChannelSet::create7point1(), true))
{
    // Every instance installs the one shared look-and-feel as JUCE's default; the destructor
    // undoes this only for the last instance.
    juce::LookAndFeel::setDefaultLookAndFeel(&m_sharedLookAndFeel.get());

    addParameter(makeRangeParameter("Stretch", 0.25f, 4.0f, 1.0f));
    addParameter(makeRangeParameter("Pitch", 0.25f, 4.0f, 1.0f));
    addParameter(makeIdentityParameter("Voicing", 0.5f));

    // The linker is made while both raw pointers are still at hand, before addParameter takes
    // them, and starts from Mode's initial value.
    auto* mode = makeRangeParameter("Mode", 0.0f, 1.0f, 0.0f);
    auto* formant = makeIdentityParameter("FormantPreservation", 0.0f);
    m_modeParameterLinker = std::make_unique<ModeParameterLinker>(*mode, *formant);
    addParameter(mode);
    addParameter(formant);
}

PluginProcessor::~PluginProcessor()
{
    // Lets notifications already posted reach their listeners before the parameters go.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
        juce::MessageManager::getInstance()->isThisTheMessageThread())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);

    // The last instance takes the shared look-and-feel out of JUCE's default role before it goes.
    if (m_sharedLookAndFeel.getReferenceCount() == 1 &&
        &juce::LookAndFeel::getDefaultLookAndFeel() == &m_sharedLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    m_modeParameterLinker.reset();
}

void PluginProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // An empty block becomes one zeroed byte; a non-empty block is left untouched.
    if (destData.isEmpty())
        destData.setSize(1, true);
}

bool PluginProcessor::setTceLengths(double sourceLength, double targetLength)
{
    // For example, 48000 to 96000 gives 2.0; a source length of 0 gives an infinite or NaN factor,
    // rejected below.
    const float factor = static_cast<float>(targetLength / sourceLength);
    // The negated comparison also rejects NaN, zero and negative factors.
    if (!std::isfinite(factor) || !(factor > 0.0f))
        return false;
    auto* stretch = findAudioParameterFloat(*this, "Stretch");
    if (!stretch)
        return false;
    stretch->setPlainValueNotifyingHost(factor);
    return true;
}

void PluginProcessor::addListener(Listener* listener)
{
    if (!listener)
        return;
    const juce::ScopedLock lock(m_listenerLock);
    m_listeners.addIfNotAlreadyThere(listener);
}

void PluginProcessor::removeListener(Listener* listener)
{
    const juce::ScopedLock lock(m_listenerLock);
    m_listeners.removeFirstMatchingValue(listener);
}

void PluginProcessor::setClipLengthSeconds(double seconds)
{
    // The value is stored before notifying, so a listener calling getClipLengthSeconds sees the
    // new length.
    m_clipLengthSeconds.store(seconds);
    // Held for the whole walk: once removeListener has returned, the removed listener is not
    // called again.
    const juce::ScopedLock lock(m_listenerLock);
    for (int i = m_listeners.size(); --i >= 0;)
    {
        i = juce::jmin(i, m_listeners.size() - 1);
        if (i < 0)
            break;
        m_listeners.getUnchecked(i)->clipLengthChanged(seconds);
    }
}

PluginProcessor::ModeParameterLinker::ModeParameterLinker(AudioParameterFloat& mode,
                                                          AudioParameterFloat& formant)
    : m_modeParameter(mode), m_formantParameter(formant), m_lastMode(juce::roundToInt(mode.getPlainValue()))
{
    m_modeParameter.addListener(this);
}

PluginProcessor::ModeParameterLinker::~ModeParameterLinker()
{
    m_modeParameter.removeListener(this);
}

void PluginProcessor::ModeParameterLinker::parameterChanged(AudioParameterFloat* parameter, float, float)
{
    const int newMode =
        parameter == &m_modeParameter ? juce::roundToInt(m_modeParameter.getPlainValue()) : m_lastMode;
    // The order matters: Mode 0 to 1 with FormantPreservation at 1 saves 1 before forcing 0, and
    // Mode 1 to 0 restores 1. A repeated notification while in Mode 1 only forces 0 again, without
    // overwriting the saved value.
    if (newMode != m_lastMode && newMode == 1)
        m_savedFormantValue = m_formantParameter.getPlainValue();
    if (newMode != m_lastMode && m_lastMode == 1)
        m_formantParameter.setPlainValueNotifyingHost(m_savedFormantValue);
    if (newMode == 1)
        m_formantParameter.setPlainValueNotifyingHost(0.0f);
    m_lastMode = newMode;
}
} // namespace fluxanoAAX
} // namespace brenvik
