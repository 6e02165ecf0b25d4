#pragma once

// The upper section of the editor: the stretch factor on a slider and as a number, a source and a
// target value whose ratio is the factor (each with a unit selector), and the factory presets.
//
// The view knows nothing of the state tree. It offers five Values and three controls that the
// view binding ties to the tree's properties (bindModel); the model rules keep factor, source and
// target consistent. The view decides the look and placement of its children, how the source and
// target numbers are shown as text in each unit, and which of its Values a user's action writes.

#include <styles/Backgrounds.h>

#include <ValueConverter.h>
#include <widgets/CyclingSelectorButton.h>
#include <widgets/TextEditorWithUnit.h>

#include <JuceHeader.h>

#include <memory>

namespace brenvik
{
namespace fluxanoAAX
{
class TimeView : public RoundedBorder,
                 private CyclingSelectorButton::SelectedItemChangedListener,
                 private juce::TextEditor::Listener,
                 private juce::ComboBox::Listener,
                 private juce::Value::Listener
{
public:
    // The value of sourceAndTargetUnits, and the item index of both unit selectors.
    enum TimeUnit
    {
        beatsPerMinute = 0,  // "bpm"
        framesPerSecond = 1, // "fps"
        clockTime = 2        // "time", in seconds
    };

    // One factory preset as the preset box lists it; copied from the tree once, at binding.
    struct PresetItem
    {
        double sourceValue = 0.0;
        double targetValue = 0.0;
        int sourceAndTargetUnits = 0;
    };

    // What the binding hands to bindModel: Values on the "Time" and "Presets" properties and a
    // copy of the presets, in child order.
    struct Model
    {
        juce::Value stretchFactor;
        juce::Value sourceValue;
        juce::Value sourceValueEditable;
        juce::Value targetValue;
        juce::Value sourceAndTargetUnits;
        juce::Value selectedPreset;
        juce::Array<PresetItem> presets;
    };

    TimeView();
    ~TimeView() override;

    void resized() override;

    // Ties the view to the tree once (the binding, defined with the other view bindings).
    void bindModel(const Model& model);

    // Show sourceValue / targetValue through the current text converter, without a change message.
    void updateSourceText();
    void updateTargetText();

    // The children and Values, in construction order; open to the binding and the main view.
    juce::Label titleLabel;
    juce::Label sourceLabel;
    juce::Label targetLabel;
    juce::TextEditor factorEditor;
    juce::Slider factorSlider;
    TextEditorWithUnit sourceField;
    TextEditorWithUnit targetField;
    juce::ComboBox presetComboBox;
    BackgroundBox sourceBackground;
    BackgroundBox presetBackground;
    BackgroundBox targetBackground;

    juce::Value sourceValue;          // double
    juce::Value targetValue;          // double
    juce::Value sourceValueEditable;  // bool
    juce::Value sourceAndTargetUnits; // int, a TimeUnit
    juce::Value selectedPreset;       // int, -1 for none

    // The converter between the source and target numbers and their text; follows the unit.
    const ValueConverter<juce::String, double>& getTextConverter() const { return *textConverter; }

private:
    void selectedItemChanged(CyclingSelectorButton* button) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;
    void valueChanged(juce::Value& value) override;

    void commit(juce::TextEditor& editor);
    void updateText(juce::TextEditor& editor, const juce::Value& value);

    std::unique_ptr<ValueConverter<juce::String, double>> textConverter;

    JUCE_DECLARE_NON_COPYABLE(TimeView)
};
} // namespace fluxanoAAX
} // namespace brenvik
