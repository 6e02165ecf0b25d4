#pragma once

// The lower section of the editor: the pitch factor as text in semitones or percent and on a
// slider, formant preservation as an on/off toggle, and the voicing of the source material on a
// slider between a bass and a treble clef.
//
// The view knows nothing of the state tree. It offers four Values and three controls that the
// view binding ties to the tree's properties (bindModel). The view decides the look and placement
// of its children, the text conversion and slider marks that follow the display unit, and the
// enabling of the toggle and the voicing slider.

#include <styles/Backgrounds.h>

#include <widgets/CyclingSelectorButton.h>
#include <widgets/TextEditorWithUnit.h>

#include <JuceHeader.h>

namespace brenvik
{
namespace fluxanoAAX
{
class PitchView : public RoundedBorder,
                  private CyclingSelectorButton::SelectedItemChangedListener,
                  private juce::Value::Listener
{
public:
    // The value of displayUnit, and the item index of the unit selector.
    enum DisplayUnit
    {
        semitones = 0, // "st"
        percent = 1    // "%"
    };

    // What the binding hands to bindModel: Values on the "Pitch" node's properties.
    struct Model
    {
        juce::Value pitchFactor;
        juce::Value displayUnit;
        juce::Value formantPreservation;
        juce::Value formantPreservationEditable;
        juce::Value voicing;
        juce::Value voicingEditable;
    };

    PitchView();
    ~PitchView() override;

    void resized() override;

    // Ties the view to the tree once (the binding, defined with the other view bindings).
    void bindModel(const Model& model);

    // The children and Values, in construction order; open to the binding and the main view.
    juce::Label titleLabel;
    juce::Label formantPreservationLabel;
    juce::Label voicingLabel;
    TextEditorWithUnit pitchFactorEditor;
    juce::Slider pitchFactorSlider;
    juce::ToggleButton formantPreservationButton;
    juce::Slider voicingSlider;
    BackgroundBox backgroundBox;

    juce::Value pitchFactorValue;                 // double; not listened to
    juce::Value displayUnitValue;                 // int, a DisplayUnit
    juce::Value formantPreservationEditableValue; // bool
    juce::Value voicingEditableValue;             // bool

private:
    void selectedItemChanged(CyclingSelectorButton* button) override;
    void valueChanged(juce::Value& value) override;

    JUCE_DECLARE_NON_COPYABLE(PitchView)
};
} // namespace fluxanoAAX
} // namespace brenvik
