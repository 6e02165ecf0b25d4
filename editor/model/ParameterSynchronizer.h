#pragma once

// Keeps five properties of the editor's state tree and the plug-in's five host parameters in
// step, both ways:
//
//   "Stretch"             <-> Time       stretchFactor        (double)
//   "Pitch"               <-> Pitch      pitchFactor          (double)
//   "Voicing"             <-> Pitch      voicing              (double)
//   "FormantPreservation" <-> Pitch      formantPreservation  (bool, above 0.5)
//   "Mode"                <-> Processing mode                 (int, nearest integer)
//
// A tree change sets its parameter and tells the host at once; a parameter change (any thread)
// arrives later on the message thread through the parameter's asynchronous update and is written
// to the tree only when it differs from what the tree holds, which is what ends the echo.

#include <AudioParameterFloat.h>

#include <JuceHeader.h>

namespace brenvik
{
namespace fluxanoAAX
{
class ParameterSynchronizer : private AudioParameterFloat::Listener, private juce::ValueTree::Listener
{
public:
    // root: the owner's handle to the root of the state tree, kept by reference, which must
    // outlive the synchroniser, as must the processor's parameters. No value is copied either
    // way here. A parameter that the processor lacks leaves its pair inert.
    ParameterSynchronizer(juce::ValueTree& root, juce::AudioProcessor& processor);
    ~ParameterSynchronizer() override;

private:
    void parameterChanged(AudioParameterFloat* parameter, float normalisedValue, float plainValue) override;
    void valueTreePropertyChanged(juce::ValueTree& changedNode, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}

    juce::ValueTree& tree;
    AudioParameterFloat* stretchParameter;
    AudioParameterFloat* pitchParameter;
    AudioParameterFloat* voicingParameter;
    AudioParameterFloat* formantPreservationParameter;
    AudioParameterFloat* modeParameter;

    JUCE_DECLARE_NON_COPYABLE(ParameterSynchronizer)
};
} // namespace fluxanoAAX
} // namespace brenvik
