#pragma once

// The editor's state tree: one juce::ValueTree holding everything the views show. A fresh tree is
// built from the defaults each time an editor opens; it is never saved (the host's project keeps
// the parameters alone).
//
//   fluxanoAAX            viewMode
//     Processing          mode, modeEditable
//       Time              stretchFactor, sourceTime, frameRate, sourceValue, sourceValueEditable,
//                         targetValue, sourceAndTargetUnits
//         Presets         selectedPreset
//           Preset x 12   sourceValue, targetValue, sourceAndTargetUnits
//       Pitch             pitchFactor, displayUnit, formantPreservation,
//                         formantPreservationEditable, voicing, voicingEditable
//
// Every writer keeps a property's type (int, bool or double): juce::ValueTree::setProperty
// compares type as well as value, so an equal number of another type counts as a change.

#include <JuceHeader.h>

namespace brenvik
{
namespace fluxanoAAX
{
// The node types and property names, created once while the plug-in loads and shared by all of
// the editor's code. Everything that reaches the tree does so through these.
namespace ids
{
// Node types.
extern const juce::Identifier fluxanoAAXNode; // the root: "fluxanoAAX"
extern const juce::Identifier processingNode; // "Processing", under the root
extern const juce::Identifier timeNode;       // "Time", first child of "Processing"
extern const juce::Identifier presetsNode;    // "Presets", under "Time"
extern const juce::Identifier presetNode;     // "Preset", twelve times under "Presets"
extern const juce::Identifier pitchNode;      // "Pitch", second child of "Processing"

// Root.
extern const juce::Identifier viewMode; // int: 1 time and pitch view, 0 time view alone

// "Processing".
extern const juce::Identifier mode;         // int: 0 general mode, 1 dialogue mode
extern const juce::Identifier modeEditable; // bool: false while the processor renders

// "Time".
extern const juce::Identifier stretchFactor;        // double: output length / input length
extern const juce::Identifier sourceTime;           // double: the host's clip length in seconds
extern const juce::Identifier frameRate;            // double
extern const juce::Identifier sourceValue;          // double, in the unit below
extern const juce::Identifier sourceValueEditable;  // bool: false in clock time
extern const juce::Identifier targetValue;          // double, in the unit below
extern const juce::Identifier sourceAndTargetUnits; // int: 0 bpm, 1 fps, 2 clock time

// "Presets".
extern const juce::Identifier selectedPreset; // int: index of the chosen "Preset" child, -1 none

// "Preset": the same names as the "Time" properties they are copied into.
extern const juce::Identifier presetSourceValue;          // double
extern const juce::Identifier presetTargetValue;          // double
extern const juce::Identifier presetSourceAndTargetUnits; // int, always 1 (fps)

// "Pitch".
extern const juce::Identifier pitchFactor;                 // double: 1.0 unchanged
extern const juce::Identifier displayUnit;                 // int: 0 semitones, 1 percent
extern const juce::Identifier formantPreservation;         // bool
extern const juce::Identifier formantPreservationEditable; // bool: true only in mode 0
extern const juce::Identifier voicing;                     // double, 0..1
extern const juce::Identifier voicingEditable;             // bool: equal to formantPreservation
} // namespace ids

// A new tree with every default and the twelve frame-rate presets; nothing listens to it yet.
juce::ValueTree createStateTree();

// A "Preset" node with the two values (as doubles) and the unit 1 (fps, as an int).
juce::ValueTree createPresetNode(double sourceValue, double targetValue);
} // namespace fluxanoAAX
} // namespace brenvik
