// The bindings of the time and pitch views to the state tree. Each view's handlers rely on the
// order below: a Value's referTo calls its listeners at once, so the views take the tree's values
// while they are being bound.

#include "PitchView.h"
#include "TimeView.h"

#include <model/EditorConverters.h>
#include <model/ValueSources.h>

#include <ValueConverter.h>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{
// Both factor sliders work on a position 0..1; the factor 0.25 sits at 0, 1 at 0.5 and 4 at 1.
ValueConverter<double, double>* makeFactorPositionConverter()
{
    return new LogarithmicConverter<double>(0.25, 4.0, 0.0, 1.0);
}

juce::String presetText(const TimeView::PresetItem& preset)
{
    static const char* const unitNames[] = {"bpm", "fps", "time"};
    const int unit = preset.sourceAndTargetUnits;
    const juce::String unitName = unit >= 0 && unit < 3 ? unitNames[unit] : "?";
    return juce::String(preset.sourceValue, 2) + " -> " + juce::String(preset.targetValue, 2) + " " +
           unitName;
}
} // namespace

void TimeView::bindModel(const Model& model)
{
    sourceValue.referTo(model.sourceValue);
    targetValue.referTo(model.targetValue);
    sourceValueEditable.referTo(model.sourceValueEditable);
    sourceAndTargetUnits.referTo(model.sourceAndTargetUnits);
    selectedPreset.referTo(model.selectedPreset);

    factorSlider.getValueObject().referTo(juce::Value(
        new ConvertingValueSource<double, double>(model.stretchFactor, makeFactorPositionConverter())));
    // The field hands its text on when it loses the focus; the change comes back at once through
    // the synchronous source, which drops the field's rewrite of its own four-decimal text.
    factorEditor.getTextValue().referTo(juce::Value(
        new ConvertingValueSource<juce::String, double>(model.stretchFactor, new NumericValueConverter(6))));

    updateSourceText();
    updateTargetText();

    // Item id = preset index + 1; nothing selected until selectedPreset changes.
    presetComboBox.clear(juce::dontSendNotification);
    for (int i = 0; i < model.presets.size(); ++i)
        presetComboBox.addItem(presetText(model.presets.getReference(i)), i + 1);
}

void PitchView::bindModel(const Model& model)
{
    // pitchFactorValue first: binding the display unit builds the text field's converting source
    // on whatever pitchFactorValue refers to at that moment.
    pitchFactorValue.referTo(model.pitchFactor);
    displayUnitValue.referTo(model.displayUnit);
    formantPreservationEditableValue.referTo(model.formantPreservationEditable);
    voicingEditableValue.referTo(model.voicingEditable);

    pitchFactorSlider.getValueObject().referTo(juce::Value(
        new ConvertingValueSource<double, double>(model.pitchFactor, makeFactorPositionConverter())));
    formantPreservationButton.getToggleStateValue().referTo(model.formantPreservation);
    voicingSlider.getValueObject().referTo(model.voicing);
}
} // namespace fluxanoAAX
} // namespace brenvik
