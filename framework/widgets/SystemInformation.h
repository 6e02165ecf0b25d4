#pragma once

// A short summary of the system for support requests (JUCE version, operating system,
// processor, product and host) as one XML element, put on the system clipboard.

#include <JuceHeader.h>

namespace brenvik
{
// The summary as XML text; "PluginWrapperType" only when a processor is given.
juce::String makeSystemInformationText(const juce::String& productName, const juce::String& productVersion,
                                       juce::AudioProcessor* processor);

// Puts the summary on the clipboard; true when the clipboard reads back exactly the same text.
bool collectSystemInformation(juce::String productName, juce::String productVersion,
                              juce::AudioProcessor* processor);
} // namespace brenvik
