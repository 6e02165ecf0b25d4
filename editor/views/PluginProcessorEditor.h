#pragma once

// The processor's editor window. It holds the peer, which holds everything else, and always has
// the size of the peer's main view: a change of the view mode resizes the main view, the peer
// passes the size up here, and JUCE's wrapper tells the host.

#include "EditorPeer.h"

#include <PluginProcessor.h>

#include <JuceHeader.h>

namespace brenvik
{
namespace fluxanoAAX
{
class PluginProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit PluginProcessorEditor(PluginProcessor& processor);
    ~PluginProcessorEditor() override;

    void resized() override;

    Peer& getPeer() { return peer; }

private:
    Peer peer;

    JUCE_DECLARE_NON_COPYABLE(PluginProcessorEditor)
};
} // namespace fluxanoAAX
} // namespace brenvik
