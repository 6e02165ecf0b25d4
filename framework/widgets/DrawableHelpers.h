#pragma once

// Finding parts of a drawable tree by a path of selectors, and recolouring the shapes found.
//
// Each selector picks among the direct children of what the previous ones reached:
//   "*"  any child            "**"  any child at any depth (the search stops at a match)
//   "[T]" children whose run-time type name is T     "{n}" children whose component name is n
//   "!"x  children that x does not match             anything else: the component ID

#include <JuceHeader.h>

namespace brenvik
{
extern const juce::String anyChildSelector;      // "*"
extern const juce::String anyDescendantSelector; // "**"
extern const juce::String negationPrefix;        // "!"

// "[" + typeName + "]".
juce::String makeTypeSelector(const char* typeName);

// The key of child in a selector form: 1 "{name}", 2 the component ID, else "[type name]".
juce::String drawableSelectorKey(juce::Component& child, int form);

// The direct children of parent that selector matches, in child order.
juce::Array<juce::Component*> matchChildDrawables(const juce::String& selector, juce::Component& parent);

juce::Array<juce::Component*> findDrawables(const juce::StringArray& path, juce::Component* root);

// Every visible fill and stroke of the shapes in root's tree becomes colour; invisible ones stay.
void recolourDrawable(juce::Drawable* root, const juce::Colour& colour);
} // namespace brenvik
