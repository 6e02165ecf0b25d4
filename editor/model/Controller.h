#pragma once

// The model rules: keeps the editor's state tree consistent. Listening on the root, it derives
// what depends on each change: the stretch and pitch factors held within 0.25..4, target =
// source / factor (bpm, fps) or source * factor (clock time), the clip length as the source in
// clock time, a chosen preset copied into the time model, the preset selection cleared by any
// other change of it, and the editability of formant preservation and voicing.

#include <JuceHeader.h>

namespace brenvik
{
namespace fluxanoAAX
{
class Controller : private juce::ValueTree::Listener
{
public:
    // root: the root of a complete state tree. Nothing is read or written here.
    explicit Controller(const juce::ValueTree& root);
    ~Controller() override;

private:
    // Mutes the Controller for the writes it derives itself, so a derived target does not derive
    // the factor again (and the reverse), and none of them clears the preset selection. The
    // listener comes off at the outermost entry and back at the outermost exit.
    class ScopedSelfUpdate
    {
    public:
        explicit ScopedSelfUpdate(Controller& owner);
        ~ScopedSelfUpdate();

    private:
        Controller& m_owner;
        JUCE_DECLARE_NON_COPYABLE(ScopedSelfUpdate)
    };

    void valueTreePropertyChanged(juce::ValueTree& changedNode, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}

    void timePropertyChanged(juce::ValueTree& time, const juce::Identifier& property);
    void pitchPropertyChanged(juce::ValueTree& pitch, const juce::Identifier& property);
    void presetSelected();

    juce::ValueTree findTimeNode() const;
    juce::ValueTree findPresetsNode() const;

    void updateTargetValue();
    void updateStretchFactor();
    void updateSourceValue();

    juce::ValueTree tree;

    // One depth for every Controller of the process; message thread only.
    static int selfUpdateDepth;

    JUCE_DECLARE_NON_COPYABLE(Controller)
};
} // namespace fluxanoAAX
} // namespace brenvik
