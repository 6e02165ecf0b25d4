#include "PluginProcessorEditor.h"

namespace brenvik
{
namespace fluxanoAAX
{
PluginProcessorEditor::PluginProcessorEditor(PluginProcessor& processor)
    : juce::AudioProcessorEditor(processor), peer(processor)
{
    addAndMakeVisible(peer);
    const auto& mainView = peer.getMainView();
    setSize(juce::jmax(mainView.getWidth(), 0), juce::jmax(mainView.getHeight(), 0));
}

PluginProcessorEditor::~PluginProcessorEditor() = default;

void PluginProcessorEditor::resized()
{
    peer.setBounds(0, 0, getWidth(), getHeight());
}

// Defined with the editor rather than with the processor: the processing library stays free of
// the editor's headers, and whatever links the processor links the editor library with it.
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginProcessorEditor(*this);
}
} // namespace fluxanoAAX
} // namespace brenvik
