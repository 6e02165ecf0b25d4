/*
 * Names the nodes and properties of the editor's state and builds its default tree. The root holds
 * the view mode and a Processing node with the mode; beneath it sit a Time node with its Presets
 * list and a Pitch node. The other model classes find nodes by these type identifiers and read
 * properties by the rest. A new tree has no listeners yet, so its defaults must already agree with
 * the Controller's rules, which do not run on them.
 */
#include "StateTree.h"

namespace brenvik
{
namespace fluxanoAAX
{
namespace ids
{
const juce::Identifier fluxanoAAXNode("fluxanoAAX");
const juce::Identifier processingNode("Processing");
const juce::Identifier timeNode("Time");
const juce::Identifier presetsNode("Presets");
const juce::Identifier presetNode("Preset");
const juce::Identifier pitchNode("Pitch");

const juce::Identifier viewMode("viewMode");

const juce::Identifier mode("mode");
const juce::Identifier modeEditable("modeEditable");

const juce::Identifier stretchFactor("stretchFactor");
const juce::Identifier sourceTime("sourceTime");
const juce::Identifier frameRate("frameRate");
const juce::Identifier sourceValue("sourceValue");
const juce::Identifier sourceValueEditable("sourceValueEditable");
const juce::Identifier targetValue("targetValue");
const juce::Identifier sourceAndTargetUnits("sourceAndTargetUnits");

const juce::Identifier selectedPreset("selectedPreset");

// The preset properties use the same names as the Time properties, as separate identifiers, so a
// preset node reads like a small Time node and the Controller copies each property under its own
// name.
const juce::Identifier presetSourceValue("sourceValue");
const juce::Identifier presetTargetValue("targetValue");
const juce::Identifier presetSourceAndTargetUnits("sourceAndTargetUnits");

const juce::Identifier pitchFactor("pitchFactor");
const juce::Identifier displayUnit("displayUnit");
const juce::Identifier formantPreservation("formantPreservation");
const juce::Identifier formantPreservationEditable("formantPreservationEditable");
const juce::Identifier voicing("voicing");
const juce::Identifier voicingEditable("voicingEditable");
} // namespace ids

namespace
{
// One preset's source and target rate; the unit is added in createPresetNode.
struct PresetValues
{
    double sourceValue;
    double targetValue;
};

// Each of the four frame rates paired with the other three; sources ascend, then targets. The
// decimal rates as written (23.976, not 24000/1001), as the views show them.
constexpr PresetValues kPresets[] = {
    {23.976, 24.0}, {23.976, 25.0}, {23.976, 29.97}, {24.0, 23.976},  {24.0, 25.0},  {24.0, 29.97},
    {25.0, 23.976}, {25.0, 24.0},   {25.0, 29.97},   {29.97, 23.976}, {29.97, 24.0}, {29.97, 25.0},
};
} // namespace

juce::ValueTree createPresetNode(double sourceValue, double targetValue)
{
    juce::ValueTree preset(ids::presetNode);
    preset.setProperty(ids::presetSourceValue, sourceValue, nullptr);
    preset.setProperty(ids::presetTargetValue, targetValue, nullptr);
    // Unit 1 is one of the Controller's rate units, so a chosen preset derives factor = source /
    // target: the pair 24 to 25 gives 24 / 25 = 0.96.
    preset.setProperty(ids::presetSourceAndTargetUnits, 1, nullptr);
    return preset;
}

juce::ValueTree createStateTree()
{
    juce::ValueTree root(ids::fluxanoAAXNode);
    root.setProperty(ids::viewMode, 1, nullptr);

    auto processing = root.getOrCreateChildWithName(ids::processingNode, nullptr);
    // Mode 0 is the mode in which the Controller makes formant preservation editable, which agrees
    // with formantPreservationEditable being set true below.
    processing.setProperty(ids::mode, 0, nullptr);
    processing.setProperty(ids::modeEditable, true, nullptr);

    // 120 to 120 bpm: the factor 1.0 that the rules would derive.
    auto time = processing.getOrCreateChildWithName(ids::timeNode, nullptr);
    time.setProperty(ids::stretchFactor, 1.0, nullptr);
    time.setProperty(ids::sourceTime, 0.0, nullptr);
    time.setProperty(ids::frameRate, 25.0, nullptr);
    time.setProperty(ids::sourceValue, 120.0, nullptr);
    time.setProperty(ids::sourceValueEditable, true, nullptr);
    time.setProperty(ids::targetValue, 120.0, nullptr);
    time.setProperty(ids::sourceAndTargetUnits, 0, nullptr);

    auto presets = time.getOrCreateChildWithName(ids::presetsNode, nullptr);
    // -1 selects no preset, since the Controller ignores a negative index.
    presets.setProperty(ids::selectedPreset, -1, nullptr);
    // Appended in array order, so child index i, the number selectedPreset holds, is kPresets[i],
    // for indices 0 to 11.
    for (const auto& preset : kPresets)
        presets.appendChild(createPresetNode(preset.sourceValue, preset.targetValue), nullptr);

    auto pitch = processing.getOrCreateChildWithName(ids::pitchNode, nullptr);
    pitch.setProperty(ids::pitchFactor, 1.0, nullptr);
    pitch.setProperty(ids::displayUnit, 0, nullptr);
    pitch.setProperty(ids::formantPreservation, false, nullptr);
    pitch.setProperty(ids::formantPreservationEditable, true, nullptr);
    pitch.setProperty(ids::voicing, 0.5, nullptr);
    // False because formant preservation starts off, the value the Controller derives
    // voicingEditable from.
    pitch.setProperty(ids::voicingEditable, false, nullptr);
    return root;
}
} // namespace fluxanoAAX
} // namespace brenvik
