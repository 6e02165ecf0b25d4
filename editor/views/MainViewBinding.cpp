// The binding of the main view, its header, footer and normal view, and of the time and pitch
// views, to the state tree. Which kind of value source backs each property is decided here: the
// "Time" and "Presets" properties through the editor's synchronous source (the time view's
// handlers rely on hearing a change inside the write), everything else through JUCE's asynchronous
// property value. The order of the bindings matters: referTo calls the Value's listeners at once,
// so every handler takes the tree's value while it is being bound.

#include "MainView.h"

#include <model/StateTree.h>
#include <model/ValueSources.h>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{
// Told of a change on a later turn of the message loop, once for all changes before that turn.
juce::Value asyncPropertyValue(juce::ValueTree node, const juce::Identifier& property)
{
    return node.getPropertyAsValue(property, nullptr, false);
}

// Told of a change inside the write that made it.
juce::Value syncPropertyValue(const juce::ValueTree& node, const juce::Identifier& property)
{
    return juce::Value(new ValueTreePropertyValueSource(node, property));
}
} // namespace

void MainView::bindModel(const juce::ValueTree& root)
{
    const juce::ValueTree processing = root.getChildWithName(ids::processingNode);

    // The main view and the header share one source on viewMode; the normal view has its own.
    const juce::Value viewMode = asyncPropertyValue(root, ids::viewMode);
    const juce::Value mode = asyncPropertyValue(processing, ids::mode);
    const juce::Value modeEditable = asyncPropertyValue(processing, ids::modeEditable);
    viewModeValue.referTo(viewMode);
    header.viewModeValue.referTo(viewMode);
    footer.modeValue.referTo(mode);
    footer.modeEditableValue.referTo(modeEditable);
    normalView.viewModeValue.referTo(asyncPropertyValue(root, ids::viewMode));

    const juce::ValueTree time = processing.getChildWithName(ids::timeNode);
    TimeView::Model timeModel;
    timeModel.stretchFactor = syncPropertyValue(time, ids::stretchFactor);
    timeModel.sourceValue = syncPropertyValue(time, ids::sourceValue);
    timeModel.sourceValueEditable = syncPropertyValue(time, ids::sourceValueEditable);
    timeModel.targetValue = syncPropertyValue(time, ids::targetValue);
    timeModel.sourceAndTargetUnits = syncPropertyValue(time, ids::sourceAndTargetUnits);
    const juce::ValueTree presets = time.getChildWithName(ids::presetsNode);
    timeModel.selectedPreset = syncPropertyValue(presets, ids::selectedPreset);
    // Every child counts, whatever its type; a missing property reads as 0.
    for (int i = 0; i < presets.getNumChildren(); ++i)
    {
        const juce::ValueTree preset = presets.getChild(i);
        TimeView::PresetItem item;
        item.sourceValue = static_cast<double>(preset.getProperty(ids::presetSourceValue));
        item.targetValue = static_cast<double>(preset.getProperty(ids::presetTargetValue));
        item.sourceAndTargetUnits = static_cast<int>(preset.getProperty(ids::presetSourceAndTargetUnits));
        timeModel.presets.add(item);
    }
    normalView.timeView.bindModel(timeModel);

    const juce::ValueTree pitch = processing.getChildWithName(ids::pitchNode);
    PitchView::Model pitchModel;
    pitchModel.pitchFactor = asyncPropertyValue(pitch, ids::pitchFactor);
    pitchModel.displayUnit = asyncPropertyValue(pitch, ids::displayUnit);
    pitchModel.formantPreservation = asyncPropertyValue(pitch, ids::formantPreservation);
    pitchModel.formantPreservationEditable = asyncPropertyValue(pitch, ids::formantPreservationEditable);
    pitchModel.voicing = asyncPropertyValue(pitch, ids::voicing);
    pitchModel.voicingEditable = asyncPropertyValue(pitch, ids::voicingEditable);
    normalView.pitchView.bindModel(pitchModel);
}
} // namespace fluxanoAAX
} // namespace brenvik
