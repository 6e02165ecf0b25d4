#pragma once

// Helpers for the time and pitch view tests: the models that the main view's binding builds from
// a state tree (synchronous sources on "Time" and "Presets", JUCE's asynchronous ones on "Pitch"),
// message pumping and simulated input that needs no keyboard focus.

#include <model/StateTree.h>
#include <model/ValueSources.h>
#include <styles/ControlStyles.h>
#include <views/PitchView.h>
#include <views/TimeView.h>

#include <JuceHeader.h>

#include <memory>

namespace viewtest
{
namespace fx = brenvik::fluxanoAAX;
namespace ids = brenvik::fluxanoAAX::ids;

inline juce::ValueTree timeNode(const juce::ValueTree& root)
{
    return root.getChildWithName(ids::processingNode).getChildWithName(ids::timeNode);
}

inline juce::ValueTree presetsNode(const juce::ValueTree& root)
{
    return timeNode(root).getChildWithName(ids::presetsNode);
}

inline juce::ValueTree pitchNode(const juce::ValueTree& root)
{
    return root.getChildWithName(ids::processingNode).getChildWithName(ids::pitchNode);
}

inline juce::Value synchronousValue(const juce::ValueTree& node, const juce::Identifier& property)
{
    return juce::Value(new fx::ValueTreePropertyValueSource(node, property));
}

// As the main view builds it: synchronous sources, presets copied in child order.
inline fx::TimeView::Model makeTimeModel(const juce::ValueTree& root)
{
    const auto time = timeNode(root);
    const auto presets = time.getChildWithName(ids::presetsNode);
    fx::TimeView::Model model;
    model.stretchFactor = synchronousValue(time, ids::stretchFactor);
    model.sourceValue = synchronousValue(time, ids::sourceValue);
    model.sourceValueEditable = synchronousValue(time, ids::sourceValueEditable);
    model.targetValue = synchronousValue(time, ids::targetValue);
    model.sourceAndTargetUnits = synchronousValue(time, ids::sourceAndTargetUnits);
    model.selectedPreset = synchronousValue(presets, ids::selectedPreset);
    for (int i = 0; i < presets.getNumChildren(); ++i)
    {
        const auto preset = presets.getChild(i);
        fx::TimeView::PresetItem item;
        item.sourceValue = preset[ids::presetSourceValue];
        item.targetValue = preset[ids::presetTargetValue];
        item.sourceAndTargetUnits = preset[ids::presetSourceAndTargetUnits];
        model.presets.add(item);
    }
    return model;
}

// As the main view builds it: JUCE's property values, told on a later turn of the message loop.
inline fx::PitchView::Model makePitchModel(const juce::ValueTree& root)
{
    auto pitch = pitchNode(root);
    fx::PitchView::Model model;
    model.pitchFactor = pitch.getPropertyAsValue(ids::pitchFactor, nullptr);
    model.displayUnit = pitch.getPropertyAsValue(ids::displayUnit, nullptr);
    model.formantPreservation = pitch.getPropertyAsValue(ids::formantPreservation, nullptr);
    model.formantPreservationEditable = pitch.getPropertyAsValue(ids::formantPreservationEditable, nullptr);
    model.voicing = pitch.getPropertyAsValue(ids::voicing, nullptr);
    model.voicingEditable = pitch.getPropertyAsValue(ids::voicingEditable, nullptr);
    return model;
}

// Runs the message loop until everything posted so far has been delivered, and then again for
// what those deliveries posted (async value updates, editor commands, button clicks), a few rounds
// deep. Messages are delivered in order, so a marker posted last tells when a round is done.
inline void pump(int rounds = 4)
{
    for (int i = 0; i < rounds; ++i)
    {
        auto delivered = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([delivered] { *delivered = true; });
        while (!*delivered)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
}

// A key as the editor gets it; Return and Escape reach the listeners on the next loop turn.
inline void press(juce::TextEditor& editor, int keyCode)
{
    editor.keyPressed(juce::KeyPress(keyCode));
    pump();
}

// Text typed at the caret (through the editor's input filter) after selecting everything.
inline void typeReplacing(juce::TextEditor& editor, const juce::String& text)
{
    editor.selectAll();
    editor.insertTextAtCaret(text);
}

// The focus leaving the editor, without a window: the editor tells its listeners on the next turn.
inline void loseFocus(juce::TextEditor& editor)
{
    static_cast<juce::Component&>(editor).focusLost(juce::Component::focusChangedDirectly);
    pump();
}

inline const std::list<fx::FactorSliderStyle::Mark>* marksOf(juce::Slider& slider)
{
    auto* lookAndFeel = dynamic_cast<fx::FactorSliderStyleLookAndFeel*>(&slider.getLookAndFeel());
    return lookAndFeel != nullptr ? &lookAndFeel->marks : nullptr;
}

inline juce::StringArray upperTexts(juce::Slider& slider)
{
    juce::StringArray texts;
    if (auto* marks = marksOf(slider))
        for (const auto& mark : *marks)
            texts.add(juce::String(mark.position, 1) + ":" + mark.upperText + "/" + mark.lowerText);
    return texts;
}

inline juce::MouseEvent mouseEvent(juce::Component& c, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> pos(c.getWidth() * 0.9f, c.getHeight() * 0.5f);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &c, &c, now, pos, now, clicks, false);
}
} // namespace viewtest
